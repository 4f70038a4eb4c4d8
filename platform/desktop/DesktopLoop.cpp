// The windowed main loop and the live versions of the script commands.
#include "DesktopLoop.h"

#include <algorithm>
#include <thread>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/base/Log.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/View.h"
#include "engine/testing/TreeDump.h"

namespace desktop {
namespace {
// A stalled frame (a breakpoint, a slow disk) must not fast-forward the game's timers.
constexpr double kMaxDelta = 0.1;
}  // namespace

DesktopLoop::DesktopLoop(tv::Application* app, tv::SdlBackend* backend) : _app(app), _backend(backend) {}

void DesktopLoop::toggleFullscreen() {
    _backend->setFullscreen(!_backend->getWindowState().fullscreen);
}

void DesktopLoop::focus(bool gained) {
    tv::Director* d = tv::Director::getInstance();
    if (d->isClockHeld() == !gained) return;
    tv::log("desktop: %s the keyboard focus", gained ? "regained" : "lost");
    // As in the background the board's timer stands still, but nothing is saved: the window
    // is still there and comes back with one click.
    d->setClockHeld(!gained);
}

void DesktopLoop::enterBackground() {
    if (_inBackground) return;
    _inBackground = true;
    tv::log("desktop: entering the background");
    if (_app) _app->applicationDidEnterBackground();
}

void DesktopLoop::enterForeground() {
    if (!_inBackground) return;
    _inBackground = false;
    tv::log("desktop: returning to the foreground");
    if (_app) _app->applicationWillEnterForeground();
}

bool DesktopLoop::isEnding() const {
    return _quit || tv::Director::getInstance()->isEndRequested();
}

void DesktopLoop::runFrame() {
    tv::Director* d = tv::Director::getInstance();
    double interval = d->getAnimationInterval();
    if (!(interval > 0) || interval > 1) interval = 1.0 / 60;
    const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
    if (!_started) {
        _started = true;
        _last = Clock::now() - step;
        _next = Clock::now();
    }

    // Only the state at the end of a batch counts: X11 reports shown, hidden, shown while a
    // window opens, and that is no trip to the background.
    bool wantBackground = _inBackground;
    tv::SdlBackend::EventHandlers handlers;
    handlers.onQuit = [this] { _quit = true; };
    handlers.onBackground = [&wantBackground] { wantBackground = true; };
    handlers.onForeground = [&wantBackground] { wantBackground = false; };
    handlers.onFocusLost = [this] { focus(false); };
    handlers.onFocusGained = [this] { focus(true); };
    handlers.onToggleFullscreen = [this] { toggleFullscreen(); };
    _backend->pollEvents(handlers);
    if (isEnding()) return;
    if (wantBackground)
        enterBackground();
    else
        enterForeground();

    _backend->syncWithView();
    auto now = Clock::now();
    double dt = std::chrono::duration<double>(now - _last).count();
    _last = now;
    dt = std::clamp(dt, 0.0, kMaxDelta);
    // While in the background the director draws and updates nothing; the loop still polls so
    // the window can come back.
    d->mainLoop(static_cast<float>(dt));

    _next += step;
    now = Clock::now();
    if (_next < now - step) _next = now;  // fell behind: do not try to catch up in a burst
    std::this_thread::sleep_until(_next);
}

void DesktopLoop::runUntilEnd() {
    while (!isEnding()) runFrame();
}

void DesktopLoop::wait(double seconds) {
    auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!isEnding() && Clock::now() < end) runFrame();
}

void DesktopLoop::touch(tv::EventTouch::Phase phase, const tv::Vec2& design, int finger,
                        tv::PointerButton button) {
    if (tv::View* v = tv::Director::getInstance()->getView())
        v->handleTouchDesign(phase, finger, design, button);
}

void DesktopLoop::key(tv::KeyCode code, bool pressed, unsigned modifiers) {
    if (code == tv::KeyCode::KEY_F11 || (code == tv::KeyCode::KEY_ENTER && (modifiers & tv::kModAlt))) {
        if (!pressed) return;
        // A script's next command must find the new size: frames run until the frame changed
        // (at most a second; a window system may also refuse).
        tv::View* v = tv::Director::getInstance()->getView();
        const tv::Size before = v ? v->getFrameSize() : tv::Size();
        toggleFullscreen();
        for (int i = 0; i < 60 && !isEnding() && v && v->getFrameSize() == before; ++i) runFrame();
        return;
    }
    if (tv::View* v = tv::Director::getInstance()->getView()) v->handleKey(code, pressed, modifiers);
}

void DesktopLoop::click(const tv::Vec2& windowPoint) {
    _backend->pushClick(windowPoint.x, windowPoint.y, tv::PointerButton::Primary);
    runFrame();
}

void DesktopLoop::window(int width, int height) {
    _backend->resizeWindow(width, height);
    constexpr int kMaxFrames = 60;
    for (int i = 0; i < kMaxFrames && !isEnding(); ++i) {
        runFrame();
        const tv::SdlBackend::WindowState s = _backend->getWindowState();
        if (s.fullscreen || (s.width == width && s.height == height)) return;
    }
    const tv::SdlBackend::WindowState s = _backend->getWindowState();
    tv::log("desktop: asked for a %d x %d window, the window system gave %d x %d", width, height, s.width,
            s.height);
}

bool DesktopLoop::shot(const std::string& pngPath) {
    _backend->syncWithView();
    tv::Director::getInstance()->drawScene();
    return _backend->saveScreenshot(pngPath);
}

bool DesktopLoop::dump(const std::string& jsonPath) {
    return tv::TreeDump::writeRunningScene(jsonPath);
}

}  // namespace desktop
