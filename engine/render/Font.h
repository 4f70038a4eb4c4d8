// TrueType text as pictures, implemented by the backend (SDL_ttf). Fonts are cached by file
// and pixel size; text is rasterised white with coverage in alpha so colour is modulation.
#pragma once

#include <string>

#include "engine/render/Image.h"

namespace tv::font {

struct Metrics {
    int height = 0;    // ascent + descent of one line
    int lineSkip = 0;  // distance between baselines of consecutive lines
};

// False (logged once per file) when the font cannot be opened.
bool metrics(const std::string& fontPath, int pixelSize, Metrics& out);
// The size of one line of UTF-8 text in pixels.
bool measure(const std::string& fontPath, int pixelSize, const std::string& text, int& width, int& height);
// One line of text; with outline > 0 the glyphs' outline grown by that many pixels (the picture
// is 2 * outline larger each way). Empty text gives an empty image and true.
bool render(const std::string& fontPath, int pixelSize, int outline, const std::string& text, Image& out);
// A font (a full path) for the lines whose characters the font asked for lacks: such a line is
// measured and drawn in it instead. Empty for none; it outlives purgeCache().
void setFallback(const std::string& fontPath);
// Closes every cached font.
void purgeCache();

}  // namespace tv::font
