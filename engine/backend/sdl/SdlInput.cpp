// SDL events to engine input: the mouse as touch 0, keys as key codes, window changes as the
// application's background / foreground / quit moments.
#include <SDL.h>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/View.h"

namespace tv {
namespace {

bool gMouseDown = false;
// The key code sent when each key went down, so its release names the same key even if shift
// changed in between.
KeyCode gPressed[SDL_NUM_SCANCODES];

KeyCode translateKey(const SDL_Keysym& k) {
    const SDL_Keycode sym = k.sym;
    if (sym == SDLK_ESCAPE || sym == SDLK_AC_BACK) return KeyCode::KEY_BACK;
    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return static_cast<KeyCode>(int(KeyCode::KEY_F1) + (sym - SDLK_F1));
    if (sym == SDLK_BACKSPACE) return KeyCode::KEY_BACKSPACE;
    if (sym == SDLK_SPACE) return KeyCode::KEY_SPACE;
    if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) return KeyCode::KEY_ENTER;
    if (sym == SDLK_MINUS || sym == SDLK_KP_MINUS) return KeyCode::KEY_MINUS;
    if (sym >= SDLK_0 && sym <= SDLK_9) return static_cast<KeyCode>(int(KeyCode::KEY_0) + (sym - SDLK_0));
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return static_cast<KeyCode>(int(KeyCode::KEY_1) + (sym - SDLK_KP_1));
    if (sym == SDLK_KP_0) return KeyCode::KEY_0;
    if (sym >= SDLK_a && sym <= SDLK_z) {
        bool shift = (k.mod & KMOD_SHIFT) != 0;
        bool caps = (k.mod & KMOD_CAPS) != 0;
        int base = (shift != caps) ? int(KeyCode::KEY_CAPITAL_A) : int(KeyCode::KEY_A);
        return static_cast<KeyCode>(base + (sym - SDLK_a));
    }
    return KeyCode::KEY_OTHER;
}

// SDL reports the mouse in window coordinates; the view's frame may differ from the window's
// size (a resized window, a forced --frame), so scale into frame pixels.
Vec2 toFramePixels(View* view, Uint32 windowId, int x, int y) {
    Vec2 p(static_cast<float>(x), static_cast<float>(y));
    SDL_Window* w = SDL_GetWindowFromID(windowId);
    if (!w) return p;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    Size frame = view->getFrameSize();
    if (ww > 0 && wh > 0) {
        p.x *= frame.width / static_cast<float>(ww);
        p.y *= frame.height / static_cast<float>(wh);
    }
    return p;
}

void call(const std::function<void()>& f) {
    if (f) f();
}

}  // namespace

void SdlBackend::pollEvents(const EventHandlers& handlers) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        Director* director = Director::peekInstance();
        View* view = director ? director->getView() : nullptr;
        switch (e.type) {
            case SDL_QUIT:
            case SDL_APP_TERMINATING:
                call(handlers.onQuit);
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                call(handlers.onBackground);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                call(handlers.onForeground);
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN:
                        call(handlers.onBackground);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                        call(handlers.onForeground);
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        call(handlers.onQuit);
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (view && e.button.button == SDL_BUTTON_LEFT) {
                    gMouseDown = true;
                    view->handleTouchesBegin(0,
                                             toFramePixels(view, e.button.windowID, e.button.x, e.button.y));
                }
                break;
            case SDL_MOUSEMOTION:
                if (view && gMouseDown)
                    view->handleTouchesMove(0,
                                            toFramePixels(view, e.motion.windowID, e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (view && gMouseDown && e.button.button == SDL_BUTTON_LEFT) {
                    gMouseDown = false;
                    view->handleTouchesEnd(0, toFramePixels(view, e.button.windowID, e.button.x, e.button.y));
                }
                break;
            case SDL_KEYDOWN: {
                // Held keys repeat on the desktop but not on the phone: one press per press.
                if (e.key.repeat || !view) break;
                KeyCode code = translateKey(e.key.keysym);
                SDL_Scancode sc = e.key.keysym.scancode;
                if (sc >= 0 && sc < SDL_NUM_SCANCODES) gPressed[sc] = code;
                view->handleKey(code, true);
                break;
            }
            case SDL_KEYUP: {
                if (!view) break;
                SDL_Scancode sc = e.key.keysym.scancode;
                KeyCode code = translateKey(e.key.keysym);
                if (sc >= 0 && sc < SDL_NUM_SCANCODES && gPressed[sc] != KeyCode::KEY_NONE) {
                    code = gPressed[sc];
                    gPressed[sc] = KeyCode::KEY_NONE;
                }
                view->handleKey(code, false);
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace tv
