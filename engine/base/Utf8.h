// UTF-8 encoding of one code point and decoding of a string, shared by the engine's text parsers
// (JSON, property lists) and font rasterisers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tv {

inline void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code points of UTF-8 text; bytes that are no character are left out.
inline std::vector<uint32_t> utf8CodePoints(const std::string& text) {
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + static_cast<size_t>(n) > text.size()) {
            ++i;
            continue;
        }
        uint32_t cp = n == 1 ? c : c & (0x7f >> n);
        bool ok = true;
        for (int k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            ok = ok && (cc & 0xC0) == 0x80;
            cp = cp << 6 | (cc & 0x3f);
        }
        i += ok ? static_cast<size_t>(n) : 1;
        if (ok) out.push_back(cp);
    }
    return out;
}

}  // namespace tv
