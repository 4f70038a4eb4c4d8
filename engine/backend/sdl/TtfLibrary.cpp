// SDL_ttf's entry points as the font code calls them, forwarding to the library opened when the
// first text is measured or drawn instead of before main: with FreeType, HarfBuzz and GLib it is
// about 2 ms of a start whose first frame shows no text. A font call added elsewhere that is not
// listed here fails to link: add it below, as the others are.
#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/base/LateLibrary.h"
#include "engine/base/Log.h"

namespace {

struct Library {
    int (*init)() = nullptr;
    void (*quit)() = nullptr;
    TTF_Font* (*openFont)(const char*, int) = nullptr;
    void (*closeFont)(TTF_Font*) = nullptr;
    void (*setFontOutline)(TTF_Font*, int) = nullptr;
    int (*fontHeight)(const TTF_Font*) = nullptr;
    int (*fontLineSkip)(const TTF_Font*) = nullptr;
    int (*glyphIsProvided32)(TTF_Font*, Uint32) = nullptr;
    int (*sizeUtf8)(TTF_Font*, const char*, int*, int*) = nullptr;
    SDL_Surface* (*renderUtf8Blended)(TTF_Font*, const char*, SDL_Color) = nullptr;
};

// Opened once, by whichever thread asks first; every entry point or none, and without the
// library no text is drawn (each call fails as SDL_ttf's own would, with SDL's error set).
const Library& library() {
    static const Library lib = [] {
        Library l;
        tv::LateLibrary handle("libSDL2_ttf-2.0.so.0", "Font: SDL_ttf", "no text is drawn");
        if (!handle.isOpen()) return l;
        const bool all =
            handle.bind("TTF_Init", l.init) && handle.bind("TTF_Quit", l.quit) &&
            handle.bind("TTF_OpenFont", l.openFont) && handle.bind("TTF_CloseFont", l.closeFont) &&
            handle.bind("TTF_SetFontOutline", l.setFontOutline) &&
            handle.bind("TTF_FontHeight", l.fontHeight) && handle.bind("TTF_FontLineSkip", l.fontLineSkip) &&
            handle.bind("TTF_GlyphIsProvided32", l.glyphIsProvided32) &&
            handle.bind("TTF_SizeUTF8", l.sizeUtf8) &&
            handle.bind("TTF_RenderUTF8_Blended", l.renderUtf8Blended);
        if (!all) {
            handle.reportMissing();
            return Library{};
        }
        return l;
    }();
    return lib;
}

int unavailable() {
    return SDL_SetError("SDL_ttf is not available");
}

}  // namespace

extern "C" {

int TTF_Init(void) {
    const Library& l = library();
    return l.init ? l.init() : unavailable();
}

void TTF_Quit(void) {
    if (library().quit) library().quit();
}

TTF_Font* TTF_OpenFont(const char* file, int ptsize) {
    const Library& l = library();
    if (l.openFont) return l.openFont(file, ptsize);
    unavailable();
    return nullptr;
}

void TTF_CloseFont(TTF_Font* font) {
    if (font && library().closeFont) library().closeFont(font);
}

// A font exists only when the library opened it: the calls on one have the library.
void TTF_SetFontOutline(TTF_Font* font, int outline) {
    if (library().setFontOutline) library().setFontOutline(font, outline);
}

int TTF_FontHeight(const TTF_Font* font) {
    return library().fontHeight ? library().fontHeight(font) : 0;
}

int TTF_FontLineSkip(const TTF_Font* font) {
    return library().fontLineSkip ? library().fontLineSkip(font) : 0;
}

int TTF_GlyphIsProvided32(TTF_Font* font, Uint32 ch) {
    return library().glyphIsProvided32 ? library().glyphIsProvided32(font, ch) : 0;
}

int TTF_SizeUTF8(TTF_Font* font, const char* text, int* w, int* h) {
    const Library& l = library();
    return l.sizeUtf8 ? l.sizeUtf8(font, text, w, h) : unavailable();
}

SDL_Surface* TTF_RenderUTF8_Blended(TTF_Font* font, const char* text, SDL_Color fg) {
    const Library& l = library();
    if (l.renderUtf8Blended) return l.renderUtf8Blended(font, text, fg);
    unavailable();
    return nullptr;
}

}  // extern "C"
