// TrueType rasterising with SDL_ttf: fonts cached by file, pixel size and outline width.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>
#include <map>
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
// Animated scales open a font per size; beyond this many we start over.
constexpr size_t kMaxCachedFonts = 96;
constexpr int kMaxSurfaceSide = 8192;

using Key = std::tuple<std::string, int, int>;

struct Cache {
    std::map<Key, TTF_Font*> fonts;
    std::set<std::string> failed;  // logged once
    std::string fallback;          // a font with the glyphs the game's own font lacks, or none
    bool ttfStarted = false;
    ~Cache() { clear(); }
    void clear() {
        for (auto& kv : fonts) TTF_CloseFont(kv.second);
        fonts.clear();
        failed.clear();
        if (ttfStarted) {
            TTF_Quit();
            ttfStarted = false;
        }
    }
};

Cache& cache() {
    static Cache c;
    return c;
}

TTF_Font* open(const std::string& path, int pixelSize, int outline) {
    if (pixelSize < 1) pixelSize = 1;
    if (pixelSize > kMaxPixelSize) pixelSize = kMaxPixelSize;
    if (outline < 0) outline = 0;
    if (outline > kMaxOutline) outline = kMaxOutline;
    Cache& c = cache();
    Key key{path, pixelSize, outline};
    auto it = c.fonts.find(key);
    if (it != c.fonts.end()) return it->second;
    if (c.failed.count(path)) return nullptr;
    if (!c.ttfStarted) {
        if (TTF_Init() != 0) {
            tv::log("Font: SDL_ttf does not start: %s", TTF_GetError());
            c.failed.insert(path);
            return nullptr;
        }
        c.ttfStarted = true;
    }
    if (c.fonts.size() >= kMaxCachedFonts) {
        for (auto& kv : c.fonts) TTF_CloseFont(kv.second);
        c.fonts.clear();
    }
    TTF_Font* f = TTF_OpenFont(path.c_str(), pixelSize);
    if (!f) {
        tv::log("Font: cannot open \"%s\": %s", tv::logText(path).c_str(), TTF_GetError());
        c.failed.insert(path);
        return nullptr;
    }
    if (outline > 0) TTF_SetFontOutline(f, outline);
    c.fonts[key] = f;
    return f;
}

// The font a line is drawn in: the one asked for, unless it lacks a glyph of the line that the
// fallback has (a stage name in Greek or Cyrillic drawn in a Latin font would show boxes). A line
// is drawn in one font, so its measure and its picture always agree.
TTF_Font* fontFor(const std::string& path, int pixelSize, int outline, const std::string& text) {
    TTF_Font* f = open(path, pixelSize, outline);
    const std::string fallback = cache().fallback;
    if (!f || fallback.empty() || fallback == path) return f;
    bool missing = false;
    for (uint32_t cp : tv::utf8CodePoints(text))
        if (cp >= 0x20 && !TTF_GlyphIsProvided32(f, cp)) {
            missing = true;
            break;
        }
    if (!missing) return f;
    TTF_Font* other = open(fallback, pixelSize, outline);
    // open() may have emptied the cache to make room, closing `f`.
    return other ? other : open(path, pixelSize, outline);
}

}  // namespace

void setFallback(const std::string& fontPath) {
    cache().fallback = fontPath;
}

bool metrics(const std::string& fontPath, int pixelSize, Metrics& out) {
    TTF_Font* f = open(fontPath, pixelSize, 0);
    if (!f) return false;
    out.height = TTF_FontHeight(f);
    out.lineSkip = TTF_FontLineSkip(f);
    return true;
}

bool measure(const std::string& fontPath, int pixelSize, const std::string& text, int& width, int& height) {
    width = height = 0;
    TTF_Font* f = fontFor(fontPath, pixelSize, 0, text);
    if (!f) return false;
    height = TTF_FontHeight(f);
    if (text.empty()) return true;
    return TTF_SizeUTF8(f, text.c_str(), &width, &height) == 0;
}

bool render(const std::string& fontPath, int pixelSize, int outline, const std::string& text, Image& out) {
    out = Image();
    TTF_Font* f = fontFor(fontPath, pixelSize, outline, text);
    if (!f) return false;
    if (text.empty() || text.find_first_not_of('\0') == std::string::npos) return true;
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!rendered) return true;  // nothing visible (spaces only)
    if (rendered->w > kMaxSurfaceSide || rendered->h > kMaxSurfaceSide) {
        tv::log("Font: text picture of %d x %d pixels refused", rendered->w, rendered->h);
        SDL_FreeSurface(rendered);
        return false;
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (!s) return false;
    out.resize(s->w, s->h);
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    const auto* src = static_cast<const uint8_t*>(s->pixels);
    for (int y = 0; y < s->h; ++y)
        std::memcpy(out.at(0, y), src + static_cast<size_t>(y) * static_cast<size_t>(s->pitch),
                    static_cast<size_t>(s->w) * 4);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return true;
}

void purgeCache() {
    cache().clear();
}

}  // namespace tv::font
