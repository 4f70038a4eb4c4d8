// The size of a PNG picture read from its header alone, and the size limit every decoded picture keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tv {

// Wider than any sheet or background the game draws, small enough that a refused picture never
// reaches the decoder: a forged header asks the decoder for gigabytes before it reads a pixel.
inline constexpr int kMaxPictureSide = 8192;
inline constexpr int64_t kMaxPicturePixels = int64_t{4096} * 4096;  // 64 MB of RGBA

struct PictureSize {
    int width = 0;
    int height = 0;
};

enum class PictureHeader {
    Ok,
    NotPng,    // no PNG signature
    Damaged,   // the signature is not followed by a whole, sane IHDR chunk
    TooLarge,  // a side above kMaxPictureSide or more than kMaxPicturePixels pixels
};

// Reads width and height from the IHDR chunk that must follow the PNG signature, without
// decoding anything; `out` holds the header's size for Ok and TooLarge. Needs the first 33 bytes.
PictureHeader readPngSize(const void* data, size_t size, PictureSize& out);
// The same for a file, reading only its first 33 bytes; NotPng when it cannot be opened.
PictureHeader readPngFileSize(const std::string& path, PictureSize& out);

// A picture file opened for its decoder, at its start, once its header's size has passed: null
// (logged as "Image: ...") when it cannot be opened or is refused. The caller closes it.
std::FILE* openAllowedPngFile(const std::string& path, PictureSize& out);

bool pictureSizeAllowed(int64_t width, int64_t height);
// Why a picture was refused, for the log line that names it.
std::string pictureHeaderText(PictureHeader status, const PictureSize& size);

}  // namespace tv
