// The browser backend seen from outside: the page's canvas with a WebGL context, the renderer
// drawing into it, screenshots, and the page's touch, mouse, key and visibility events.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/base/Types.h"

namespace tv {

class Renderer;
class View;
struct Image;

class WebBackend {
public:
    // Called from inside the browser's own event, not at the next frame: a hidden page may get
    // no frame at all before it is frozen or closed.
    struct LifecycleHandlers {
        std::function<void()> onBackground;  // the page is hidden or being left
        std::function<void()> onForeground;  // the page is shown again
        std::function<void()> onFocusLost;   // another window has the keyboard
        std::function<void()> onFocusGained;
    };

    // A WebGL 1 context on the canvas (a CSS selector such as "#canvas"): the view's frame
    // becomes the largest rectangle of the design area's shape that fits the browser window, in
    // device pixels, and the canvas is sized to it (the page centres it on black). Null on
    // failure (logged).
    static std::unique_ptr<WebBackend> create(View* view, const std::string& canvas,
                                              const LifecycleHandlers& handlers);
    ~WebBackend();

    Renderer* getRenderer();
    // Follows the window's size and the view's design resolution, and draws on a new device
    // once the browser gives back a WebGL context it took away (pictures upload again on use,
    // render textures start empty).
    void syncWithView();
    // Hands the input gathered since the last call to the view, in the order it came: fingers as
    // touches with ids of their own, the mouse as touch 0, keys as key codes (Escape and the
    // browser's history back to KEY_BACK).
    void pollEvents();
    // Whether the last back key handed to the view was the browser's history back (the phone's
    // back gesture) rather than Escape.
    bool lastBackWasHistory() const;
    // The last drawn frame as RGBA rows from the top.
    bool captureFrame(Image& out);
    bool saveScreenshot(const std::string& pngPath);
    // A point in the page's CSS pixels (clientX / clientY) to frame pixels.
    Vec2 pageToFrame(double x, double y) const;

    struct Impl;

private:
    explicit WebBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace tv
