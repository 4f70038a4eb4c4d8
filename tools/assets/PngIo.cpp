// PNG reading and writing through libpng's simplified API, which reports errors without longjmp.
#include "PngIo.h"

#include <png.h>

#include <cstring>

namespace assets {

namespace {
// Pictures this project makes are at most a few thousand pixels a side; anything larger is
// a broken or hostile file, not an asset.
constexpr png_uint_32 kMaxSide = 8192;
}  // namespace

bool readPng(const std::string& path, Image& out, std::string& error) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        error = path + ": " + img.message;
        return false;
    }
    if (img.width == 0 || img.height == 0 || img.width > kMaxSide || img.height > kMaxSide) {
        error = path + ": unsupported size " + std::to_string(img.width) + "x" + std::to_string(img.height);
        png_image_free(&img);
        return false;
    }
    img.format = PNG_FORMAT_RGBA;
    Image result(static_cast<int>(img.width), static_cast<int>(img.height));
    if (!png_image_finish_read(&img, nullptr, result.rgba.data(), 0, nullptr)) {
        error = path + ": " + img.message;
        png_image_free(&img);
        return false;
    }
    png_image_free(&img);
    out = std::move(result);
    return true;
}

bool writePng(const std::string& path, const Image& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        error = path + ": image buffer does not match its size";
        return false;
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(image.width);
    img.height = static_cast<png_uint_32>(image.height);
    img.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&img, path.c_str(), 0, image.rgba.data(), 0, nullptr)) {
        error = path + ": " + img.message;
        png_image_free(&img);
        return false;
    }
    png_image_free(&img);
    return true;
}

}  // namespace assets
