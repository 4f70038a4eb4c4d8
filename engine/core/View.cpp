// View geometry and input conversion from window pixels to design points.
#include "engine/core/View.h"

#include <algorithm>

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"

namespace tv {
namespace {
// Maps window pixels to design points and turns platform input into dispatched events. Changes of
// frame or design size go through updateScale, which derives the scales and viewport that both
// conversions read. The pixel entry points convert their point and share handleTouchDesign, which
// keeps one Touch per id in _active from its begin to its end. The context attributes are shared
// by the whole process, not held per view.
GLContextAttrs gAttrs;
}

View* View::create(const std::string& title) {
    return new View(title);
}

View::~View() {
    // Touches still down are freed here without a cancel being dispatched.
    for (auto& a : _active) delete a.touch;
}
void View::setGLContextAttrs(const GLContextAttrs& attrs) {
    gAttrs = attrs;
}
GLContextAttrs View::getGLContextAttrs() {
    return gAttrs;
}

void View::setFrameSize(float width, float height) {
    _frameSize = Size(width, height);
    updateScale();
}

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    // Both sides are divisors in updateScale, so a size that is not positive is ignored and the
    // earlier one stays.
    if (width <= 0 || height <= 0) return;
    _designSize = Size(width, height);
    _policy = policy;
    updateScale();
}

void View::updateScale() {
    ++_generation;
    float sx = _frameSize.width / _designSize.width;
    float sy = _frameSize.height / _designSize.height;
    // A 1440 x 1280 frame over a 720 x 1280 design has scales 2 and 1; both become 1, and the
    // viewport is 720 wide starting at x 360. EXACT_FIT keeps 2 and 1 and fills the frame.
    if (_policy == ResolutionPolicy::SHOW_ALL) sx = sy = std::min(sx, sy);
    _scaleX = sx;
    _scaleY = sy;
    float w = _designSize.width * sx, h = _designSize.height * sy;
    _viewport = Rect((_frameSize.width - w) / 2, (_frameSize.height - h) / 2, w, h);
}

Vec2 View::pixelToDesign(const Vec2& p) const {
    float x = (p.x - _viewport.origin.x) / _scaleX;
    // Window y grows downwards, so it is flipped before the offset is removed. Points in the
    // letterbox bars are not clamped and come out beyond the design area.
    float yFromBottom = _frameSize.height - p.y;
    float y = (yFromBottom - _viewport.origin.y) / _scaleY;
    return {x, y};
}

Vec2 View::designToPixel(const Vec2& d) const {
    float x = d.x * _scaleX + _viewport.origin.x;
    float y = _frameSize.height - (d.y * _scaleY + _viewport.origin.y);
    return {x, y};
}

bool View::isTouchDown(int id) const {
    return std::any_of(_active.begin(), _active.end(), [id](const Active& a) { return a.id == id; });
}

void View::handleTouchDesign(EventTouch::Phase phase, int id, const Vec2& design, PointerButton button,
                             unsigned modifiers) {
    EventDispatcher* d = Director::getInstance()->getEventDispatcher();
    auto it = std::find_if(_active.begin(), _active.end(), [id](const Active& a) { return a.id == id; });
    if (phase == EventTouch::Phase::Began) {
        if (it != _active.end()) {  // a begin without an end: finish the old touch first
            Touch* old = it->touch;
            // Erased before the dispatch, so listeners asking isTouchDown see the id as up.
            _active.erase(it);
            d->dispatchTouchesCancelled({old});
            delete old;
        }
        Touch* t = new Touch(id, design, button, modifiers);
        // Listed before the dispatch, so the id already counts as down for listeners.
        _active.push_back({id, t});
        d->dispatchTouchesBegan({t});
        return;
    }
    if (it == _active.end()) return;  // moves and ends of a touch that never began are dropped
    Touch* t = it->touch;
    // Ends and cancels pass through here too, so their last point is applied before they are
    // dispatched.
    t->moveTo(design);
    if (phase == EventTouch::Phase::Moved) {
        d->dispatchTouchesMoved({t});
        return;
    }
    _active.erase(it);
    if (phase == EventTouch::Phase::Ended)
        d->dispatchTouchesEnded({t});
    else
        d->dispatchTouchesCancelled({t});
    // The view owns the touch: a pointer a listener keeps past the dispatch dangles from here on.
    delete t;
}

void View::handleTouchesBegin(int id, const Vec2& p, PointerButton button, unsigned modifiers) {
    handleTouchDesign(EventTouch::Phase::Began, id, pixelToDesign(p), button, modifiers);
}
void View::handleTouchesMove(int id, const Vec2& p) {
    handleTouchDesign(EventTouch::Phase::Moved, id, pixelToDesign(p));
}
void View::handleTouchesEnd(int id, const Vec2& p) {
    handleTouchDesign(EventTouch::Phase::Ended, id, pixelToDesign(p));
}
void View::handleTouchesCancel(int id, const Vec2& p) {
    handleTouchDesign(EventTouch::Phase::Cancelled, id, pixelToDesign(p));
}

void View::handleKey(KeyCode code, bool pressed, unsigned modifiers) {
    Director::getInstance()->getEventDispatcher()->dispatchKey(code, pressed, modifiers);
}

}  // namespace tv
