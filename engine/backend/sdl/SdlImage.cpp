// Picture decoding and PNG writing with SDL_image, into the engine's RGBA images.
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "engine/base/Log.h"
#include "engine/render/Image.h"

namespace tv {
namespace {

bool fromSurface(SDL_Surface* loaded, Image& out, const char* what) {
    if (!loaded) {
        tv::log("Image: cannot load %s: %s", what, IMG_GetError());
        return false;
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!s) {
        tv::log("Image: cannot convert %s: %s", what, SDL_GetError());
        return false;
    }
    bool ok = s->w > 0 && s->h > 0;
    if (ok) {
        out.resize(s->w, s->h);
        if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
        const auto* src = static_cast<const uint8_t*>(s->pixels);
        for (int y = 0; y < s->h; ++y)
            std::memcpy(out.at(0, y), src + static_cast<size_t>(y) * static_cast<size_t>(s->pitch),
                        static_cast<size_t>(s->w) * 4);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    } else {
        tv::log("Image: %s is empty", what);
    }
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace

bool decodeImageFile(const std::string& path, Image& out) {
    return fromSurface(IMG_Load(path.c_str()), out, path.c_str());
}

bool decodeImageData(const void* data, size_t size, Image& out) {
    if (!data || size == 0 || size > 0x7fffffff) {
        tv::log("Image: no picture data");
        return false;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw) return false;
    return fromSurface(IMG_Load_RW(rw, 1), out, "picture data");
}

bool savePng(const Image& image, const std::string& path) {
    if (!image.isValid()) {
        tv::log("Image: nothing to save to %s", path.c_str());
        return false;
    }
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgba.data()), image.width, image.height,
                                           32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        tv::log("Image: cannot wrap pixels for %s: %s", path.c_str(), SDL_GetError());
        return false;
    }
    int rc = IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) {
        tv::log("Image: cannot write %s: %s", path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

}  // namespace tv
