// TrueType text. Rasterised at the pixel size it is shown at (font size x node scale x view
// scale), so it stays crisp at every window size; its content size is the text's size in
// points, or the fixed dimensions when given. The node colour tints the text.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/Node.h"

namespace tv {

class Texture2D;

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

class Label : public Node {
public:
    // A missing font is logged; the label then has content size 0 and draws nothing.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlign = TextHAlignment::LEFT,
                                TextVAlignment vAlign = TextVAlignment::TOP);
    bool initWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                     const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign);
    ~Label() override;

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    void setHorizontalAlignment(TextHAlignment a);
    void setVerticalAlignment(TextVAlignment a);
    void setAlignment(TextHAlignment h) { setHorizontalAlignment(h); }
    void setAlignment(TextHAlignment h, TextVAlignment v) {
        setHorizontalAlignment(h);
        setVerticalAlignment(v);
    }
    TextHAlignment getHorizontalAlignment() const { return _hAlign; }
    TextVAlignment getVerticalAlignment() const { return _vAlign; }
    // Size::ZERO: as large as the text.
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _dimensions; }
    // The text's own colour, multiplied with the node colour and opacity.
    void setTextColor(const Color4B& color) { _textColor = color; }
    const Color4B& getTextColor() const { return _textColor; }

    // A copy of the text (or of its outline) behind it, moved by `offset` points.
    void enableShadow(const Color4B& color = Color4B::BLACK, const Size& offset = Size(2, -2),
                      int blurRadius = 0);
    // A border of `width` points around every glyph, outside the fill.
    void enableOutline(const Color4B& color, int width = 1);
    void disableEffect();
    bool isShadowEnabled() const { return _shadow; }
    bool isOutlineEnabled() const { return _outline > 0; }

    float getFontSize() const { return _fontSize; }
    const std::string& getFontFile() const { return _fontFile; }
    bool isFontLoaded() const { return _fontOk; }
    // The font pixel size of the picture drawn last (0 before the first draw).
    int getRenderedPixelSize() const { return _renderedPx; }

    void draw(Renderer* renderer, const Transform& transform) override;
    void dumpProperties(std::vector<std::pair<std::string, std::string>>& out) const override;

public:
    Label();

private:
    struct Layout {
        int width = 0, height = 0;  // pixels, outline included
        int lineSkip = 0, lineHeight = 0;
        std::vector<int> lineWidths;
    };
    bool layoutAt(int pixelSize, int outlinePixels, Layout& out) const;
    void updateContentSize();
    bool rasterise(int pixelSize, int outlinePixels);
    void dropTextures();

    std::string _text;
    std::vector<std::string> _lines;
    std::string _fontFile;
    std::string _fontPath;
    bool _fontOk = false;
    float _fontSize = 12;
    Size _dimensions;
    TextHAlignment _hAlign = TextHAlignment::LEFT;
    TextVAlignment _vAlign = TextVAlignment::TOP;
    Color4B _textColor;
    bool _shadow = false;
    Color4B _shadowColor = Color4B::BLACK;
    Size _shadowOffset;
    int _outline = 0;
    Color4B _outlineColor = Color4B::BLACK;

    bool _dirty = true;
    int _renderedPx = 0, _renderedOutline = 0;
    Texture2D* _fill = nullptr;            // retained
    Texture2D* _outlineTexture = nullptr;  // retained
};

}  // namespace tv
