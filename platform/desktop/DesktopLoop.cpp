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

DesktopLoop::DesktopLoop(tv::Application* app, tv::SdlBackend* backend, tv::Size forcedFrame)
    : _app(app), _backend(backend), _forcedFrame(forcedFrame) {}

void DesktopLoop::applyForcedFrame() {
    if (_forcedFrame.width <= 0 || _forcedFrame.height <= 0) return;
    tv::View* v = tv::Director::getInstance()->getView();
    if (v && v->getFrameSize() != _forcedFrame) v->setFrameSize(_forcedFrame.width, _forcedFrame.height);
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
    _backend->pollEvents(handlers);
    if (isEnding()) return;
    if (wantBackground)
        enterBackground();
    else
        enterForeground();

    applyForcedFrame();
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

void DesktopLoop::touch(tv::EventTouch::Phase phase, const tv::Vec2& design, int finger) {
    if (tv::View* v = tv::Director::getInstance()->getView()) v->handleTouchDesign(phase, finger, design);
}

void DesktopLoop::key(tv::KeyCode code, bool pressed) {
    if (tv::View* v = tv::Director::getInstance()->getView()) v->handleKey(code, pressed);
}

bool DesktopLoop::shot(const std::string& pngPath) {
    applyForcedFrame();
    _backend->syncWithView();
    tv::Director::getInstance()->drawScene();
    return _backend->saveScreenshot(pngPath);
}

bool DesktopLoop::dump(const std::string& jsonPath) {
    return tv::TreeDump::writeRunningScene(jsonPath);
}

}  // namespace desktop
