// Headless test harness: a real director stepped by a virtual clock, touches and keys injected in
// design points or window pixels, tree dumps and screenshots.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/View.h"
#include "engine/testing/ScriptRunner.h"

namespace tv {

class Director;
class Node;
class SdlBackend;

class Harness : public ScriptHost {
public:
    static constexpr double kFrameSeconds = 1.0 / 60;

    struct Options {
        Size frame{720, 1280};   // window / off-screen size in pixels
        Size design{720, 1280};  // design resolution
        ResolutionPolicy policy = ResolutionPolicy::EXACT_FIT;
        bool render = false;  // draw into a headless SDL surface (needed for shot())
        bool smooth = false;  // with render: scaled textures filtered, as a window draws them
    };

    // Gives the director a fresh view with these settings (and a headless backend if asked).
    // The destructor drops HTTP answers not yet delivered and tears the director down, so every
    // test starts from nothing (files, settings and audio are the test's to reset).
    Harness();
    explicit Harness(const Options& options);
    // Drives a director that is already set up (the desktop program's headless run): makes no
    // view, owns nothing and tears nothing down. `backend` may be null: then no screenshots.
    static std::unique_ptr<Harness> attach(SdlBackend* backend);
    ~Harness() override;
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Keeps the view's frame at this size whatever the game asks for (the desktop --frame).
    void forceFrameSize(const Size& frame) { _forcedFrame = frame; }
    // Called before every frame; returning false means the platform was told to quit (a
    // headless run that gets SIGTERM): no more frames run and isEnding() turns true.
    void setEventPump(std::function<bool()> pump) { _pump = std::move(pump); }

    Director* director() const;
    View* view() const;
    SdlBackend* backend() const { return _backend; }
    bool canDraw() const { return _backend != nullptr; }

    // --- virtual clock. advance() runs as many whole 1/60 s frames as the requested time
    // holds, carrying the remainder, so 60 calls of advance(1/60.0) or one advance(1) are both
    // exactly 60 frames. Once the program is ending (the director's end()), no frame runs, as
    // in the real main loop.
    void advance(double seconds);
    void step(int frames = 1);
    // Steps frames until `done` holds or `maxSeconds` of virtual time pass; true if it held.
    bool advanceUntil(const std::function<bool()>& done, double maxSeconds);
    uint64_t frames() const { return _frames; }
    double now() const { return static_cast<double>(_frames) * kFrameSeconds; }

    // --- touches in design points. A tap is a down and an up in the same frame; each step of
    // a drag is one frame followed by a move (the last onto the end point), then the touch lifts.
    void down(float x, float y, int id = 0);
    void move(float x, float y, int id = 0);
    void up(float x, float y, int id = 0);
    void tap(float x, float y, int id = 0);
    void drag(float x1, float y1, float x2, float y2, int steps = ScriptRunner::kDefaultDragSteps,
              int id = 0);
    // --- touches in window pixels (y down from the top), converted by the view.
    void pixelDown(float px, float py, int id = 0);
    void pixelMove(float px, float py, int id = 0);
    void pixelUp(float px, float py, int id = 0);
    void pixelTap(float px, float py, int id = 0);

    // --- keys, with kModShift / kModCtrl / kModAlt held
    void keyDown(KeyCode code, unsigned modifiers = 0);
    void keyUp(KeyCode code, unsigned modifiers = 0);
    void pressKey(KeyCode code, unsigned modifiers = 0);  // down and up
    // Presses and releases each character (letters, digits, space, '-'); false if one has no key.
    bool typeText(const std::string& text);

    // --- life cycle, as the platform reports it: through the application when there is one,
    // else straight to the director. A second background (or a foreground while in the
    // foreground) does nothing, as on a real device.
    void background() override;
    void foreground() override;
    bool isInBackground() const { return _inBackground; }

    // --- looking at the screen
    // Draws the current state (no time passes) and writes it as PNG.
    bool shot(const std::string& pngPath) override;
    bool dump(const std::string& jsonPath) override;
    std::string dumpToString() const;
    // The first node named `name` in the running scene, depth first in draw order; null if none.
    Node* find(const std::string& name) const;

    ScriptRunner::Result runScript(const Script& script) { return ScriptRunner::run(script, *this); }

    // ScriptHost
    void wait(double seconds) override { advance(seconds); }
    void frame() override { step(1); }
    void touch(EventTouch::Phase phase, const Vec2& design, int finger,
               PointerButton button = PointerButton::Primary) override;
    void key(KeyCode code, bool pressed, unsigned modifiers = 0) override;
    // Headless there is no window: a click is a tap at that pixel of the frame, and a window
    // size is the off-screen frame's size.
    void click(const Vec2& windowPoint) override { pixelTap(windowPoint.x, windowPoint.y); }
    void window(int width, int height) override;
    void focus(bool gained) override;
    bool isEnding() const override;

private:
    struct AttachTag {};
    Harness(AttachTag, SdlBackend* backend);
    bool frameOnce();  // false when no frame ran because the program is ending
    void applyForcedFrame();

    std::unique_ptr<SdlBackend> _ownedBackend;
    SdlBackend* _backend = nullptr;
    bool _owning = true;
    bool _inBackground = false;
    Size _forcedFrame;  // zero: the game decides
    std::function<bool()> _pump;
    bool _interrupted = false;
    uint64_t _frames = 0;
    double _requested = 0;  // virtual seconds asked for so far, whole frames or not
};

}  // namespace tv
