// Picture decoding and PNG writing with stb_image and stb_image_write, into the engine's RGBA images.
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/base/Log.h"
#include "engine/render/Image.h"
#include "engine/render/PictureHeader.h"

namespace tv {
namespace {

// Every picture is a PNG, and its header's size is checked before the decoder sees it: a forged
// header would make the decoder ask for gigabytes.
bool decode(const void* data, size_t size, Image& out, const std::string& name) {
    PictureSize header;
    const PictureHeader status = readPngSize(data, size, header);
    if (status != PictureHeader::Ok) {
        tv::log("Image: %s refused: %s", logText(name).c_str(), pictureHeaderText(status, header).c_str());
        return false;
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &w, &h,
                                            &channels, 4);
    if (!pixels) {
        tv::log("Image: cannot load %s: %s", logText(name).c_str(), stbi_failure_reason());
        return false;
    }
    if (w <= 0 || h <= 0 || w != header.width || h != header.height) {
        tv::log("Image: %s decoded to %d x %d, not its header's size", logText(name).c_str(), w, h);
        stbi_image_free(pixels);
        return false;
    }
    out.resize(w, h);
    std::memcpy(out.rgba.data(), pixels, out.rgba.size());
    stbi_image_free(pixels);
    return true;
}

}  // namespace

bool decodeImageFile(const std::string& path, Image& out) {
    // The header alone first: a refused picture is never read whole.
    PictureSize size;
    std::FILE* f = openAllowedPngFile(path, size);
    if (!f) return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n = 0;
    constexpr size_t kMaxFileBytes = size_t{256} << 20;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (bytes.size() + n > kMaxFileBytes) {
            std::fclose(f);
            tv::log("Image: %s is larger than any picture the game draws", logText(path).c_str());
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    std::fclose(f);
    return decode(bytes.data(), bytes.size(), out, path);
}

bool decodeImageData(const void* data, size_t size, Image& out) {
    if (!data || size == 0 || size > 0x7fffffff) {
        tv::log("Image: no picture data");
        return false;
    }
    return decode(data, size, out, "picture data");
}

bool savePng(const Image& image, const std::string& path) {
    if (!image.isValid()) {
        tv::log("Image: nothing to save to %s", path.c_str());
        return false;
    }
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
        tv::log("Image: cannot write %s", path.c_str());
        return false;
    }
    return true;
}

}  // namespace tv
