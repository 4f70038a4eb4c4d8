// PNG header reading: the picture's size from the first 33 bytes of the file.
#include "engine/render/PictureHeader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/Log.h"

namespace tv {
namespace {

// Judges a PNG picture by its first 33 bytes, before any decoder sees it. readPngSize does the
// checking on bytes in memory, and both file functions read just that much and pass it on. One of
// them closes the file and returns the status; the other logs a refusal, or returns the file open
// and rewound for the caller to close.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr size_t kHeaderBytes = 8 + 8 + 13 + 4;  // signature, IHDR length and type, IHDR data, CRC

uint32_t be32(const uint8_t* p) {
    // PNG numbers are big-endian: 00 00 02 d0 gives 720. The casts come before the shifts because
    // a top byte of 0x80 or more would overflow a signed int.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

}  // namespace

bool pictureSizeAllowed(int64_t width, int64_t height) {
    // The sides are tested first, which keeps the product small. 8192 x 2048 is exactly the pixel
    // limit and passes; 8192 x 2049 does not.
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

PictureHeader readPngSize(const void* data, size_t size, PictureSize& out) {
    out = PictureSize();
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < sizeof kSignature || std::memcmp(p, kSignature, sizeof kSignature) != 0)
        return PictureHeader::NotPng;
    // The length test comes first, so every read below stays inside the data.
    if (size < kHeaderBytes || be32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return PictureHeader::Damaged;
    const uint32_t width = be32(p + 16);
    const uint32_t height = be32(p + 20);
    // PNG itself allows at most 2^31 - 1 a side; above that the header is not a PNG header.
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        return PictureHeader::Damaged;
    // Stored before the limit is applied, so that a TooLarge refusal can still name the size.
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    return pictureSizeAllowed(width, height) ? PictureHeader::Ok : PictureHeader::TooLarge;
}

PictureHeader readPngFileSize(const std::string& path, PictureSize& out) {
    out = PictureSize();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return PictureHeader::NotPng;
    uint8_t head[kHeaderBytes];
    // A short file needs no case of its own: readPngSize gets the count actually read and answers
    // NotPng or Damaged.
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return readPngSize(head, got, out);
}

std::FILE* openAllowedPngFile(const std::string& path, PictureSize& out) {
    out = PictureSize();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        tv::log("Image: cannot open %s: %s", logText(path).c_str(), std::strerror(errno));
        return nullptr;
    }
    uint8_t head[kHeaderBytes];
    const size_t got = std::fread(head, 1, sizeof head, f);
    const PictureHeader status = readPngSize(head, got, out);
    if (status != PictureHeader::Ok) {
        std::fclose(f);
        tv::log("Image: %s refused: %s", logText(path).c_str(), pictureHeaderText(status, out).c_str());
        return nullptr;
    }
    // The header check has moved the position 33 bytes on, and the decoder needs the signature
    // again.
    if (std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        tv::log("Image: cannot read %s again from its start", logText(path).c_str());
        return nullptr;
    }
    return f;
}

std::string pictureHeaderText(PictureHeader status, const PictureSize& size) {
    switch (status) {
        case PictureHeader::Ok:
            return "ok";
        case PictureHeader::NotPng:
            return "not a PNG picture";
        case PictureHeader::Damaged:
            return "a damaged PNG header";
        case PictureHeader::TooLarge: {
            char text[160];
            std::snprintf(text, sizeof text, "%d x %d pixels, above the limit of %d a side and %lld pixels",
                          size.width, size.height, kMaxPictureSide,
                          static_cast<long long>(kMaxPicturePixels));
            return text;
        }
    }
    // Reached only by a value outside the enum, as each named status returns above.
    return "unknown";
}

}  // namespace tv
