// PNG reading and writing through libpng's simplified API, which reports errors without longjmp.
#include "PngIo.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace assets {

namespace {
// Pictures this project makes are at most a few thousand pixels a side; anything larger is
// a broken or hostile file, not an asset.
constexpr png_uint_32 kMaxSide = 8192;

// libpng reports a write error by a jump back to the setjmp below: only plain data lives here,
// and nothing set after the setjmp is read after the jump.
bool writeUnfiltered(std::FILE* f, const Image& image, bool opaque) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // An opaque picture is written as RGB: the filler byte of each RGBA pixel is left out.
    if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.rgba.data() + static_cast<std::size_t>(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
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

bool writePngForLoading(const std::string& path, const Image& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        error = path + ": image buffer does not match its size";
        return false;
    }
    bool opaque = true;
    for (std::size_t i = 3; i < image.rgba.size() && opaque; i += 4) opaque = image.rgba[i] == 255;
    const std::string scratch = path + ".part";
    std::FILE* f = std::fopen(scratch.c_str(), "wb");
    if (!f) {
        error = scratch + ": cannot be written";
        return false;
    }
    const bool written = writeUnfiltered(f, image, opaque);
    const bool closed = std::fclose(f) == 0;
    std::error_code ec;
    if (!written || !closed) {
        std::filesystem::remove(scratch, ec);
        error = scratch + ": write failed";
        return false;
    }
    std::filesystem::rename(scratch, path, ec);
    if (ec) {
        std::filesystem::remove(scratch, ec);
        error = path + ": cannot replace it: " + ec.message();
        return false;
    }
    return true;
}

}  // namespace assets
