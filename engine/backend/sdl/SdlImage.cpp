// Picture decoding and PNG writing of the desktop backend, with libpng, into the engine's RGBA images.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/render/Image.h"
#include "engine/render/PictureHeader.h"

// Every picture the game ships is a PNG: libpng alone decodes them, straight into the image's
// pixels. (A general picture library opens a dozen other codecs' libraries at start and decodes
// into a surface that then takes two more full copies.) libpng's simplified interface reports
// errors in the image's message instead of jumping out of the caller.
namespace tv {
namespace {

// `img` has been begun; the header's size was checked before, and libpng must have read the same.
bool finishRead(png_image& img, const PictureSize& header, Image& out, const std::string& what) {
    if (static_cast<int64_t>(img.width) != header.width ||
        static_cast<int64_t>(img.height) != header.height) {
        tv::log("Image: %s is not at the size its header gives", what.c_str());
        png_image_free(&img);
        return false;
    }
    img.format = PNG_FORMAT_RGBA;
    Image decoded;
    decoded.resize(header.width, header.height);
    if (!png_image_finish_read(&img, nullptr, decoded.rgba.data(), 0, nullptr)) {
        tv::log("Image: cannot decode %s: %s", what.c_str(), img.message);
        png_image_free(&img);
        return false;
    }
    png_image_free(&img);
    out = std::move(decoded);
    return true;
}

png_image blankImage() {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    return img;
}

}  // namespace

// The header's size is checked before the decoder sees the file: a forged header makes a decoder
// allocate gigabytes before it reads a pixel.
bool decodeImageFile(const std::string& path, Image& out) {
    const std::string what = logText(path);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        tv::log("Image: cannot open %s: %s", what.c_str(), std::strerror(errno));
        return false;
    }
    uint8_t head[64];
    const size_t got = std::fread(head, 1, sizeof head, f);
    PictureSize size;
    const PictureHeader status = readPngSize(head, got, size);
    if (status != PictureHeader::Ok) {
        std::fclose(f);
        tv::log("Image: %s refused: %s", what.c_str(), pictureHeaderText(status, size).c_str());
        return false;
    }
    if (std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        tv::log("Image: cannot read %s again from its start", what.c_str());
        return false;
    }
    png_image img = blankImage();
    const bool begun = png_image_begin_read_from_stdio(&img, f) != 0;
    const bool ok = begun ? finishRead(img, size, out, what) : false;
    if (!begun) {
        tv::log("Image: cannot load %s: %s", what.c_str(), img.message);
        png_image_free(&img);
    }
    std::fclose(f);
    return ok;
}

bool decodeImageData(const void* data, size_t size, Image& out) {
    if (!data || size == 0 || size > 0x7fffffff) {
        tv::log("Image: no picture data");
        return false;
    }
    PictureSize header;
    const PictureHeader status = readPngSize(data, size, header);
    if (status != PictureHeader::Ok) {
        tv::log("Image: picture data refused: %s", pictureHeaderText(status, header).c_str());
        return false;
    }
    png_image img = blankImage();
    if (!png_image_begin_read_from_memory(&img, data, size)) {
        tv::log("Image: cannot load picture data: %s", img.message);
        png_image_free(&img);
        return false;
    }
    return finishRead(img, header, out, "picture data");
}

bool savePng(const Image& image, const std::string& path) {
    if (!image.isValid()) {
        tv::log("Image: nothing to save to %s", path.c_str());
        return false;
    }
    png_image img = blankImage();
    img.width = static_cast<png_uint_32>(image.width);
    img.height = static_cast<png_uint_32>(image.height);
    img.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&img, path.c_str(), 0, image.rgba.data(), 0, nullptr)) {
        tv::log("Image: cannot write %s: %s", path.c_str(), img.message);
        png_image_free(&img);
        return false;
    }
    png_image_free(&img);
    return true;
}

}  // namespace tv
