// The windowed main loop: real time, SDL events, frame pacing, and the script commands run live.
#pragma once

#include <chrono>

#include "engine/base/Types.h"
#include "engine/testing/ScriptRunner.h"

namespace tv {
class Application;
class SdlBackend;
}  // namespace tv

namespace desktop {

class DesktopLoop : public tv::ScriptHost {
public:
    DesktopLoop(tv::Application* app, tv::SdlBackend* backend);

    // One pass: events, the view's changes, one director frame with the real (capped) delta,
    // then a sleep to the next frame of the animation interval.
    void runFrame();
    // Until the window closes or the game ends the loop (the director's end()).
    void runUntilEnd();
    // The platform's life-cycle moments. The window reports "shown" when it first opens and
    // "restored" after un-maximising too, so only a change of state reaches the game.
    void enterBackground();
    void enterForeground();

    // ScriptHost: wait runs the real loop for that long.
    void wait(double seconds) override;
    void frame() override { runFrame(); }
    void touch(tv::EventTouch::Phase phase, const tv::Vec2& design, int finger,
               tv::PointerButton button = tv::PointerButton::Primary) override;
    // F11 and Alt+Enter toggle fullscreen here, as from the keyboard; other keys go to the game.
    void key(tv::KeyCode code, bool pressed, unsigned modifiers = 0) override;
    // A click queued as the window system's own, then the frame that takes it in.
    void click(const tv::Vec2& windowPoint) override;
    // Asks the window system for the size, then runs frames until it is there (at most a second).
    void window(int width, int height) override;
    void focus(bool gained) override;
    void toggleFullscreen();
    bool shot(const std::string& pngPath) override;
    bool dump(const std::string& jsonPath) override;
    void background() override { enterBackground(); }
    void foreground() override { enterForeground(); }
    bool isEnding() const override;

private:
    using Clock = std::chrono::steady_clock;

    tv::Application* _app;
    tv::SdlBackend* _backend;
    bool _quit = false;
    bool _inBackground = false;
    Clock::time_point _last;
    Clock::time_point _next;
    bool _started = false;
};

}  // namespace desktop
