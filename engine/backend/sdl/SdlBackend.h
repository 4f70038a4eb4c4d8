// The SDL backend seen from outside: a window (or an off-screen surface when headless), the
// renderer drawing into it, screenshots and the translation of SDL events. No SDL types leak
// out of this header, so only engine/backend/ ever includes SDL.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/base/Types.h"
#include "engine/core/Event.h"

namespace tv {

class Renderer;
class View;
struct Image;

class SdlBackend {
public:
    struct EventHandlers {
        std::function<void()> onQuit;        // window closed: a normal end
        std::function<void()> onBackground;  // window minimised or hidden
        std::function<void()> onForeground;  // window restored or shown again
        std::function<void()> onFocusLost;   // another window has the keyboard
        std::function<void()> onFocusGained;
        // F11 or Alt+Enter. When set, those keys go here and not to the game.
        std::function<void()> onToggleFullscreen;
    };

    // How the window opens (windowed runs only).
    struct WindowOptions {
        int width = 0, height = 0;  // in screen points; 0 opens at the view's frame size
        bool fullscreen = false;    // desktop fullscreen
        int minWidth = 1, minHeight = 1;
        // The game's frame size requests (the editor asks for a wider window) resize the window.
        bool followFrameRequests = true;
        std::string iconPath;  // a PNG for the window's icon; empty: none
        // SDL's dummy and offscreen drivers make no visible window: the program refuses them,
        // tests draw with them.
        bool acceptOffscreenDriver = true;
    };
    enum class Failure { None, NoDisplay, Other };

    // Headless: SDL's software renderer on an off-screen surface at the view's frame size; no
    // video driver or display server needed. Otherwise a resizable window titled with the view's
    // title and an accelerated renderer, falling back to software: the view's frame becomes the
    // largest rectangle of the design area's shape that fits the window's drawable pixels, and
    // is shown centred with black bars. Null on failure (logged; `failure` and `message` say why).
    static std::unique_ptr<SdlBackend> create(View* view, bool headless);
    // True when a video driver that shows windows starts; otherwise false and one line for the
    // user: what SDL tried and why it did not do.
    static bool probeDisplay(std::string& message);
    static std::unique_ptr<SdlBackend> create(View* view, bool headless, const WindowOptions& window,
                                              Failure* failure = nullptr, std::string* message = nullptr);
    ~SdlBackend();

    Renderer* getRenderer();
    bool isHeadless() const;
    // Follows changes of the view's frame size or design resolution (the editor changes both)
    // and of the window's size.
    void syncWithView();
    // Writes the last drawn frame as PNG; false (logged) on failure.
    bool saveScreenshot(const std::string& pngPath);
    // The last drawn frame as RGBA rows from the top (tests probe its pixels).
    bool captureFrame(Image& out);
    // The software renderer's shortcuts, on unless a test draws the long way to compare.
    void setRenderShortcuts(bool on);
    // Scaled textures filtered from now on, as a window's renderer does (tests, headless).
    void setSmoothScaling(bool on);
    // Translates pending SDL events: the mouse to touch id 0 in frame pixels with its button
    // and the modifiers held, keys to key codes with modifiers (Escape and the Android back key
    // to KEY_BACK), window events to the handlers.
    void pollEvents(const EventHandlers& handlers);

    // The window's size in screen points as it is when not fullscreen, and whether it is.
    struct WindowState {
        int width = 0, height = 0;
        bool fullscreen = false;
    };
    WindowState getWindowState() const;
    void setFullscreen(bool on);
    // Asks for a window size in screen points (not below the minimum); the change arrives with
    // the window system's next events.
    void resizeWindow(int width, int height);
    // A point in the window's coordinates (what SDL reports for the mouse) to frame pixels.
    Vec2 windowToFrame(float x, float y) const;
    // Queues a press and release of a mouse button at window coordinates, as the window system
    // would deliver them (the windowed scripts' `click`).
    void pushClick(float x, float y, PointerButton button);

    struct Impl;

private:
    explicit SdlBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace tv
