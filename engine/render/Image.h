// Decoded pictures as plain RGBA bytes, and the decoder entry points the backend implements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tv {

// Rows from the top, 4 bytes per pixel in the order r, g, b, a, not premultiplied.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    bool isValid() const {
        return width > 0 && height > 0 &&
               rgba.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    }
    void resize(int w, int h) {
        width = w > 0 ? w : 0;
        height = h > 0 ? h : 0;
        rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    }
    uint8_t* at(int x, int y) {
        return rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4;
    }
    const uint8_t* at(int x, int y) const {
        return rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4;
    }
};

// Implemented in engine/backend/sdl/SdlImage.cpp (libpng). False (logged) when the file is
// missing or not a picture.
bool decodeImageFile(const std::string& path, Image& out);
bool decodeImageData(const void* data, size_t size, Image& out);
bool savePng(const Image& image, const std::string& path);

}  // namespace tv
