// RGBA image buffers read from and written to PNG files, for the asset tools and their tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

// Straight (not premultiplied) 8-bit RGBA, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 0) {}

    std::uint8_t* at(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const std::uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

// Reads any PNG libpng understands and converts it to RGBA. On failure returns false and says why.
bool readPng(const std::string& path, Image& out, std::string& error);

// Writes RGBA; the file is written whole or not reported as written.
bool writePng(const std::string& path, const Image& image, std::string& error);

// Writes the same pixels in the form the game decodes fastest: rows unfiltered (undoing the
// per-row filters is half of a full-screen picture's decoding), the strongest compression, no
// alpha channel when every pixel is opaque, and a palette when there are at most 256 colours
// (inflating a quarter of the bytes). Written to a scratch file, then renamed over `path`.
bool writePngForLoading(const std::string& path, const Image& image, std::string& error);

}  // namespace assets
