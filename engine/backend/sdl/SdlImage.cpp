// Picture decoding and PNG writing with SDL_image, into the engine's RGBA images.
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "engine/base/Log.h"
#include "engine/render/Image.h"
#include "engine/render/PictureHeader.h"

namespace tv {
namespace {

bool fromSurface(SDL_Surface* loaded, Image& out, const std::string& name) {
    const std::string what = logText(name);
    if (!loaded) {
        tv::log("Image: cannot load %s: %s", what.c_str(), IMG_GetError());
        return false;
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!s) {
        tv::log("Image: cannot convert %s: %s", what.c_str(), SDL_GetError());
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
        tv::log("Image: %s is empty", what.c_str());
    }
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace

// Every picture is a PNG file, and its header's size is checked before the decoder sees it: a
// forged header makes the decoder allocate (and crash on) gigabytes, and the other decoders the
// picture library tries on unknown bytes are of no use to the game.
bool decodeImageFile(const std::string& path, Image& out) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) {
        tv::log("Image: cannot open %s: %s", logText(path).c_str(), SDL_GetError());
        return false;
    }
    uint8_t head[64];
    const size_t got = SDL_RWread(rw, head, 1, sizeof head);
    PictureSize size;
    const PictureHeader status = readPngSize(head, got, size);
    if (status != PictureHeader::Ok) {
        SDL_RWclose(rw);
        tv::log("Image: %s refused: %s", logText(path).c_str(), pictureHeaderText(status, size).c_str());
        return false;
    }
    SDL_RWseek(rw, 0, RW_SEEK_SET);
    SDL_Surface* loaded = IMG_LoadPNG_RW(rw);
    SDL_RWclose(rw);
    return fromSurface(loaded, out, path);
}

bool decodeImageData(const void* data, size_t size, Image& out) {
    if (!data || size == 0 || size > 0x7fffffff) {
        tv::log("Image: no picture data");
        return false;
    }
    PictureSize header;
    const PictureHeader status = readPngSize(data, size, header);
    if (status != PictureHeader::Ok) {
        tv::log("Image: picture data refused: %s", pictureHeaderText(status, header).c_str());
        return false;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw) return false;
    SDL_Surface* loaded = IMG_LoadPNG_RW(rw);
    SDL_RWclose(rw);
    return fromSurface(loaded, out, "picture data");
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
