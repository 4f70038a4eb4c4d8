// SdlRenderDevice: axis-aligned quads go through SDL_RenderCopy / SDL_RenderFillRect (the fast
// paths of the software renderer), everything else through SDL_RenderGeometry. The software
// renderer blends pixel by pixel in plain C, so it takes shortcuts where the pixels come out the
// same: opaque pictures and colours are copied or filled without blending (an opaque source over
// anything is the source), a translucent fill over a frame of one colour is one opaque fill, and
// the fully transparent border of a picture is not copied, and a picture drawn scaled at one size
// again and again is copied from a kept copy at that size. The stage list's page of 80 thumbnails
// and the board's hundreds of scaled cells are where it counts.
#include "engine/backend/sdl/SdlRenderDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/backend/sdl/SdlImage.h"
#include "engine/base/Log.h"
#include "engine/render/Image.h"
#include "engine/render/PictureRuns.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"

namespace tv {
namespace {
constexpr float kEps = 1e-3f;

int snap(float v) {
    return static_cast<int>(std::floor(v + 0.5f));
}
bool near(float a, float b) {
    return std::fabs(a - b) < kEps;
}
bool integral(float v) {
    return near(v, std::round(v));
}

SDL_BlendMode sdlBlend(BlendMode b) {
    return b == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

// RGBA bytes into ARGB8888 words. On a little-endian machine a pixel read as one word is
// A B G R from the top byte down, and the swap of R and B is a few word operations the compiler
// runs many pixels at a time (SDL's general converter goes pixel by pixel, 2 ms for a
// full-screen picture).
bool toArgb(const Image& image, void* pixels, int pitch) {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    const size_t w = static_cast<size_t>(image.width);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* src = image.rgba.data() + static_cast<size_t>(y) * w * 4;
        auto* dst = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch);
        for (size_t x = 0; x < w; ++x) {
            Uint32 p;
            std::memcpy(&p, src + 4 * x, 4);
            dst[x] = (p & 0xff00ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu);
        }
    }
    return true;
#else
    return SDL_ConvertPixels(image.width, image.height, SDL_PIXELFORMAT_RGBA32, image.rgba.data(),
                             image.width * 4, SDL_PIXELFORMAT_ARGB8888, pixels, pitch) == 0;
#endif
}

// Whether every pixel is opaque, and the rectangle of the pixels that are not fully transparent
// (x1 < 0: none). A row's alphas are reduced to "all 255" and "any not 0" with whole-word ANDs
// and ORs; only a row that is neither all opaque nor all transparent is searched from both ends.
// Alpha is each pixel's fourth byte, in RGBA and BGRA alike; rows are `pitch` bytes apart.
void inkOf(const uint8_t* pixels, size_t pitch, int width, int height, bool& opaque, int& x0, int& y0,
           int& x1, int& y1) {
    const size_t w = static_cast<size_t>(width);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * pitch;
        Uint32 all = 0xffffffffu, any = 0;
        for (size_t x = 0; x < w; ++x) {
            Uint32 p;
            std::memcpy(&p, row + 4 * x, 4);
            all &= p;
            any |= p;
        }
        uint8_t allBytes[4], anyBytes[4];
        std::memcpy(allBytes, &all, 4);
        std::memcpy(anyBytes, &any, 4);
        if (allBytes[3] != 255) opaque = false;
        if (anyBytes[3] == 0) continue;
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
        if (allBytes[3] != 0) {  // no alpha 0 in the row: inked from edge to edge
            x0 = 0;
            x1 = width - 1;
            continue;
        }
        if (x0 == 0 && x1 == width - 1) continue;  // nothing left to widen
        int first = 0, last = width - 1;
        while (row[4 * static_cast<size_t>(first) + 3] == 0) ++first;
        while (row[4 * static_cast<size_t>(last) + 3] == 0) --last;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
    }
}
}  // namespace

SdlRenderDevice::SdlRenderDevice(SDL_Renderer* renderer, SDL_Texture* frame, int width, int height,
                                 bool smoothScaling)
    : _r(renderer), _frame(frame), _width(width), _height(height), _smooth(smoothScaling) {
    SDL_RendererInfo info{};
    _software = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

SdlRenderDevice::~SdlRenderDevice() {
    // The SDL renderer frees its textures with itself; the engine's textures must only forget.
    dropAllTextures();
    dropScaledCopies(nullptr);
    if (_probe) SDL_DestroyRenderer(_probe);
    if (_probeSurface) SDL_FreeSurface(_probeSurface);
}

void SdlRenderDevice::setFrame(SDL_Texture* frame, int width, int height) {
    _frame = frame;
    _width = width;
    _height = height;
    _targets.clear();
    _frameUniform = false;
}

bool SdlRenderDevice::clipCoversFrame() const {
    return !_clipSet ||
           (_clip.x <= 0 && _clip.y <= 0 && _clip.x + _clip.w >= _width && _clip.y + _clip.h >= _height);
}

// Blending or adding a pixel of alpha 0 leaves what is under it; a picture's fully transparent
// border (most of a label's texture) need not be copied at all. Only for copies pixel for pixel,
// where cutting the source cuts the destination alike. False when nothing is left to draw.
bool SdlRenderDevice::trimToInk(SDL_Texture* t, SDL_Rect& src, SDL_Rect& dst) const {
    if (!_software || !_shortcuts) return true;
    const auto it = _inked.find(t);
    if (it == _inked.end()) return true;
    SDL_Rect kept;
    if (!SDL_IntersectRect(&src, &it->second, &kept)) return false;
    dst = SDL_Rect{dst.x + kept.x - src.x, dst.y + kept.y - src.y, kept.w, kept.h};
    src = kept;
    return true;
}

size_t SdlRenderDevice::ScaledKeyHash::operator()(const ScaledKey& k) const {
    size_t h = std::hash<const void*>()(k.source);
    for (int v : {k.sx, k.sy, k.sw, k.sh, k.w, k.h, static_cast<int>(k.color), k.copyOnly ? 1 : 0})
        h = h * 1000003u ^ static_cast<size_t>(v);
    return h;
}

// The picture drawn as `t` is set up now (tint, fade, blending) into a transparent target of the
// size shown; null when a pixel came out translucent, where copying it would blend differently.
SDL_Texture* SdlRenderDevice::makeScaledCopy(SDL_Texture* t, const SDL_Rect& src, int w, int h,
                                             bool& opaque) {
    SDL_Texture* copy = SDL_CreateTexture(_r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!copy) return nullptr;
    SDL_Texture* saved = SDL_GetRenderTarget(_r);
    std::vector<Uint32> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    const SDL_Rect all{0, 0, w, h};
    bool ok = SDL_SetRenderTarget(_r, copy) == 0;
    if (ok) {
        SDL_SetRenderDrawBlendMode(_r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(_r, 0, 0, 0, 0);
        ok = SDL_RenderClear(_r) == 0 && SDL_RenderCopy(_r, t, &src, &all) == 0 &&
             SDL_RenderReadPixels(_r, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) == 0;
    }
    if (SDL_SetRenderTarget(_r, saved) != 0) fail("SDL_SetRenderTarget");
    if (_clipSet) SDL_RenderSetClipRect(_r, &_clip);  // switching targets dropped it
    opaque = true;
    for (Uint32 p : pixels) {
        const Uint32 a = p >> 24;
        if (a != 0 && a != 255) ok = false;
        opaque = opaque && a == 255;
    }
    if (!ok) {
        SDL_DestroyTexture(copy);
        return nullptr;
    }
    SDL_SetTextureBlendMode(copy, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    return copy;
}

// The scaled copy of `src` to `dst` from a kept copy at that size; false when it must be drawn
// scaled (first sight, a translucent result, a cut at the clip or the target's edge, where SDL
// samples a cut copy differently).
bool SdlRenderDevice::drawScaledCopy(SDL_Texture* t, const SDL_Rect& src, const SDL_Rect& dst,
                                     const Color4B& c) {
    // Large enough for a full-screen picture at any window size the desktop offers.
    constexpr int kMaxSide = 2048;
    constexpr size_t kMaxPixels = size_t{2} << 20;  // 8 MB of kept copies at most
    constexpr size_t kMaxEntries = 1024;            // sizes of zoom animations come and go
    if (!_software || !_shortcuts || _smooth || dst.w > kMaxSide || dst.h > kMaxSide) return false;
    int targetW = _width, targetH = _height;
    if (!_targets.empty() && SDL_QueryTexture(_targets.back(), nullptr, nullptr, &targetW, &targetH) != 0)
        return false;
    SDL_Rect inside{0, 0, targetW, targetH};
    if (_clipSet && !SDL_IntersectRect(&inside, &_clip, &inside)) return false;
    if (dst.x < inside.x || dst.y < inside.y || dst.x + dst.w > inside.x + inside.w ||
        dst.y + dst.h > inside.y + inside.h)
        return false;
    int access = 0;
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    // A render target's pixels change under the same handle: never kept.
    if (SDL_QueryTexture(t, nullptr, &access, nullptr, nullptr) != 0 || access == SDL_TEXTUREACCESS_TARGET ||
        SDL_GetTextureBlendMode(t, &blend) != 0 ||
        (blend != SDL_BLENDMODE_NONE && blend != SDL_BLENDMODE_BLEND))
        return false;
    const ScaledKey key{t,
                        src.x,
                        src.y,
                        src.w,
                        src.h,
                        dst.w,
                        dst.h,
                        (Uint32{c.r} << 24) | (Uint32{c.g} << 16) | (Uint32{c.b} << 8) | c.a,
                        blend == SDL_BLENDMODE_NONE};
    auto it = _scaled.find(key);
    if (it == _scaled.end()) {
        if (_scaled.size() >= kMaxEntries) dropScaledCopies(nullptr);
        it = _scaled.emplace(key, ScaledCopy{}).first;
    }
    ScaledCopy& copy = it->second;
    if (!copy.texture) {
        // Once is not yet a habit: a size seen once may be a frame of an animation.
        if (copy.refused || ++copy.uses < 2) return false;
        const size_t pixels = static_cast<size_t>(dst.w) * static_cast<size_t>(dst.h);
        if (_scaledPixels + pixels > kMaxPixels) return false;
        copy.texture = makeScaledCopy(t, src, dst.w, dst.h, copy.opaque);
        if (!copy.texture) {
            copy.refused = true;
            return false;
        }
        _scaledPixels += pixels;
    }
    if (_targets.empty()) _frameUniform = false;
    const SDL_Rect all{0, 0, dst.w, dst.h};
    if (SDL_RenderCopy(_r, copy.texture, &all, &dst) != 0) fail("SDL_RenderCopy");
    return true;
}

// The kept copies made from `source`, or all of them for null.
void SdlRenderDevice::dropScaledCopies(SDL_Texture* source) {
    for (auto it = _scaled.begin(); it != _scaled.end();) {
        if (source && it->first.source != source) {
            ++it;
            continue;
        }
        if (it->second.texture) {
            _scaledPixels -= static_cast<size_t>(it->first.w) * static_cast<size_t>(it->first.h);
            SDL_DestroyTexture(it->second.texture);
        }
        it = _scaled.erase(it);
    }
}

void SdlRenderDevice::markOpaque(SDL_Texture* t, bool opaque) {
    if (opaque)
        _opaque.insert(t);
    else
        _opaque.erase(t);
}

// A translucent fill over a frame that still holds one colour gives one colour again: SDL
// blends it into a single pixel, and the rectangle gets that as an opaque fill (a memset
// instead of a blend of every pixel - the stage list's full-screen tint).
bool SdlRenderDevice::fillClearedFrame(const SDL_Rect& dst, const Color4B& c, BlendMode blend) {
    if (!_software || !_shortcuts || !_frameUniform || !_targets.empty()) return false;
    // A one-pixel software renderer does the blend with the very code the frame's would use.
    if (!_probe) {
        _probeSurface = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
        _probe = _probeSurface ? SDL_CreateSoftwareRenderer(_probeSurface) : nullptr;
        if (!_probe) return false;
    }
    SDL_SetRenderDrawBlendMode(_probe, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_probe, _uniform.r, _uniform.g, _uniform.b, _uniform.a);
    SDL_RenderClear(_probe);
    SDL_SetRenderDrawBlendMode(_probe, sdlBlend(blend));
    SDL_SetRenderDrawColor(_probe, c.r, c.g, c.b, c.a);
    const SDL_Rect all{0, 0, 1, 1};
    Uint32 pixel = 0;
    if (SDL_RenderFillRect(_probe, &all) != 0 ||
        SDL_RenderReadPixels(_probe, nullptr, SDL_PIXELFORMAT_ARGB8888, &pixel, 4) != 0)
        return false;
    const Color4B mixed(static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                        static_cast<uint8_t>(pixel), static_cast<uint8_t>(pixel >> 24));
    SDL_SetRenderDrawBlendMode(_r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_r, mixed.r, mixed.g, mixed.b, mixed.a);
    if (SDL_RenderFillRect(_r, &dst) != 0) fail("SDL_RenderFillRect");
    _frameUniform =
        clipCoversFrame() && dst.x <= 0 && dst.y <= 0 && dst.x + dst.w >= _width && dst.y + dst.h >= _height;
    _uniform = mixed;
    return true;
}

void SdlRenderDevice::fail(const char* what) {
    tv::log("Render: %s failed: %s", what, SDL_GetError());
    if (!_error) _error = kRenderDeviceError;
}

int SdlRenderDevice::takeError() {
    int e = _error;
    _error = 0;
    return e;
}

void SdlRenderDevice::beginFrame(const Color4B& c) {
    _targets.clear();
    if (SDL_SetRenderTarget(_r, _frame) != 0) fail("SDL_SetRenderTarget");
    SDL_RenderSetClipRect(_r, nullptr);
    _clipEmpty = _clipSet = false;
    SDL_SetRenderDrawColor(_r, c.r, c.g, c.b, c.a);
    if (SDL_RenderClear(_r) != 0) fail("SDL_RenderClear");
    _frameUniform = true;
    _uniform = c;
}

void SdlRenderDevice::endFrame() {
    _frameUniform = false;
    if (_frame) {
        SDL_SetRenderTarget(_r, nullptr);
        SDL_RenderSetClipRect(_r, nullptr);
        SDL_SetRenderDrawColor(_r, 0, 0, 0, 255);
        SDL_RenderClear(_r);
        const SDL_Rect* dst = _present.w > 0 && _present.h > 0 ? &_present : nullptr;
        if (SDL_RenderCopy(_r, _frame, nullptr, dst) != 0) fail("SDL_RenderCopy of the frame");
        SDL_RenderPresent(_r);
    } else {
        SDL_RenderFlush(_r);
    }
}

bool SdlRenderDevice::pushTarget(Texture2D* target) {
    auto* t = static_cast<SDL_Texture*>(target ? target->getDeviceHandle(this) : nullptr);
    if (!t) {
        fail("creating a render target");
        return false;
    }
    if (SDL_SetRenderTarget(_r, t) != 0) {
        fail("SDL_SetRenderTarget");
        SDL_SetRenderTarget(_r, currentTarget());
        return false;
    }
    _targets.push_back(t);
    _clipEmpty = _clipSet = false;
    return true;
}

void SdlRenderDevice::popTarget() {
    if (!_targets.empty()) _targets.pop_back();
    if (SDL_SetRenderTarget(_r, currentTarget()) != 0) fail("SDL_SetRenderTarget");
    _clipEmpty = _clipSet = false;
}

void SdlRenderDevice::clearTarget(const Color4B& c) {
    SDL_SetRenderDrawColor(_r, c.r, c.g, c.b, c.a);
    if (_targets.empty()) {
        if (SDL_RenderClear(_r) != 0) fail("SDL_RenderClear");
        // A clip limits the clear to part of the frame.
        _frameUniform = clipCoversFrame();
        _uniform = c;
        return;
    }
    if (SDL_RenderClear(_r) != 0) fail("SDL_RenderClear");
    markOpaque(_targets.back(), c.a == 255);
}

void SdlRenderDevice::setClip(const PixelRect& rect) {
    _clipEmpty = rect.isEmpty();
    _clipSet = !_clipEmpty;
    if (_clipEmpty) return;  // SDL would read an empty rectangle as "no clipping"
    _clip = SDL_Rect{rect.x, rect.y, rect.w, rect.h};
    if (SDL_RenderSetClipRect(_r, &_clip) != 0) fail("SDL_RenderSetClipRect");
}

void SdlRenderDevice::drawGeometry(SDL_Texture* texture, int texW, int texH, const DeviceVertex* p, int count,
                                   const Color4B& c) {
    if (count < 3) return;
    if (_targets.empty()) _frameUniform = false;
    _verts.resize(static_cast<size_t>(count));
    SDL_Color color{c.r, c.g, c.b, c.a};
    float iw = texW > 0 ? 1.0f / static_cast<float>(texW) : 0,
          ih = texH > 0 ? 1.0f / static_cast<float>(texH) : 0;
    for (int i = 0; i < count; ++i) {
        _verts[static_cast<size_t>(i)] = SDL_Vertex{SDL_FPoint{p[i].pos.x, p[i].pos.y}, color,
                                                    SDL_FPoint{p[i].texel.x * iw, p[i].texel.y * ih}};
    }
    _indices.clear();
    for (int i = 1; i + 1 < count; ++i) {
        _indices.push_back(0);
        _indices.push_back(i);
        _indices.push_back(i + 1);
    }
    if (SDL_RenderGeometry(_r, texture, _verts.data(), count, _indices.data(),
                           static_cast<int>(_indices.size())) != 0)
        fail("SDL_RenderGeometry");
}

void SdlRenderDevice::drawQuad(Texture2D* texture, const DeviceVertex v[4], const Color4B& c,
                               BlendMode blend) {
    if (_clipEmpty) return;
    // Corners are bl, br, tr, tl; in pixels "bottom" has the larger y unless flipped.
    bool axisAligned = near(v[0].pos.y, v[1].pos.y) && near(v[3].pos.y, v[2].pos.y) &&
                       near(v[0].pos.x, v[3].pos.x) && near(v[1].pos.x, v[2].pos.x);
    if (!texture && !axisAligned) {
        // A fill has no corner order to keep: any rectangle with axis-aligned sides will do
        // (vertical lines arrive turned a quarter).
        axisAligned = true;
        for (int i = 0; i < 4 && axisAligned; ++i) {
            const Vec2& a = v[i].pos;
            const Vec2& b = v[(i + 1) % 4].pos;
            axisAligned = near(a.x, b.x) != near(a.y, b.y);
        }
    }
    SDL_Rect dst{0, 0, 0, 0};
    if (axisAligned) {
        float minX = v[0].pos.x, maxX = minX, minY = v[0].pos.y, maxY = minY;
        for (int i = 1; i < 4; ++i) {
            minX = std::fmin(minX, v[i].pos.x);
            maxX = std::fmax(maxX, v[i].pos.x);
            minY = std::fmin(minY, v[i].pos.y);
            maxY = std::fmax(maxY, v[i].pos.y);
        }
        int x0 = snap(minX), x1 = snap(maxX), y0 = snap(minY), y1 = snap(maxY);
        dst = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
        if (dst.w <= 0 || dst.h <= 0) return;
    }
    if (!texture) {
        if (axisAligned && fillClearedFrame(dst, c, blend)) return;
        // An opaque colour blended is the colour: the plain fill is a memset.
        const bool plain = _software && _shortcuts && blend == BlendMode::Normal && c.a == 255;
        SDL_SetRenderDrawBlendMode(_r, plain ? SDL_BLENDMODE_NONE : sdlBlend(blend));
        if (axisAligned) {
            if (_targets.empty()) _frameUniform = false;
            SDL_SetRenderDrawColor(_r, c.r, c.g, c.b, c.a);
            if (SDL_RenderFillRect(_r, &dst) != 0) fail("SDL_RenderFillRect");
        } else {
            drawGeometry(nullptr, 0, 0, v, 4, c);
        }
        return;
    }
    auto* t = static_cast<SDL_Texture*>(texture->getDeviceHandle(this));
    if (!t) {
        fail("uploading a texture");
        return;
    }
    const bool copyOnly =
        _software && _shortcuts && blend == BlendMode::Normal && c.a == 255 && _opaque.count(t);
    SDL_SetTextureBlendMode(t, copyOnly ? SDL_BLENDMODE_NONE : sdlBlend(blend));
    int tw = texture->getPixelsWide(), th = texture->getPixelsHigh();
    // The texture is not rotated against the quad when u follows x and v follows y.
    bool upright = near(v[0].texel.x, v[3].texel.x) && near(v[1].texel.x, v[2].texel.x) &&
                   near(v[0].texel.y, v[1].texel.y) && near(v[3].texel.y, v[2].texel.y);
    if (axisAligned && upright) {
        bool leftIsBl = v[0].pos.x <= v[1].pos.x;
        float uLeft = leftIsBl ? v[0].texel.x : v[1].texel.x, uRight = leftIsBl ? v[1].texel.x : v[0].texel.x;
        bool topIsTl = v[3].pos.y <= v[0].pos.y;
        float vTop = topIsTl ? v[3].texel.y : v[0].texel.y, vBottom = topIsTl ? v[0].texel.y : v[3].texel.y;
        float sx0 = std::fmin(uLeft, uRight), sx1 = std::fmax(uLeft, uRight);
        float sy0 = std::fmin(vTop, vBottom), sy1 = std::fmax(vTop, vBottom);
        if (integral(sx0) && integral(sx1) && integral(sy0) && integral(sy1)) {
            SDL_Rect src{static_cast<int>(std::round(sx0)), static_cast<int>(std::round(sy0)),
                         static_cast<int>(std::round(sx1 - sx0)), static_cast<int>(std::round(sy1 - sy0))};
            if (src.w <= 0 || src.h <= 0) return;
            if (_targets.empty()) _frameUniform = false;
            SDL_SetTextureColorMod(t, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(t, c.a);
            int flip = (uLeft > uRight ? SDL_FLIP_HORIZONTAL : 0) | (vTop > vBottom ? SDL_FLIP_VERTICAL : 0);
            if (!copyOnly && !flip && src.w == dst.w && src.h == dst.h && !trimToInk(t, src, dst)) return;
            if (!flip && (src.w != dst.w || src.h != dst.h) && drawScaledCopy(t, src, dst, c)) return;
            int rc =
                flip ? SDL_RenderCopyEx(_r, t, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip))
                     : SDL_RenderCopy(_r, t, &src, &dst);
            if (rc != 0) fail("SDL_RenderCopy");
            return;
        }
    }
    SDL_SetTextureBlendMode(t, sdlBlend(blend));  // the geometry path blends at its edges
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
    drawGeometry(t, tw, th, v, 4, c);
}

void SdlRenderDevice::drawPolygon(const DeviceVertex* points, int count, const Color4B& c, BlendMode blend) {
    if (_clipEmpty || count < 3) return;
    SDL_SetRenderDrawBlendMode(_r, sdlBlend(blend));
    drawGeometry(nullptr, 0, 0, points, count, c);
}

bool SdlRenderDevice::readFrame(Image& out) {
    SDL_Texture* saved = SDL_GetRenderTarget(_r);
    if (saved != _frame) SDL_SetRenderTarget(_r, _frame);
    out.resize(_width, _height);
    int rc = SDL_RenderReadPixels(_r, nullptr, SDL_PIXELFORMAT_RGBA32, out.rgba.data(), _width * 4);
    if (saved != _frame) {
        SDL_SetRenderTarget(_r, saved);
        if (_clipSet) SDL_RenderSetClipRect(_r, &_clip);
    }
    if (rc != 0) {
        fail("SDL_RenderReadPixels");
        out = Image();
        return false;
    }
    return true;
}

void* SdlRenderDevice::createTexture(const Image& image) {
    if (!image.isValid()) return nullptr;
    // The software renderer's textures are plain surfaces: the pixels are converted straight into
    // one, with no scratch copy (3.7 MB for a full-screen picture, at the moment memory peaks).
    // Other renderers keep a CPU copy of every streaming texture, so they get theirs uploaded.
    SDL_Texture* t = SDL_CreateTexture(_r, SDL_PIXELFORMAT_ARGB8888,
                                       _software ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC,
                                       image.width, image.height);
    if (!t) {
        fail("SDL_CreateTexture");
        return nullptr;
    }
    bool uploaded = false;
    if (_software) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(t, nullptr, &pixels, &pitch) == 0) {
            uploaded = toArgb(image, pixels, pitch);
            SDL_UnlockTexture(t);
        }
    } else {
        _convert.resize(image.rgba.size());
        uploaded = SDL_ConvertPixels(image.width, image.height, SDL_PIXELFORMAT_RGBA32, image.rgba.data(),
                                     image.width * 4, SDL_PIXELFORMAT_ARGB8888, _convert.data(),
                                     image.width * 4) == 0 &&
                   SDL_UpdateTexture(t, nullptr, _convert.data(), image.width * 4) == 0;
        // The scratch of a full-screen picture is 3.7 MB: not worth keeping between uploads.
        if (_convert.size() > (1u << 20)) std::vector<uint8_t>().swap(_convert);
    }
    if (!uploaded) {
        fail("uploading texture pixels");
        SDL_DestroyTexture(t);
        return nullptr;
    }
    notePicture(t, image.rgba.data(), static_cast<size_t>(image.width) * 4, image.width, image.height, true);
    return t;
}

// A picture's blending and scaling, and what its alpha allows the draws to skip: blending when
// every pixel is opaque, the copy of a fully transparent border. Alpha is each pixel's fourth byte.
void SdlRenderDevice::notePicture(SDL_Texture* t, const uint8_t* pixels, size_t pitch, int width, int height,
                                  bool mayBeTranslucent) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, _smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    _inked.erase(t);
    if (!mayBeTranslucent) {
        markOpaque(t, true);
        return;
    }
    bool opaque = true;
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    inkOf(pixels, pitch, width, height, opaque, x0, y0, x1, y1);
    markOpaque(t, opaque);
    if (x1 < 0)
        _inked[t] = SDL_Rect{0, 0, 0, 0};
    else if (x0 > 0 || y0 > 0 || x1 < width - 1 || y1 < height - 1)
        _inked[t] = SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The software renderer's textures are plain surfaces the decoder writes into: no decoded copy,
// no conversion pass. Bytes b, g, r, a are SDL's ARGB8888 on the machines we build for.
void* SdlRenderDevice::createTextureFromFile(const std::string& path, int width, int height) {
    if (!_software) return nullptr;
    SDL_Texture* t = nullptr;
    uint8_t* rows = nullptr;
    size_t rowBytes = 0;
    bool mayBeTranslucent = true;
    const PixelTarget into = [&](int w, int h, bool translucent, size_t& pitch) -> uint8_t* {
        if (w != width || h != height) {
            tv::log("SdlRenderDevice: %s is %d x %d, not the %d x %d its header gave before",
                    tv::logText(path).c_str(), w, h, width, height);
            return nullptr;
        }
        t = SDL_CreateTexture(_r, SDL_PIXELFORMAT_BGRA32, SDL_TEXTUREACCESS_STREAMING, w, h);
        void* pixels = nullptr;
        int lockedPitch = 0;
        if (!t) {
            fail("SDL_CreateTexture");
            return nullptr;
        }
        if (SDL_LockTexture(t, nullptr, &pixels, &lockedPitch) != 0 || lockedPitch <= 0) {
            fail("SDL_LockTexture");
            return nullptr;
        }
        rows = static_cast<uint8_t*>(pixels);
        rowBytes = static_cast<size_t>(lockedPitch);
        mayBeTranslucent = translucent;
        pitch = rowBytes;
        return rows;
    };
    // The runs file the build wrote beside a flat picture, when there is one, fills the rows run
    // by run; otherwise (or when it is refused, before anything was made) the PNG is decoded.
    const bool decoded =
        decodeRunsBeside(path, true, into) || decodeImageFileInto(path, PixelOrder::Bgra, into);
    if (decoded) notePicture(t, rows, rowBytes, width, height, mayBeTranslucent);
    if (rows) SDL_UnlockTexture(t);
    if (!decoded) {
        if (t) SDL_DestroyTexture(t);
        return nullptr;
    }
    return t;
}

void* SdlRenderDevice::createTargetTexture(int width, int height) {
    SDL_Texture* t = SDL_CreateTexture(_r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!t) {
        fail("SDL_CreateTexture (target)");
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, _smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    // A new target starts transparent, whatever the driver hands out. SDL's software surfaces
    // come zeroed, which is transparent already.
    if (_software) return t;
    SDL_Texture* saved = SDL_GetRenderTarget(_r);
    if (SDL_SetRenderTarget(_r, t) == 0) {
        SDL_SetRenderDrawColor(_r, 0, 0, 0, 0);
        SDL_RenderClear(_r);
    }
    SDL_SetRenderTarget(_r, saved);
    if (_clipSet) SDL_RenderSetClipRect(_r, &_clip);  // switching targets dropped it
    return t;
}

void SdlRenderDevice::destroyTexture(void* handle) {
    if (!handle) return;
    markOpaque(static_cast<SDL_Texture*>(handle), false);
    _inked.erase(static_cast<SDL_Texture*>(handle));
    dropScaledCopies(static_cast<SDL_Texture*>(handle));
    SDL_DestroyTexture(static_cast<SDL_Texture*>(handle));
}

}  // namespace tv
