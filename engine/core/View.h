// The view: window frame size in pixels, the design resolution and its fit policy, and the
// conversion of window pixels into design points for input.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/core/Event.h"

namespace tv {

enum class ResolutionPolicy {
    EXACT_FIT,  // stretch both axes to fill the frame
    SHOW_ALL,   // uniform scale, the whole design area visible, letterboxed
};

struct GLContextAttrs {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8, depthBits = 24, stencilBits = 8;
};

class View {
public:
    static View* create(const std::string& title);
    ~View();
    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

    const std::string& getTitle() const { return _title; }
    void setFrameSize(float width, float height);
    Size getFrameSize() const { return _frameSize; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    Size getDesignResolutionSize() const { return _designSize; }
    ResolutionPolicy getResolutionPolicy() const { return _policy; }
    Size getVisibleSize() const { return _designSize; }
    // Pixels per design point on each axis, and the letterbox offset in pixels.
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    Rect getViewPortRect() const { return _viewport; }
    // Window pixel (y down from the top) <-> design point (y up from the bottom).
    Vec2 pixelToDesign(const Vec2& pixel) const;
    Vec2 designToPixel(const Vec2& design) const;
    // Bumped whenever the frame or the resolution changes, so the backend can follow.
    unsigned int getGeneration() const { return _generation; }

    // Input entry points for the platform (window pixels) and the harness (design points).
    // A touch's button and modifiers are those it began with.
    void handleTouchesBegin(int id, const Vec2& pixel, PointerButton button = PointerButton::Primary,
                            unsigned modifiers = 0);
    void handleTouchesMove(int id, const Vec2& pixel);
    void handleTouchesEnd(int id, const Vec2& pixel);
    void handleTouchesCancel(int id, const Vec2& pixel);
    void handleTouchDesign(EventTouch::Phase phase, int id, const Vec2& design,
                           PointerButton button = PointerButton::Primary, unsigned modifiers = 0);
    void handleKey(KeyCode code, bool pressed, unsigned modifiers = 0);
    bool isTouchDown(int id) const;

private:
    explicit View(const std::string& title) : _title(title) {}
    void updateScale();
    std::string _title;
    Size _frameSize{720, 1280};
    Size _designSize{720, 1280};
    ResolutionPolicy _policy = ResolutionPolicy::EXACT_FIT;
    float _scaleX = 1, _scaleY = 1;
    Rect _viewport{0, 0, 720, 1280};
    unsigned int _generation = 0;
    struct Active {
        int id;
        Touch* touch;
    };
    std::vector<Active> _active;
};

}  // namespace tv
