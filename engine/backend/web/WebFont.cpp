// TrueType rasterising with stb_truetype: font files cached by path, glyph pictures cached by
// font, pixel size and outline, lines laid out on the pixel grid and drawn white with coverage
// in alpha. Metrics follow the font's horizontal header, rounded up as the desktop's SDL_ttf does.
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Utf8.h"
#include "engine/render/Font.h"

namespace tv::font {
namespace {

constexpr int kMaxPixelSize = 1024;
constexpr int kMaxOutline = 64;
constexpr int kMaxPictureSide = 8192;
constexpr size_t kMaxFontFileBytes = size_t{64} << 20;
// Animated scales rasterise every glyph at many sizes; beyond this many pictures we start over.
constexpr size_t kMaxCachedGlyphs = 4096;

struct FontFile {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;  // font units; descent is negative
};

struct Glyph {
    int x0 = 0, y0 = 0, w = 0, h = 0;  // the picture's box against the pen on the baseline
    std::vector<uint8_t> coverage;
};

using GlyphKey = std::tuple<const FontFile*, int, int, int>;  // font, pixel size, outline, glyph

struct Cache {
    std::map<std::string, std::unique_ptr<FontFile>> files;
    std::set<std::string> failed;  // logged once
    std::string fallback;
    std::map<GlyphKey, Glyph> glyphs;
    void clear() {
        glyphs.clear();
        files.clear();
        failed.clear();
    }
};

Cache& cache() {
    static Cache c;
    return c;
}

unsigned bigEndian16(const std::vector<unsigned char>& d, size_t at) {
    return at + 2 <= d.size() ? (unsigned{d[at]} << 8) | d[at + 1] : 0;
}

// Where the font's table `tag` starts, 0 when it has none (or the directory is cut short).
size_t findTable(const std::vector<unsigned char>& d, size_t font, const char tag[4]) {
    const size_t tables = bigEndian16(d, font + 4);
    for (size_t i = 0; i < tables; ++i) {
        const size_t entry = font + 12 + 16 * i;
        if (entry + 16 > d.size()) return 0;
        if (std::memcmp(&d[entry], tag, 4) == 0)
            return (size_t{bigEndian16(d, entry + 8)} << 16) | bigEndian16(d, entry + 10);
    }
    return 0;
}

FontFile* open(const std::string& path) {
    Cache& c = cache();
    auto it = c.files.find(path);
    if (it != c.files.end()) return it->second.get();
    if (c.failed.count(path)) return nullptr;
    auto refuse = [&](const char* why) -> FontFile* {
        tv::log("Font: cannot open \"%s\": %s", tv::logText(path).c_str(), why);
        c.failed.insert(path);
        return nullptr;
    };
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return refuse("no such file");
    auto font = std::make_unique<FontFile>();
    unsigned char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (font->data.size() + n > kMaxFontFileBytes) {
            std::fclose(f);
            return refuse("larger than any font");
        }
        font->data.insert(font->data.end(), chunk, chunk + n);
    }
    std::fclose(f);
    const int offset = stbtt_GetFontOffsetForIndex(font->data.data(), 0);
    if (font->data.size() < 12 || offset < 0 || !stbtt_InitFont(&font->info, font->data.data(), offset))
        return refuse("not a TrueType font");
    stbtt_GetFontVMetrics(&font->info, &font->ascent, &font->descent, &font->lineGap);
    // A font that asks for its typographic metrics (OS/2 fsSelection bit 7, as the game's own
    // font does) gets them, as FreeType gives them on the desktop: the horizontal header's
    // are taller there, and every line would sit lower than on the desktop.
    const size_t os2 = findTable(font->data, static_cast<size_t>(offset), "OS/2");
    int typoAscent = 0, typoDescent = 0, typoGap = 0;
    if (os2 && os2 + 64 <= font->data.size() && (bigEndian16(font->data, os2 + 62) & 0x80) &&
        stbtt_GetFontVMetricsOS2(&font->info, &typoAscent, &typoDescent, &typoGap)) {
        font->ascent = typoAscent;
        font->descent = typoDescent;
        font->lineGap = typoGap;
    }
    FontFile* out = font.get();
    c.files[path] = std::move(font);
    return out;
}

int clampSize(int pixelSize) {
    return std::clamp(pixelSize, 1, kMaxPixelSize);
}

float scaleOf(const FontFile& f, int pixelSize) {
    return stbtt_ScaleForMappingEmToPixels(&f.info, static_cast<float>(pixelSize));
}

int ceilPixels(float v) {
    return static_cast<int>(std::ceil(v - 1e-4f));
}

int ascentPixels(const FontFile& f, int px) {
    return ceilPixels(static_cast<float>(f.ascent) * scaleOf(f, px));
}

int heightPixels(const FontFile& f, int px) {
    return ceilPixels(static_cast<float>(f.ascent - f.descent) * scaleOf(f, px));
}

// A line is drawn in one font, the one asked for unless it lacks a glyph of the line (a stage
// name in Greek or Cyrillic drawn in a Latin font would show boxes), so measure and picture agree.
FontFile* fontFor(const std::string& path, const std::vector<uint32_t>& text) {
    FontFile* f = open(path);
    const std::string fallback = cache().fallback;
    if (!f || fallback.empty() || fallback == path) return f;
    for (uint32_t cp : text)
        if (cp >= 0x20 && stbtt_FindGlyphIndex(&f->info, static_cast<int>(cp)) == 0) {
            FontFile* other = open(fallback);
            return other ? other : f;
        }
    return f;
}

const Glyph& glyphPicture(const FontFile& f, int px, int outline, int glyph) {
    Cache& c = cache();
    const GlyphKey key{&f, px, outline, glyph};
    auto it = c.glyphs.find(key);
    if (it != c.glyphs.end()) return it->second;
    if (c.glyphs.size() >= kMaxCachedGlyphs) c.glyphs.clear();
    Glyph g;
    const float scale = scaleOf(f, px);
    if (outline == 0) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&f.info, glyph, scale, scale, &x0, &y0, &x1, &y1);
        g.x0 = x0;
        g.y0 = y0;
        g.w = std::max(0, x1 - x0);
        g.h = std::max(0, y1 - y0);
        g.coverage.assign(static_cast<size_t>(g.w) * static_cast<size_t>(g.h), 0);
        if (g.w > 0 && g.h > 0)
            stbtt_MakeGlyphBitmap(&f.info, g.coverage.data(), g.w, g.h, g.w, scale, scale, glyph);
    } else {
        // The glyph grown by `outline` pixels: from its distance field, everything closer to the
        // glyph than the outline is covered, with one pixel of soft edge.
        const int padding = outline + 1;
        const float perPixel = 127.0f / static_cast<float>(padding);
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char* sdf =
            stbtt_GetGlyphSDF(&f.info, scale, glyph, padding, 128, perPixel, &w, &h, &xoff, &yoff);
        if (sdf) {
            g.x0 = xoff;
            g.y0 = yoff;
            g.w = w;
            g.h = h;
            g.coverage.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
            for (size_t i = 0; i < g.coverage.size(); ++i) {
                const float inside = (static_cast<float>(sdf[i]) - 128.0f) / perPixel;  // pixels
                const float cover = std::clamp(inside + static_cast<float>(outline) + 0.5f, 0.0f, 1.0f);
                g.coverage[i] = static_cast<uint8_t>(std::lround(cover * 255.0f));
            }
            stbtt_FreeSDF(sdf, nullptr);
        }
    }
    return c.glyphs.emplace(key, std::move(g)).first->second;
}

struct Placed {
    int glyph;
    int x;  // the pen on the baseline, in whole pixels
};

// The pen's walk over the line: advances and kerning rounded to whole pixels as a hinted
// rasteriser places them. Returns the line's width.
int layout(const FontFile& f, int px, const std::vector<uint32_t>& text, std::vector<Placed>* out) {
    const float scale = scaleOf(f, px);
    float pen = 0;
    int previous = 0;
    for (uint32_t cp : text) {
        if (cp < 0x20) continue;  // control characters draw nothing
        const int glyph = stbtt_FindGlyphIndex(&f.info, static_cast<int>(cp));
        if (previous)
            pen +=
                std::round(static_cast<float>(stbtt_GetGlyphKernAdvance(&f.info, previous, glyph)) * scale);
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&f.info, glyph, &advance, &bearing);
        if (out) out->push_back(Placed{glyph, static_cast<int>(pen)});
        pen += std::round(static_cast<float>(advance) * scale);
        previous = glyph;
    }
    return std::max(0, static_cast<int>(pen));
}

}  // namespace

void setFallback(const std::string& fontPath) {
    cache().fallback = fontPath;
}

bool metrics(const std::string& fontPath, int pixelSize, Metrics& out) {
    FontFile* f = open(fontPath);
    if (!f) return false;
    const int px = clampSize(pixelSize);
    out.height = heightPixels(*f, px);
    out.lineSkip = ceilPixels(static_cast<float>(f->ascent - f->descent + f->lineGap) * scaleOf(*f, px));
    return true;
}

bool measure(const std::string& fontPath, int pixelSize, const std::string& text, int& width, int& height) {
    width = height = 0;
    const std::vector<uint32_t> cps = utf8CodePoints(text);
    FontFile* f = fontFor(fontPath, cps);
    if (!f) return false;
    const int px = clampSize(pixelSize);
    height = heightPixels(*f, px);
    width = layout(*f, px, cps, nullptr);
    return true;
}

bool render(const std::string& fontPath, int pixelSize, int outline, const std::string& text, Image& out) {
    out = Image();
    const std::vector<uint32_t> cps = utf8CodePoints(text);
    FontFile* f = fontFor(fontPath, cps);
    if (!f) return false;
    if (cps.empty()) return true;
    const int px = clampSize(pixelSize);
    const int grow = std::clamp(outline, 0, kMaxOutline);
    std::vector<Placed> placed;
    const int width = layout(*f, px, cps, &placed) + 2 * grow;
    const int height = heightPixels(*f, px) + 2 * grow;
    if (width <= 2 * grow) return true;  // nothing visible (control characters only)
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        tv::log("Font: text picture of %d x %d pixels refused", width, height);
        return false;
    }
    out.resize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = out.at(x, y);
            p[0] = p[1] = p[2] = 255;
        }
    const int baseline = ascentPixels(*f, px) + grow;
    for (const Placed& p : placed) {
        const Glyph& g = glyphPicture(*f, px, grow, p.glyph);
        for (int gy = 0; gy < g.h; ++gy) {
            const int y = baseline + g.y0 + gy;
            if (y < 0 || y >= height) continue;
            for (int gx = 0; gx < g.w; ++gx) {
                const int x = p.x + grow + g.x0 + gx;
                if (x < 0 || x >= width) continue;
                const int c = g.coverage[static_cast<size_t>(gy) * static_cast<size_t>(g.w) + gx];
                if (c == 0) continue;
                uint8_t& a = out.at(x, y)[3];
                // Overlapping glyphs (a kerned pair) cover the union of both.
                a = static_cast<uint8_t>(a + c - a * c / 255);
            }
        }
    }
    return true;
}

void purgeCache() {
    cache().clear();
}

}  // namespace tv::font
