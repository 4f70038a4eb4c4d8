// The browser backend: the canvas's WebGL context and its fit to the window, the page's events
// gathered for the frame loop, screenshots.
#include "engine/backend/web/WebBackend.h"

#include <GLES2/gl2.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/backend/web/WebInput.h"
#include "engine/backend/web/WebRenderDevice.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/View.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"

// The canvas's place on the page in CSS pixels, and the window's inner size.
EM_JS(void, tilvane_canvas_rect, (const char* selector, double* out), {
    var c = document.querySelector(UTF8ToString(selector));
    var r = c ? c.getBoundingClientRect() : {left : 0, top : 0, width : 0, height : 0};
    HEAPF64[(out >> 3) + 0] = r.left;
    HEAPF64[(out >> 3) + 1] = r.top;
    HEAPF64[(out >> 3) + 2] = r.width;
    HEAPF64[(out >> 3) + 3] = r.height;
    HEAPF64[(out >> 3) + 4] = window.innerWidth;
    HEAPF64[(out >> 3) + 5] = window.innerHeight;
});

// The browser's back (history back, the phone's back gesture) is the game's back key: the page
// keeps one history entry of its own and counts each time it is popped.
EM_JS(void, tilvane_watch_history_back, (), {
    Module.tilvaneBackPresses = 0;
    history.pushState({tilvane : 1}, "");
    window.addEventListener(
        "popstate", function() {
            Module.tilvaneBackPresses++;
            history.pushState({tilvane : 1}, "");
        });
});

EM_JS(int, tilvane_take_history_back, (), {
    var n = Module.tilvaneBackPresses | 0;
    Module.tilvaneBackPresses = 0;
    return n;
});

namespace tv {
namespace {

struct Input {
    enum class Kind { Begin, Move, End, Cancel, Key };
    Input(Kind k, int touch = 0, Vec2 at = Vec2()) : kind(k), id(touch), pos(at) {}
    Kind kind;
    int id = 0;
    Vec2 pos;
    PointerButton button = PointerButton::Primary;
    unsigned mods = 0;
    KeyCode key = KeyCode::KEY_NONE;
    bool pressed = false;
    bool fromHistory = false;
};

// The DOM's `buttons` bit of a `button` number (0 left, 1 middle, 2 right).
unsigned buttonMask(int button) {
    return button == 0 ? 1u : button == 1 ? 4u : button == 2 ? 2u : 0u;
}

bool isFunctionKey(KeyCode code) {
    return int(code) >= int(KeyCode::KEY_F1) && int(code) <= int(KeyCode::KEY_F1) + 11;
}

unsigned modifiers(EM_BOOL shift, EM_BOOL ctrl, EM_BOOL alt) {
    return (shift ? kModShift : 0u) | (ctrl ? kModCtrl : 0u) | (alt ? kModAlt : 0u);
}

}  // namespace

struct WebBackend::Impl {
    View* view = nullptr;  // not owned (the director owns it)
    std::string canvas;
    LifecycleHandlers handlers;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
    std::unique_ptr<WebRenderDevice> device;
    std::unique_ptr<Renderer> renderer;
    int width = 0, height = 0;  // the frame in device pixels
    unsigned int viewGeneration = 0;
    bool fitPending = true;
    bool contextLost = false;
    bool backFromHistory = false;
    bool contextRestored = false;
    std::vector<Input> queue;
    web::FingerIds fingers;
    int mouseButton = -1;  // the DOM button of the mouse touch in progress; -1 when none
    // The key code sent when each physical key went down, so its release names the same key.
    std::vector<std::pair<std::string, KeyCode>> keysDown;

    bool fit();
    Vec2 toFrame(double clientX, double clientY) const;
};

Vec2 WebBackend::Impl::toFrame(double x, double y) const {
    double r[6] = {0, 0, 0, 0, 0, 0};
    tilvane_canvas_rect(canvas.c_str(), r);
    return web::pageToFrame(x, y, r[0], r[1], r[2], r[3], width, height);
}

// The frame is the largest rectangle of the design area's shape that fits the window, in device
// pixels so that text and cells are drawn at the pixels they are shown at; the canvas shows it at
// its size in CSS pixels.
bool WebBackend::Impl::fit() {
    fitPending = false;
    if (!view) return false;
    double r[6] = {0, 0, 0, 0, 0, 0};
    tilvane_canvas_rect(canvas.c_str(), r);
    const web::CanvasFit f =
        web::fitCanvas(r[4], r[5], emscripten_get_device_pixel_ratio(), view->getDesignResolutionSize());
    emscripten_set_element_css_size(canvas.c_str(), f.cssW, f.cssH);
    const bool changed = f.frameW != width || f.frameH != height;
    if (changed) {
        emscripten_set_canvas_element_size(canvas.c_str(), f.frameW, f.frameH);
        width = f.frameW;
        height = f.frameH;
        if (device) device->setFrameSize(width, height);
    }
    if (view->getFrameSize() != Size(static_cast<float>(width), static_cast<float>(height)))
        view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    viewGeneration = view->getGeneration();
    return changed;
}

namespace {

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* data) {
    auto* m = static_cast<WebBackend::Impl*>(data);
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        const Vec2 p = m->toFrame(static_cast<double>(t.clientX), static_cast<double>(t.clientY));
        Input in(Input::Kind::Move, 0, p);
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
            // A mouse touch in progress has id 0 too: it ends where the finger begins.
            if (m->mouseButton >= 0) {
                m->queue.push_back(Input(Input::Kind::Cancel, 0, p));
                m->mouseButton = -1;
            }
            const int slot = m->fingers.press(t.identifier);
            if (slot < 0) continue;  // more fingers than any game needs
            in.kind = Input::Kind::Begin;
            in.id = slot;
        } else {
            const int slot = m->fingers.find(t.identifier);
            if (slot < 0) continue;
            in.id = slot;
            if (type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL) {
                in.kind = type == EMSCRIPTEN_EVENT_TOUCHEND ? Input::Kind::End : Input::Kind::Cancel;
                m->fingers.release(slot);
            }
        }
        m->queue.push_back(in);
    }
    // Handled here: no scrolling, no pinch zoom, no mouse events made up from the touch.
    return EM_TRUE;
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* data) {
    auto* m = static_cast<WebBackend::Impl*>(data);
    if (m->fingers.anyDown()) return EM_FALSE;  // fingers own the touches while they are down
    const Vec2 p = m->toFrame(static_cast<double>(e->clientX), static_cast<double>(e->clientY));
    const int button = e->button;
    // A release outside the browser's window never arrives: the buttons still down say so.
    if (m->mouseButton >= 0 && !(e->buttons & buttonMask(m->mouseButton))) {
        m->queue.push_back(Input(Input::Kind::End, 0, p));
        m->mouseButton = -1;
    }
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN: {
            PointerButton b = button == 2   ? PointerButton::Secondary
                              : button == 1 ? PointerButton::Middle
                                            : PointerButton::Primary;
            if (button > 2) return EM_FALSE;
            // One pointer is one touch. The left button takes over from another button held; any
            // other second button is ignored.
            if (m->mouseButton >= 0) {
                if (button != 0 || m->mouseButton == 0) return EM_TRUE;
                m->queue.push_back(Input(Input::Kind::Cancel, 0, p));
            }
            m->mouseButton = button;
            Input in(Input::Kind::Begin, 0, p);
            in.button = b;
            in.mods = modifiers(e->shiftKey, e->ctrlKey, e->altKey);
            m->queue.push_back(in);
            return EM_TRUE;
        }
        case EMSCRIPTEN_EVENT_MOUSEMOVE:
            if (m->mouseButton >= 0) m->queue.push_back(Input(Input::Kind::Move, 0, p));
            return EM_FALSE;
        case EMSCRIPTEN_EVENT_MOUSEUP:
            if (m->mouseButton < 0 || button != m->mouseButton) return EM_FALSE;
            m->mouseButton = -1;
            m->queue.push_back(Input(Input::Kind::End, 0, p));
            return EM_TRUE;
        default:
            return EM_FALSE;
    }
}

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* data) {
    auto* m = static_cast<WebBackend::Impl*>(data);
    // The browser's own shortcuts (reload, tabs, zoom) stay the browser's.
    if (e->ctrlKey || e->metaKey) return EM_FALSE;
    const std::string physical = e->code;
    KeyCode code = web::keyCodeFor(e->key);
    auto held = std::find_if(m->keysDown.begin(), m->keysDown.end(),
                             [&](const auto& k) { return k.first == physical; });
    Input in(Input::Kind::Key);
    in.mods = modifiers(e->shiftKey, e->ctrlKey, e->altKey);
    if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
        // Held keys repeat on the desktop but not on the phone: one press per press.
        if (e->repeat || held != m->keysDown.end()) return code != KeyCode::KEY_OTHER && !isFunctionKey(code);
        m->keysDown.emplace_back(physical, code);
        in.pressed = true;
    } else {
        if (held == m->keysDown.end()) return EM_FALSE;
        code = held->second;
        m->keysDown.erase(held);
    }
    in.key = code;
    m->queue.push_back(in);
    // Keys the game knows do nothing else (Backspace would leave the page in some browsers, the
    // arrows and space scroll); the function keys stay the browser's too (reload, fullscreen).
    return code != KeyCode::KEY_OTHER && !isFunctionKey(code);
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* data) {
    auto* m = static_cast<WebBackend::Impl*>(data);
    const auto& f = e->hidden ? m->handlers.onBackground : m->handlers.onForeground;
    if (f) f();
    return EM_FALSE;
}

const char* onLeave(int, const void*, void* data) {
    auto* m = static_cast<WebBackend::Impl*>(data);
    if (m->handlers.onBackground) m->handlers.onBackground();
    return nullptr;  // no "leave the page?" question
}

EM_BOOL onFocus(int type, const EmscriptenFocusEvent*, void* data) {
    auto* m = static_cast<WebBackend::Impl*>(data);
    // Keys held when the page loses the keyboard are released where their release will not be
    // seen; without this a key that went up elsewhere would stay down and its next press be
    // taken for a repeat.
    if (type == EMSCRIPTEN_EVENT_BLUR) {
        for (const auto& [physical, code] : m->keysDown) {
            Input in(Input::Kind::Key);
            in.key = code;
            m->queue.push_back(in);
        }
        m->keysDown.clear();
    }
    const auto& f = type == EMSCRIPTEN_EVENT_BLUR ? m->handlers.onFocusLost : m->handlers.onFocusGained;
    if (f) f();
    return EM_FALSE;
}

// A phone's browser takes the WebGL context away from a page in the background when it needs
// the memory; the page says it wants it back (preventDefault) and draws anew when it comes.
EM_BOOL onContextLost(int, const void*, void* data) {
    auto* m = static_cast<WebBackend::Impl*>(data);
    tv::log("WebBackend: the browser took the WebGL context away");
    m->contextLost = true;
    return EM_TRUE;
}

EM_BOOL onContextRestored(int, const void*, void* data) {
    auto* m = static_cast<WebBackend::Impl*>(data);
    tv::log("WebBackend: the WebGL context is back");
    m->contextRestored = true;
    return EM_TRUE;
}

EM_BOOL onResize(int, const EmscriptenUiEvent*, void* data) {
    static_cast<WebBackend::Impl*>(data)->fitPending = true;
    return EM_FALSE;
}

// Every browser event the game listens to, with the backend's state `m`, or all of them off with
// null: one list, so going away can leave no callback pointing at freed state.
void listen(const char* c, WebBackend::Impl* m) {
    emscripten_set_touchstart_callback(c, m, EM_TRUE, m ? onTouch : nullptr);
    emscripten_set_touchmove_callback(c, m, EM_TRUE, m ? onTouch : nullptr);
    emscripten_set_touchend_callback(c, m, EM_TRUE, m ? onTouch : nullptr);
    emscripten_set_touchcancel_callback(c, m, EM_TRUE, m ? onTouch : nullptr);
    emscripten_set_mousedown_callback(c, m, EM_TRUE, m ? onMouse : nullptr);
    // Moves and releases outside the canvas still belong to the touch the canvas began.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, m, EM_TRUE, m ? onMouse : nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, m, EM_TRUE, m ? onMouse : nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, m, EM_TRUE, m ? onKey : nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, m, EM_TRUE, m ? onKey : nullptr);
    emscripten_set_visibilitychange_callback(m, EM_FALSE, m ? onVisibility : nullptr);
    emscripten_set_beforeunload_callback(m, m ? onLeave : nullptr);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, m, EM_FALSE, m ? onResize : nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, m, EM_FALSE, m ? onFocus : nullptr);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, m, EM_FALSE, m ? onFocus : nullptr);
    emscripten_set_webglcontextlost_callback(c, m, EM_FALSE, m ? onContextLost : nullptr);
    emscripten_set_webglcontextrestored_callback(c, m, EM_FALSE, m ? onContextRestored : nullptr);
}

}  // namespace

std::unique_ptr<WebBackend> WebBackend::create(View* view, const std::string& canvas,
                                               const LifecycleHandlers& handlers) {
    if (!view) {
        tv::log("WebBackend: no view");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->view = view;
    impl->canvas = canvas;
    impl->handlers = handlers;
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.alpha = EM_FALSE;  // the frame is opaque, as the desktop's window is
    attrs.depth = EM_FALSE;
    attrs.stencil = EM_FALSE;
    attrs.antialias = EM_FALSE;
    attrs.premultipliedAlpha = EM_FALSE;
    // Screenshots read the frame after the browser has shown it.
    attrs.preserveDrawingBuffer = EM_TRUE;
    attrs.majorVersion = 1;
    attrs.minorVersion = 0;
    impl->context = emscripten_webgl_create_context(canvas.c_str(), &attrs);
    if (impl->context <= 0) {
        tv::log("WebBackend: no WebGL context on %s (%d)", canvas.c_str(), static_cast<int>(impl->context));
        return nullptr;
    }
    emscripten_webgl_make_context_current(impl->context);
    impl->fit();
    impl->device = std::make_unique<WebRenderDevice>(impl->width, impl->height, true);
    if (!impl->device->isReady()) {
        emscripten_webgl_destroy_context(impl->context);
        return nullptr;
    }
    impl->renderer = std::make_unique<Renderer>();
    impl->renderer->setDevice(impl->device.get());
    impl->renderer->setView(view);

    Impl* m = impl.get();
    const char* c = m->canvas.c_str();
    listen(c, m);
    tilvane_watch_history_back();
    return std::unique_ptr<WebBackend>(new WebBackend(std::move(impl)));
}

WebBackend::WebBackend(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

WebBackend::~WebBackend() {
    const char* c = _impl->canvas.c_str();
    listen(c, nullptr);
    if (Director* d = Director::peekInstance())
        if (d->getRenderer() == _impl->renderer.get()) d->setRenderer(nullptr);
    _impl->renderer.reset();
    _impl->device.reset();
    if (_impl->context > 0) emscripten_webgl_destroy_context(_impl->context);
}

Renderer* WebBackend::getRenderer() {
    return _impl->renderer.get();
}

void WebBackend::syncWithView() {
    Impl& m = *_impl;
    if (Director* d = Director::peekInstance(); d && d->getView() && d->getView() != m.view) {
        m.view = d->getView();
        m.renderer->setView(m.view);
        m.fitPending = true;
    }
    if (m.contextRestored) {
        m.contextRestored = m.contextLost = false;
        emscripten_webgl_make_context_current(m.context);
        // The old device's names belong to the lost context: its textures only forget them.
        m.device.reset();
        while (glGetError() != GL_NO_ERROR) {
            // what deleting the stale names reported
        }
        m.device = std::make_unique<WebRenderDevice>(m.width, m.height, true);
        m.renderer->setDevice(m.device->isReady() ? m.device.get() : nullptr);
    }
    if (!m.view) return;
    // The frame follows the window, whatever size the game asks for.
    if (m.view->getGeneration() != m.viewGeneration) m.fitPending = true;
    if (m.fitPending) m.fit();
}

void WebBackend::pollEvents() {
    Impl& m = *_impl;
    Director* director = Director::peekInstance();
    View* view = director ? director->getView() : nullptr;
    std::vector<Input> queue;
    queue.swap(m.queue);
    for (int n = tilvane_take_history_back(); n > 0; --n) {
        Input in(Input::Kind::Key);
        in.key = KeyCode::KEY_BACK;
        in.fromHistory = true;
        in.pressed = true;
        queue.push_back(in);
        in.pressed = false;
        queue.push_back(in);
    }
    if (!view) return;
    for (const Input& in : queue) {
        switch (in.kind) {
            case Input::Kind::Begin:
                view->handleTouchesBegin(in.id, in.pos, in.button, in.mods);
                break;
            case Input::Kind::Move:
                view->handleTouchesMove(in.id, in.pos);
                break;
            case Input::Kind::End:
                view->handleTouchesEnd(in.id, in.pos);
                break;
            case Input::Kind::Cancel:
                view->handleTouchesCancel(in.id, in.pos);
                break;
            case Input::Kind::Key:
                if (in.key == KeyCode::KEY_BACK) m.backFromHistory = in.fromHistory;
                view->handleKey(in.key, in.pressed, in.mods);
                break;
        }
    }
}

bool WebBackend::lastBackWasHistory() const {
    return _impl->backFromHistory;
}

bool WebBackend::captureFrame(Image& out) {
    return _impl->renderer->readFrame(out);
}

bool WebBackend::saveScreenshot(const std::string& pngPath) {
    Image frame;
    if (!captureFrame(frame)) {
        tv::log("WebBackend: no frame to save to %s", pngPath.c_str());
        return false;
    }
    return savePng(frame, pngPath);
}

Vec2 WebBackend::pageToFrame(double x, double y) const {
    return _impl->toFrame(x, y);
}

}  // namespace tv
