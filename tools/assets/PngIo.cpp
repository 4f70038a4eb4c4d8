// PNG reading and writing through libpng's simplified API, which reports errors without longjmp.
#include "PngIo.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace assets {

namespace {
// Pictures this project makes are at most a few thousand pixels a side; anything larger is
// a broken or hostile file, not an asset.
constexpr png_uint_32 kMaxSide = 8192;

// How a picture is written for loading: its pixels as they are (alpha left out when all opaque),
// or, with at most 256 colours, one byte a pixel into a palette (a transparent entry's alpha in
// tRNS), a quarter of the bytes for the decoder to inflate.
struct LoadingForm {
    bool opaque = true;
    bool indexed = false;
    png_color palette[256] = {};
    png_byte alphas[256] = {};
    int colours = 0;
    int translucentColours = 0;  // the palette's first entries, the only ones tRNS lists
    std::vector<std::uint8_t> indices;
};

LoadingForm loadingFormOf(const Image& image) {
    LoadingForm form;
    const std::size_t pixels = image.rgba.size() / 4;
    for (std::size_t i = 0; i < pixels && form.opaque; ++i) form.opaque = image.rgba[i * 4 + 3] == 255;
    // Translucent colours first, so that tRNS stops where the opaque ones begin.
    std::unordered_map<std::uint32_t, int> seen;
    std::vector<std::uint32_t> colours;
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint32_t c;
        std::memcpy(&c, image.rgba.data() + i * 4, 4);
        if (seen.emplace(c, 0).second) {
            colours.push_back(c);
            if (colours.size() > 256) return form;
        }
    }
    std::stable_sort(colours.begin(), colours.end(), [](std::uint32_t a, std::uint32_t b) {
        const std::uint8_t* pa = reinterpret_cast<const std::uint8_t*>(&a);
        const std::uint8_t* pb = reinterpret_cast<const std::uint8_t*>(&b);
        return (pa[3] < 255) > (pb[3] < 255);
    });
    for (std::size_t i = 0; i < colours.size(); ++i) {
        std::uint8_t rgba[4];
        std::memcpy(rgba, &colours[i], 4);
        form.palette[i] = png_color{rgba[0], rgba[1], rgba[2]};
        form.alphas[i] = rgba[3];
        if (rgba[3] < 255) form.translucentColours = static_cast<int>(i) + 1;
        seen[colours[i]] = static_cast<int>(i);
    }
    form.colours = static_cast<int>(colours.size());
    form.indices.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint32_t c;
        std::memcpy(&c, image.rgba.data() + i * 4, 4);
        form.indices[i] = static_cast<std::uint8_t>(seen[c]);
    }
    form.indexed = true;
    return form;
}

// libpng reports a write error by a jump back to the setjmp below: only plain data lives here,
// and nothing set after the setjmp is read after the jump.
bool writeUnfiltered(std::FILE* f, const Image& image, const LoadingForm& form) {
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
    const int colourType = form.indexed  ? PNG_COLOR_TYPE_PALETTE
                           : form.opaque ? PNG_COLOR_TYPE_RGB
                                         : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (form.indexed) {
        png_set_PLTE(png, info, form.palette, form.colours);
        if (form.translucentColours > 0)
            png_set_tRNS(png, info, form.alphas, form.translucentColours, nullptr);
    }
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // An opaque picture is written as RGB: the filler byte of each RGBA pixel is left out.
    if (!form.indexed && form.opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
    const std::size_t width = static_cast<std::size_t>(image.width);
    for (int y = 0; y < image.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * width;
        png_write_row(png, form.indexed ? form.indices.data() + row : image.rgba.data() + row * 4);
    }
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
    const LoadingForm form = loadingFormOf(image);
    const std::string scratch = path + ".part";
    std::FILE* f = std::fopen(scratch.c_str(), "wb");
    if (!f) {
        error = scratch + ": cannot be written";
        return false;
    }
    const bool written = writeUnfiltered(f, image, form);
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
