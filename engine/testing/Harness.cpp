// The headless harness: the same director and game code as the desktop program, on a virtual clock.
#include "engine/testing/Harness.h"

#include <algorithm>
#include <cmath>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/base/Log.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/services/HttpClient.h"
#include "engine/testing/TreeDump.h"

namespace tv {

Harness::Harness() : Harness(Options()) {}

// The view is installed in the director before a backend is built on it. Without `render`, or when
// the backend cannot be made, _backend stays null and the harness still runs frames; shot() then
// returns false.
Harness::Harness(const Options& o) {
    Director* d = Director::getInstance();
    View* v = View::create("Tilvane");
    v->setFrameSize(o.frame.width, o.frame.height);
    v->setDesignResolutionSize(o.design.width, o.design.height, o.policy);
    d->setView(v);
    if (o.render) {
        _ownedBackend = SdlBackend::create(v, true);
        // _ownedBackend holds the ownership and _backend is the pointer all later code uses, so an
        // owned and an attached backend are driven the same way.
        _backend = _ownedBackend.get();
        if (_backend) {
            if (o.smooth) _backend->setSmoothScaling(true);
            d->setRenderer(_backend->getRenderer());
        } else {
            tv::log("harness: no headless renderer; screenshots are unavailable");
        }
    }
}

// The tag argument selects this constructor, and _owning = false makes the destructor return
// before it touches the director or the HTTP client.
Harness::Harness(AttachTag, SdlBackend* backend) : _backend(backend), _owning(false) {}

std::unique_ptr<Harness> Harness::attach(SdlBackend* backend) {
    return std::unique_ptr<Harness>(new Harness(AttachTag{}, backend));
}

Harness::~Harness() {
    if (!_owning) return;
    // Answers still on their way would be delivered by this director's scheduler to nodes that
    // are about to go: drop them, as the app's shutdown does.
    HttpClient::destroyInstance();
    // Scenes hold textures of the backend's renderer: they go first.
    Director::destroyInstance();
    _ownedBackend.reset();
}

Director* Harness::director() const {
    return Director::getInstance();
}
View* Harness::view() const {
    return Director::getInstance()->getView();
}

// Runs before each frame and each screenshot, so a size set by the game lasts no longer than that.
// A zero width or height means nothing is forced, and the comparison avoids resizing the view when
// the size already fits.
void Harness::applyForcedFrame() {
    if (_forcedFrame.width <= 0 || _forcedFrame.height <= 0) return;
    View* v = Director::getInstance()->getView();
    if (v && v->getFrameSize() != _forcedFrame) v->setFrameSize(_forcedFrame.width, _forcedFrame.height);
}

// The ending check and the pump come first, so a refused frame changes neither the game nor
// _frames. The backend is synced after the forced size is applied and before the director draws at
// it.
bool Harness::frameOnce() {
    if (isEnding()) return false;
    if (_pump && !_pump()) {
        // This flag is never cleared: from here on isEnding() is true, and later calls return
        // before asking the pump again.
        _interrupted = true;
        return false;
    }
    applyForcedFrame();
    if (_backend) _backend->syncWithView();
    Director::getInstance()->mainLoop(static_cast<float>(kFrameSeconds));
    ++_frames;
    return true;
}

// The target is an absolute frame count taken from the running total, which is how remainders
// carry over. Two calls of advance(0.025) give totals of 1.5 and 3.0 frames, so the first runs one
// frame and the second runs two.
void Harness::advance(double seconds) {
    // Written as a negation so that NaN is refused too. Infinity must not reach _requested, which
    // would stay infinite for every later call.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    _requested += seconds;
    // The small slack keeps 1.0 s from becoming 59.999... frames through rounding.
    auto target = static_cast<uint64_t>(std::floor(_requested * 60.0 + 1e-6));
    while (_frames < target)
        if (!frameOnce()) break;
}

void Harness::step(int frames) {
    // Stepped frames count as requested time, or a later advance() would take them as already paid
    // for. After step(3), advance(1/60.0) aims at frame 4 and runs one; without this line it would
    // aim at frame 1 and run none.
    if (frames > 0) _requested += frames * kFrameSeconds;
    for (int i = 0; i < frames; ++i)
        if (!frameOnce()) break;
}

bool Harness::advanceUntil(const std::function<bool()>& done, double maxSeconds) {
    // The limit is rounded up to whole frames: 0.02 s is 1.2 frames and allows two. The slack
    // keeps a rounding error from adding a frame, and a negative time counts as zero.
    auto limit = _frames + static_cast<uint64_t>(std::ceil(std::max(0.0, maxSeconds) * 60.0 - 1e-6));
    // The condition is tested before the limit, so it is checked once even with no time allowed,
    // and it still counts when it comes true on the last permitted frame.
    while (!done()) {
        if (_frames >= limit || isEnding()) return false;
        step(1);
    }
    return true;
}

void Harness::touch(EventTouch::Phase phase, const Vec2& design, int finger, PointerButton button) {
    if (View* v = view()) v->handleTouchDesign(phase, finger, design, button);
}

void Harness::window(int width, int height) {
    const Size size(static_cast<float>(width), static_cast<float>(height));
    // A forced size has to follow the new window size, or the next applyForcedFrame() would undo
    // the resize.
    if (_forcedFrame.width > 0) _forcedFrame = size;
    if (View* v = view()) v->setFrameSize(size.width, size.height);
}

void Harness::focus(bool gained) {
    // Only the director's clock is held; frameOnce() still runs and counts frames, so now() keeps
    // rising without focus.
    Director::getInstance()->setClockHeld(!gained);
}

void Harness::down(float x, float y, int id) {
    if (View* v = view()) v->handleTouchDesign(EventTouch::Phase::Began, id, Vec2(x, y));
}
void Harness::move(float x, float y, int id) {
    if (View* v = view()) v->handleTouchDesign(EventTouch::Phase::Moved, id, Vec2(x, y));
}
void Harness::up(float x, float y, int id) {
    if (View* v = view()) v->handleTouchDesign(EventTouch::Phase::Ended, id, Vec2(x, y));
}
void Harness::tap(float x, float y, int id) {
    down(x, y, id);
    up(x, y, id);
}

void Harness::drag(float x1, float y1, float x2, float y2, int steps, int id) {
    if (steps < 1) steps = 1;
    down(x1, y1, id);
    for (int i = 1; i <= steps; ++i) {
        step(1);
        if (i == steps) {
            // The last move takes the end point itself, not an interpolated one, so no rounding
            // separates it from the lift. From x 0 to 100 in 4 steps the moves land on 25, 50, 75
            // and 100.
            move(x2, y2, id);
        } else {
            float t = static_cast<float>(i) / static_cast<float>(steps);
            move(x1 + (x2 - x1) * t, y1 + (y2 - y1) * t, id);
        }
    }
    up(x2, y2, id);
}

void Harness::pixelDown(float px, float py, int id) {
    if (View* v = view()) v->handleTouchesBegin(id, Vec2(px, py));
}
void Harness::pixelMove(float px, float py, int id) {
    if (View* v = view()) v->handleTouchesMove(id, Vec2(px, py));
}
void Harness::pixelUp(float px, float py, int id) {
    if (View* v = view()) v->handleTouchesEnd(id, Vec2(px, py));
}
void Harness::pixelTap(float px, float py, int id) {
    pixelDown(px, py, id);
    pixelUp(px, py, id);
}

void Harness::key(KeyCode code, bool pressed, unsigned modifiers) {
    if (View* v = view()) v->handleKey(code, pressed, modifiers);
}
void Harness::keyDown(KeyCode code, unsigned modifiers) {
    key(code, true, modifiers);
}
void Harness::keyUp(KeyCode code, unsigned modifiers) {
    key(code, false, modifiers);
}
void Harness::pressKey(KeyCode code, unsigned modifiers) {
    key(code, true, modifiers);
    key(code, false, modifiers);
}

bool Harness::typeText(const std::string& text) {
    // The whole text is checked before the first key is pressed, so a false result means that
    // nothing was typed.
    for (char c : text) {
        char one[2] = {c, 0};
        if (keyCodeFromName(one) == KeyCode::KEY_NONE) return false;
    }
    for (char c : text) {
        char one[2] = {c, 0};
        pressKey(keyCodeFromName(one));
    }
    return true;
}

void Harness::background() {
    if (_inBackground) return;
    // Set before the handler is called, so a nested background() from inside it returns at once.
    _inBackground = true;
    if (Application* app = Application::getInstance())
        app->applicationDidEnterBackground();
    else
        Director::getInstance()->stopAnimation();
}

void Harness::foreground() {
    if (!_inBackground) return;
    _inBackground = false;
    if (Application* app = Application::getInstance())
        app->applicationWillEnterForeground();
    else
        Director::getInstance()->startAnimation();
}

bool Harness::isEnding() const {
    return _interrupted || Director::getInstance()->isEndRequested();
}

bool Harness::shot(const std::string& pngPath) {
    if (!_backend) {
        tv::log("shot: no renderer in this run, %s not written", pngPath.c_str());
        return false;
    }
    // The same preparation as in frameOnce(), so the picture has the size the next frame would
    // have. Neither _frames nor the virtual time changes.
    applyForcedFrame();
    _backend->syncWithView();
    Director::getInstance()->drawScene();
    return _backend->saveScreenshot(pngPath);
}

bool Harness::dump(const std::string& jsonPath) {
    return TreeDump::writeRunningScene(jsonPath);
}

std::string Harness::dumpToString() const {
    return TreeDump::runningScene();
}

namespace {
// A node is tested before its children and the search stops at the first match, so later nodes of
// the same name are not reached. A null root, as when no scene runs, gives null.
Node* findIn(Node* n, const std::string& name) {
    if (!n) return nullptr;
    if (n->getName() == name) return n;
    for (Node* c : n->getChildren())
        if (Node* hit = findIn(c, name)) return hit;
    return nullptr;
}
}  // namespace

Node* Harness::find(const std::string& name) const {
    return findIn(Director::getInstance()->getRunningScene(), name);
}

}  // namespace tv
