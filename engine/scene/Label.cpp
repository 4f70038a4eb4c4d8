// Label: line layout, rasterising per shown pixel size, and the shadow / outline / fill quads.
#include "engine/scene/Label.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/Json.h"
#include "engine/base/Log.h"
#include "engine/render/Font.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFiles.h"
#include "engine/render/Texture2D.h"

namespace tv {
namespace {
// Turns a string into a fill texture and, when an outline is set, an outline texture, both made
// for the pixels the label covers on screen, then draws them as tinted quads. Setters store state
// and set _dirty where the picture itself depends on the value. draw() works out the pixel sizes
// and calls rasterise() only when they or the flag differ from the last picture. layoutAt() serves
// both updateContentSize(), at the font size in points, and rasterise(), at the shown size, so
// both follow the same line rules.
constexpr int kMaxPixelSize = 1024;

// Rounds to the nearest pixel, so 15.6 gives 16, and caps the result at kMaxPixelSize. It can
// return 0, which is why callers that need a real font size wrap it in std::max(1, ...).
int toPixels(float v) {
    return std::clamp(static_cast<int>(std::lround(v)), 0, kMaxPixelSize);
}

int alignOffset(int space, int align) {  // align: 0 start, 1 centre, 2 end
    return align == 0 ? 0 : align == 1 ? space / 2 : space;
}

// Alpha-over of a white coverage picture into the canvas at (x, y).
void blit(Image& canvas, const Image& src, int x, int y) {
    for (int sy = 0; sy < src.height; ++sy) {
        int ty = y + sy;
        // Rows and columns outside the canvas are skipped, so a glyph picture larger than its
        // measured line is clipped instead of written out of bounds.
        if (ty < 0 || ty >= canvas.height) continue;
        for (int sx = 0; sx < src.width; ++sx) {
            int tx = x + sx;
            if (tx < 0 || tx >= canvas.width) continue;
            const uint8_t* s = src.at(sx, sy);
            uint8_t* d = canvas.at(tx, ty);
            unsigned a = s[3];
            unsigned da = d[3];
            // Colour stays white and only alpha carries the shape; the tint comes from the quad
            // colour, so a colour change needs no new picture.
            d[0] = d[1] = d[2] = 255;
            // Coverage adds up without passing 255: 128 over 128 gives 128 + 128 * 127 / 255 =
            // 191.
            d[3] = static_cast<uint8_t>(a + da * (255 - a) / 255);
        }
    }
}
}  // namespace

Label::Label() {
    // Node starts with its anchor at (0, 0); a label is placed and scaled about its centre.
    _anchorPoint = Vec2(0.5f, 0.5f);
}

Label::~Label() {
    dropTextures();
}

// Returns null only when initWithTTF() fails, which a missing font does not cause. The result is
// autoreleased, so a caller that keeps it must retain it or add it to a parent.
Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    auto* l = new Label();
    if (l->initWithTTF(text, fontFile, fontSize, dimensions, hAlign, vAlign)) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

bool Label::initWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                        const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    if (!Node::init()) return false;
    _fontFile = fontFile;
    // NaN, infinite, zero and negative sizes all become 1, so later scaling starts from a positive
    // finite number.
    _fontSize = std::isfinite(fontSize) && fontSize > 0 ? fontSize : 1;
    _dimensions = dimensions;
    _hAlign = hAlign;
    _vAlign = vAlign;
    _fontPath = resource::fullPath(fontFile);
    font::Metrics m;
    // Asking for metrics once is the test of the font. The result gates layoutAt() and draw() from
    // here on.
    _fontOk = !_fontPath.empty() && font::metrics(_fontPath, std::max(1, toPixels(_fontSize)), m);
    if (!_fontOk)
        tv::log("Label: font \"%s\" not loaded; the label stays empty", tv::logText(fontFile).c_str());
    // Has to come last: it computes the content size from the font path, font size and dimensions
    // set above.
    setString(text);
    return true;
}

void Label::setString(const std::string& text) {
    // The check on _lines lets the first call through even for an empty string, which equals the
    // initial _text but has not been split yet.
    if (text == _text && !_lines.empty()) return;
    _text = text;
    _lines.clear();
    size_t start = 0;
    for (;;) {
        size_t nl = _text.find('\n', start);
        std::string line = _text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // There is one entry per line, empty ones included: "a\r\nb" gives "a" and "b", "a\n"
        // gives "a" and "", and "" gives one empty line. layoutAt() relies on the list not being
        // empty when it subtracts 1 from its size.
        _lines.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    _dirty = true;
    updateContentSize();
}

void Label::setHorizontalAlignment(TextHAlignment a) {
    if (a == _hAlign) return;
    _hAlign = a;
    // The offsets of shorter lines are baked into the picture, so it must be made again. Vertical
    // alignment only moves the finished quad in draw() and needs no flag.
    _dirty = true;
}

void Label::setVerticalAlignment(TextVAlignment a) {
    _vAlign = a;
}

// Fixed dimensions only set the box in which draw() places the picture; text is neither wrapped
// nor clipped to them, so _dirty stays as it is.
void Label::setDimensions(float width, float height) {
    _dimensions = Size(std::max(0.f, width), std::max(0.f, height));
    updateContentSize();
}

void Label::enableShadow(const Color4B& color, const Size& offset, int) {
    _shadow = true;
    _shadowColor = color;
    _shadowOffset = offset;
}

void Label::enableOutline(const Color4B& color, int width) {
    _outlineColor = color;
    int w = std::clamp(width, 0, 64);
    // Only the width changes the picture and the content size; the colour is applied when drawing.
    if (w != _outline) {
        _outline = w;
        _dirty = true;
        updateContentSize();
    }
}

void Label::disableEffect() {
    _shadow = false;
    if (_outline) {
        _outline = 0;
        _dirty = true;
        updateContentSize();
    }
}

// Measures every line at the given pixel size. With line widths 40 and 60, line skip 20, height 18
// and outline 2, the result is 60 + 4 = 64 wide and 20 + 18 + 4 = 42 high.
bool Label::layoutAt(int px, int outlinePx, Layout& out) const {
    out = Layout();
    font::Metrics m;
    if (!_fontOk || !font::metrics(_fontPath, px, m)) return false;
    out.lineSkip = m.lineSkip;
    out.lineHeight = m.height;
    int widest = 0;
    for (const std::string& line : _lines) {
        int w = 0, h = 0;
        // A line that cannot be measured counts as 0 wide but still gets an entry, because
        // rasterise() indexes lineWidths by line number.
        if (!line.empty() && !font::measure(_fontPath, px, line, w, h)) w = 0;
        out.lineWidths.push_back(w);
        widest = std::max(widest, w);
    }
    bool empty = _text.empty();
    out.width = empty ? 0 : widest + 2 * outlinePx;
    out.height = empty ? 0 : static_cast<int>(_lines.size() - 1) * m.lineSkip + m.height + 2 * outlinePx;
    return true;
}

void Label::updateContentSize() {
    if (_dimensions.width > 0 || _dimensions.height > 0) {
        setContentSize(_dimensions);
        return;
    }
    Layout l;
    // One pixel per point here, so the content size does not depend on the node's scale or the
    // window.
    if (!layoutAt(std::max(1, toPixels(_fontSize)), toPixels(static_cast<float>(_outline)), l)) {
        setContentSize(Size::ZERO);
        return;
    }
    setContentSize(Size(static_cast<float>(l.width), static_cast<float>(l.height)));
}

void Label::dropTextures() {
    if (_fill) _fill->release();
    if (_outlineTexture) _outlineTexture->release();
    _fill = _outlineTexture = nullptr;
}

bool Label::rasterise(int px, int outlinePx) {
    dropTextures();
    // The sizes and the flag are recorded before anything can fail. A failed attempt is therefore
    // not repeated each frame, only after a size or the text changes.
    _renderedPx = px;
    _renderedOutline = outlinePx;
    _dirty = false;
    Layout l;
    if (!layoutAt(px, outlinePx, l) || l.width <= 0 || l.height <= 0) return false;
    Image fill, outline;
    fill.resize(l.width, l.height);
    if (outlinePx > 0) outline.resize(l.width, l.height);
    int align = _hAlign == TextHAlignment::LEFT ? 0 : _hAlign == TextHAlignment::CENTER ? 1 : 2;
    // Lines are aligned within the widest line, without the border. The fill is then inset by
    // outlinePx on both axes to leave room for the outline around it.
    int widest = l.width - 2 * outlinePx;
    for (size_t i = 0; i < _lines.size(); ++i) {
        if (_lines[i].empty()) continue;
        int x = alignOffset(widest - l.lineWidths[i], align);
        int y = static_cast<int>(i) * l.lineSkip;
        Image line;
        if (font::render(_fontPath, px, 0, _lines[i], line) && line.isValid())
            blit(fill, line, x + outlinePx, y + outlinePx);
        if (outlinePx > 0 && font::render(_fontPath, px, outlinePx, _lines[i], line) && line.isValid())
            blit(outline, line, x, y);
    }
    _fill = Texture2D::createWithImage(std::move(fill));
    // The label keeps the texture across frames, so it holds its own reference until
    // dropTextures().
    if (_fill) _fill->retain();
    if (outlinePx > 0) {
        _outlineTexture = Texture2D::createWithImage(std::move(outline));
        if (_outlineTexture) _outlineTexture->retain();
    }
    return _fill != nullptr;
}

void Label::draw(Renderer* renderer, const Transform& t) {
    if (!renderer || !_fontOk || _text.empty() || _opacity == 0) return;
    // The vertical scale alone picks the font size: 24 points at s = 1.5 is rasterised at 36
    // pixels. Zero, negative or non-finite scales stop here, before s is used as a divisor.
    float s = t.scaleY() * renderer->getPixelScaleY();
    if (!std::isfinite(s) || s <= 0) return;
    int px = std::max(1, toPixels(_fontSize * s));
    // An enabled outline keeps at least one pixel, however small the label is shown.
    int outlinePx = _outline > 0 ? std::max(1, toPixels(static_cast<float>(_outline) * s)) : 0;
    if (_dirty || px != _renderedPx || outlinePx != _renderedOutline) rasterise(px, outlinePx);
    if (!_fill) return;

    // The picture keeps its pixel size; place it in the content box by the alignments.
    float tw = static_cast<float>(_fill->getPixelsWide()) / s,
          th = static_cast<float>(_fill->getPixelsHigh()) / s;
    float cw = _contentSize.width, ch = _contentSize.height;
    float x0 = _hAlign == TextHAlignment::LEFT     ? 0
               : _hAlign == TextHAlignment::CENTER ? (cw - tw) / 2
                                                   : cw - tw;
    float y0 = _vAlign == TextVAlignment::TOP      ? ch - th
               : _vAlign == TextVAlignment::CENTER ? (ch - th) / 2
                                                   : 0;
    // Start on a whole pixel so the picture lands texel for pixel.
    if (t.b == 0 && t.c == 0) {
        Vec2 p0 = renderer->worldToPixel(t.apply({x0, y0}));
        Vec2 p1 = renderer->worldToPixel(t.apply({x0 + 1, y0 + 1}));
        // Pixels per node unit on each axis, with sign. Dividing by it turns the rounding step
        // into node units: p0.x = 10.3 with per.x = 2 moves x0 by -0.15.
        Vec2 per = p1 - p0;
        if (std::fabs(per.x) > 1e-6f) x0 += (std::round(p0.x) - p0.x) / per.x;
        if (std::fabs(per.y) > 1e-6f) y0 += (std::round(p0.y) - p0.y) / per.y;
    }
    auto quad = [&](Texture2D* tex, float dx, float dy, const Color4B& color) {
        if (!tex || color.a == 0) return;
        float w = static_cast<float>(tex->getPixelsWide()), h = static_cast<float>(tex->getPixelsHigh());
        Vec2 corners[4] = {t.apply({x0 + dx, y0 + dy}), t.apply({x0 + dx + tw, y0 + dy}),
                           t.apply({x0 + dx + tw, y0 + dy + th}), t.apply({x0 + dx, y0 + dy + th})};
        // Node y grows upwards and picture rows run downwards, so the lower-left corner takes the
        // texel at (0, h).
        Vec2 texels[4] = {{0, h}, {w, h}, {w, 0}, {0, 0}};
        renderer->drawTexturedQuad(tex, corners, texels, color);
    };
    auto withOpacity = [&](Color4B c) {
        c.a = static_cast<uint8_t>(c.a * _opacity / 255);
        return c;
    };
    // With an outline, the shadow is cast by the wider bordered shape. The order below matters:
    // shadow, then outline, then fill on top.
    Texture2D* body = _outlineTexture ? _outlineTexture : _fill;
    if (_shadow) quad(body, _shadowOffset.width, _shadowOffset.height, withOpacity(_shadowColor));
    if (_outlineTexture) quad(_outlineTexture, 0, 0, withOpacity(_outlineColor));
    Color4B fill(static_cast<uint8_t>(_textColor.r * _color.r / 255),
                 static_cast<uint8_t>(_textColor.g * _color.g / 255),
                 static_cast<uint8_t>(_textColor.b * _color.b / 255), _textColor.a);
    quad(_fill, 0, 0, withOpacity(fill));
}

void Label::dumpProperties(std::vector<std::pair<std::string, std::string>>& out) const {
    Node::dumpProperties(out);
    out.emplace_back("text", Json(_text).dump());
}

}  // namespace tv
