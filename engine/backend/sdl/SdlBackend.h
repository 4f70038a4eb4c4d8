// The SDL backend seen from outside: a window (or an off-screen surface when headless), the
// renderer drawing into it, screenshots and the translation of SDL events. No SDL types leak
// out of this header, so only engine/backend/ ever includes SDL.
#pragma once

#include <functional>
#include <memory>
#include <string>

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
    };

    // Headless: SDL's software renderer on an off-screen surface at the view's frame size; no
    // video driver or display server needed. Otherwise a window titled with the view's title
    // and an accelerated renderer, falling back to software. Null on failure (logged).
    static std::unique_ptr<SdlBackend> create(View* view, bool headless);
    ~SdlBackend();

    Renderer* getRenderer();
    bool isHeadless() const;
    // Follows changes of the view's frame size or design resolution (the editor changes both).
    void syncWithView();
    // Writes the last drawn frame as PNG; false (logged) on failure.
    bool saveScreenshot(const std::string& pngPath);
    // The last drawn frame as RGBA rows from the top (tests probe its pixels).
    bool captureFrame(Image& out);
    // The software renderer's shortcuts, on unless a test draws the long way to compare.
    void setRenderShortcuts(bool on);
    // Translates pending SDL events: the mouse to touch id 0 in window pixels, keys to key
    // codes (Escape and the Android back key to KEY_BACK), window events to the handlers.
    void pollEvents(const EventHandlers& handlers);

    struct Impl;

private:
    explicit SdlBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace tv
