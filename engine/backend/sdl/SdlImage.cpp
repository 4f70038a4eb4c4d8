// Picture decoding and PNG writing of the desktop backend, with libpng, into the engine's RGBA images.
#include "engine/backend/sdl/SdlImage.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/render/Image.h"
#include "engine/render/PictureHeader.h"

// Every picture the game ships is a PNG: libpng alone decodes them, straight into the image's
// pixels or a software texture's own. (A general picture library opens a dozen other codecs' libraries at
// start and decodes into a surface that then takes two more full copies.) libpng's simplified interface
// reports errors in the image's message instead of jumping out of the caller.
namespace tv {
namespace {

// `img` has been begun; the header's size was checked before, and libpng must have read the same.
// Frees `img` whatever happens.
bool finishInto(png_image& img, const PictureSize& header, PixelOrder order, const PixelTarget& target,
                const std::string& what) {
    if (static_cast<int64_t>(img.width) != header.width ||
        static_cast<int64_t>(img.height) != header.height) {
        tv::log("Image: %s is not at the size its header gives", what.c_str());
        png_image_free(&img);
        return false;
    }
    // A palette's transparent entries (tRNS) count as alpha here too.
    const bool mayBeTranslucent = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    size_t pitch = 0;
    uint8_t* rows = target(header.width, header.height, mayBeTranslucent, pitch);
    if (!rows || pitch < static_cast<size_t>(header.width) * 4 || pitch > 0x7fffffff) {
        if (rows) tv::log("Image: rows of %zu bytes cannot hold %s", pitch, what.c_str());
        png_image_free(&img);
        return false;
    }
    img.format = order == PixelOrder::Bgra ? PNG_FORMAT_BGRA : PNG_FORMAT_RGBA;
    if (!png_image_finish_read(&img, nullptr, rows, static_cast<png_int_32>(pitch), nullptr)) {
        tv::log("Image: cannot decode %s: %s", what.c_str(), img.message);
        png_image_free(&img);
        return false;
    }
    png_image_free(&img);
    return true;
}

png_image blankImage() {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    return img;
}

// A target that makes `image` the decoded picture's size.
PixelTarget into(Image& image) {
    return [&image](int width, int height, bool, size_t& pitch) {
        image.resize(width, height);
        pitch = static_cast<size_t>(width) * 4;
        return image.rgba.data();
    };
}

}  // namespace

// The header's size is checked before the decoder sees the file: a forged header makes a decoder
// allocate gigabytes before it reads a pixel.
bool decodeImageFileInto(const std::string& path, PixelOrder order, const PixelTarget& target) {
    const std::string what = logText(path);
    PictureSize size;
    FILE* f = openAllowedPngFile(path, size);
    if (!f) return false;
    png_image img = blankImage();
    const bool begun = png_image_begin_read_from_stdio(&img, f) != 0;
    const bool ok = begun ? finishInto(img, size, order, target, what) : false;
    if (!begun) {
        tv::log("Image: cannot load %s: %s", what.c_str(), img.message);
        png_image_free(&img);
    }
    std::fclose(f);
    return ok;
}

bool decodeImageFile(const std::string& path, Image& out) {
    Image decoded;
    if (!decodeImageFileInto(path, PixelOrder::Rgba, into(decoded))) return false;
    out = std::move(decoded);
    return true;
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
    Image decoded;
    if (!finishInto(img, header, PixelOrder::Rgba, into(decoded), "picture data")) return false;
    out = std::move(decoded);
    return true;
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
