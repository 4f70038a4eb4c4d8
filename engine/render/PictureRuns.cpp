// Pictures stored as runs of equal pixels: the codec (standard library only; the asset tools
// build it too).
#include "engine/render/PictureRuns.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/render/Image.h"
#include "engine/render/PictureHeader.h"

namespace tv::runs {
namespace {

// Packs pictures into runs of equal pixels and unpacks them. encode writes the magic, the size,
// then a length and one pixel per run. decodeInto walks the runs twice: the first pass checks them
// and looks for translucent pixels, then the target callback supplies the rows, and the second
// pass fills them. decode does the same into an Image, and besidePath derives the name of the runs
// file from the picture's.
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

std::string encode(int width, int height, const uint8_t* rgba) {
    std::string out(kMagic, sizeof kMagic);
    put32(out, static_cast<uint32_t>(width));
    put32(out, static_cast<uint32_t>(height));
    // A side that is not positive leaves only the header, which decodeInto refuses.
    const size_t pixels =
        width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
    for (size_t i = 0; i < pixels;) {
        size_t n = 1;
        while (i + n < pixels && std::memcmp(rgba + 4 * i, rgba + 4 * (i + n), 4) == 0) ++n;
        // Seven bits at a time, lowest first: a run of 300 is written as 0xac 0x02, that is 44
        // with the high bit set, then 2 (2 * 128 + 44).
        for (size_t v = n;; v >>= 7) {
            if (v < 0x80) {
                out.push_back(static_cast<char>(v));
                break;
            }
            out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        }
        out.append(reinterpret_cast<const char*>(rgba + 4 * i), 4);
        i += n;
    }
    return out;
}

bool decodeInto(const uint8_t* data, size_t size, bool bgra, const RowsTarget& target, std::string& error) {
    constexpr size_t kHeader = sizeof kMagic + 8;
    if (!data || size < kHeader || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
        error = "not a runs file";
        return false;
    }
    const uint32_t w = get32(data + 8), h = get32(data + 12);
    // Compared while still unsigned, so a huge side cannot turn negative in the later casts to
    // int.
    if (w == 0 || h == 0 || w > static_cast<uint32_t>(kMaxPictureSide) ||
        h > static_cast<uint32_t>(kMaxPictureSide) || int64_t{w} * int64_t{h} > kMaxPicturePixels) {
        error = "size " + std::to_string(w) + " x " + std::to_string(h) + " refused";
        return false;
    }
    const size_t pixels = size_t{w} * size_t{h};
    // The shortest run takes five bytes, one of length and four of pixel.
    if (size - kHeader < 5) {
        error = "no runs";
        return false;
    }
    // The next run from `at`: its length and where its pixel is; false, saying why, when malformed.
    auto next = [&](size_t& at, size_t done, size_t& n) {
        n = 0;
        for (int shift = 0;; shift += 7) {
            // Shifts run from 0 to 28, so a length has at most five groups.
            if (at >= size || shift > 28) {
                error = "a run's length is cut or too long";
                return false;
            }
            const uint8_t b = data[at++];
            n |= static_cast<size_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) break;
        }
        // Each accepted run fits in what is left, so done never exceeds pixels and the subtraction
        // cannot wrap.
        if (n == 0)
            error = "a run of no pixels";
        else if (n > pixels - done)
            error = "runs past the picture";
        else if (size - at < 4)
            error = "a run's pixel is cut";
        else
            return true;
        return false;
    };
    // First the whole file is checked, so that nothing is written for a damaged one.
    bool translucent = false;
    size_t done = 0, n = 0;
    // next leaves `at` on the run's pixel; the step of 4 moves to the following run.
    for (size_t at = kHeader; at < size; at += 4, done += n) {
        if (!next(at, done, n)) return false;
        translucent = translucent || data[at + 3] != 255;
    }
    if (done != pixels) {
        error = "runs end before the picture does";
        return false;
    }
    size_t pitch = 0;
    uint8_t* rows = target(static_cast<int>(w), static_cast<int>(h), translucent, pitch);
    // pitch stays 0 unless the target sets it, so a target that forgets to is refused.
    if (!rows || pitch < size_t{w} * 4) {
        error = "no memory for the pixels";
        return false;
    }
    size_t row = 0, column = 0;
    for (size_t at = kHeader; at < size; at += 4) {
        // The result can be ignored, since the first pass accepted these same bytes.
        next(at, row * w + column, n);
        uint8_t px[4];
        std::memcpy(px, data + at, 4);
        if (bgra) std::swap(px[0], px[2]);
        while (n > 0) {
            // A run may cross row ends: with w 4 and column 3, a run of 6 is filled as 1, 4 and 1
            // pixels.
            const size_t k = std::min(n, size_t{w} - column);
            // Rows are stepped by pitch rather than w * 4, so padding in the caller's rows is left
            // alone.
            uint8_t* p = rows + row * pitch + column * 4;
            for (size_t i = 0; i < k; ++i) std::memcpy(p + 4 * i, px, 4);
            n -= k;
            column += k;
            if (column == w) {
                column = 0;
                ++row;
            }
        }
    }
    return true;
}

bool decode(const uint8_t* data, size_t size, Image& out, std::string& error) {
    // Decoded into a local picture, so `out` keeps its old contents on failure.
    Image img;
    const bool ok = decodeInto(
        data, size, false,
        [&img](int w, int h, bool, size_t& pitch) {
            img.resize(w, h);
            pitch = static_cast<size_t>(w) * 4;
            return img.rgba.data();
        },
        error);
    if (ok) out = std::move(img);
    return ok;
}

std::string besidePath(const std::string& picturePath) {
    const std::string ext = ".png";
    // A bare ".png" has no name to keep and gives an empty path; the comparison is case-sensitive,
    // so "a.PNG" does too.
    if (picturePath.size() <= ext.size() ||
        picturePath.compare(picturePath.size() - ext.size(), ext.size(), ext) != 0)
        return {};
    return picturePath.substr(0, picturePath.size() - ext.size()) + ".runs";
}

}  // namespace tv::runs
