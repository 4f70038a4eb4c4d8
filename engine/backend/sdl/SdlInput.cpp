// SDL events to engine input: the mouse as touch 0, keys as key codes, window changes as the
// application's background / foreground / quit moments.
#include <SDL.h>

#include <cmath>

#include "engine/backend/sdl/SdlBackendImpl.h"
#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/View.h"

namespace tv {
namespace {

// The key code sent when each key went down, so its release names the same key even if shift
// changed in between; and the keys that went to the platform (F11) instead of the game.
KeyCode gPressed[SDL_NUM_SCANCODES];
// Both tables are indexed by scancode, the physical key, which stays the same between press and
// release whatever the modifiers or the layout do.
bool gTaken[SDL_NUM_SCANCODES];

// Tests run in order and the first match wins. The range cases add an offset to a first key code,
// so they rely on KeyCode listing F1 to F12, the digits and both alphabets without gaps: SDLK_F5
// is 4 past SDLK_F1 and gives KEY_F1 + 4.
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
    // SDL numbers the keypad 1 to 9 and then 0, so the zero does not fit this range and has its
    // own test.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return static_cast<KeyCode>(int(KeyCode::KEY_1) + (sym - SDLK_KP_1));
    if (sym == SDLK_KP_0) return KeyCode::KEY_0;
    if (sym >= SDLK_a && sym <= SDLK_z) {
        // SDL's sym for a letter is the lower-case one whatever the modifiers, so the case is
        // worked out here. Shift and caps lock cancel each other: either one alone picks the
        // KEY_CAPITAL_A row, both together pick KEY_A. With shift alone, c is KEY_CAPITAL_A + 2.
        bool shift = (k.mod & KMOD_SHIFT) != 0;
        bool caps = (k.mod & KMOD_CAPS) != 0;
        int base = (shift != caps) ? int(KeyCode::KEY_CAPITAL_A) : int(KeyCode::KEY_A);
        return static_cast<KeyCode>(base + (sym - SDLK_a));
    }
    switch (sym) {
        case SDLK_TAB:
            return KeyCode::KEY_TAB;
        case SDLK_DELETE:
            return KeyCode::KEY_DELETE;
        case SDLK_HOME:
            return KeyCode::KEY_HOME;
        case SDLK_END:
            return KeyCode::KEY_END;
        case SDLK_PAGEUP:
            return KeyCode::KEY_PAGE_UP;
        case SDLK_PAGEDOWN:
            return KeyCode::KEY_PAGE_DOWN;
        case SDLK_LEFT:
            return KeyCode::KEY_LEFT_ARROW;
        case SDLK_RIGHT:
            return KeyCode::KEY_RIGHT_ARROW;
        case SDLK_UP:
            return KeyCode::KEY_UP_ARROW;
        case SDLK_DOWN:
            return KeyCode::KEY_DOWN_ARROW;
        default:
            // An unmapped key is still a key: pollEvents passes its press and release to the view
            // under this code.
            return KeyCode::KEY_OTHER;
    }
}

// The KMOD masks cover the left and right keys alike. Caps lock and num lock are dropped.
unsigned modifiers(Uint16 mod) {
    unsigned out = 0;
    if (mod & KMOD_SHIFT) out |= kModShift;
    if (mod & KMOD_CTRL) out |= kModCtrl;
    if (mod & KMOD_ALT) out |= kModAlt;
    return out;
}

// False for extra buttons such as the side ones, and then `out` is left unset, so the result must
// be tested before `out` is read.
bool pointerButton(Uint8 sdlButton, PointerButton& out) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            out = PointerButton::Primary;
            return true;
        case SDL_BUTTON_RIGHT:
            out = PointerButton::Secondary;
            return true;
        case SDL_BUTTON_MIDDLE:
            out = PointerButton::Middle;
            return true;
        default:
            return false;
    }
}

Uint8 sdlButton(PointerButton b) {
    return b == PointerButton::Secondary ? SDL_BUTTON_RIGHT
           : b == PointerButton::Middle  ? SDL_BUTTON_MIDDLE
                                         : SDL_BUTTON_LEFT;
}

// Calling an empty std::function throws, so a handler that was not set is skipped here.
void call(const std::function<void()>& f) {
    if (f) f();
}

}  // namespace

// Queues a press and a release that take the same path through pollEvents as a real click, so x
// and y are window coordinates, not frame ones. Nothing reaches the view until the queue is
// polled.
void SdlBackend::pushClick(float x, float y, PointerButton button) {
    SDL_Event e{};
    e.button.windowID = _impl->window ? SDL_GetWindowID(_impl->window) : 0;
    e.button.x = static_cast<Sint32>(std::lround(x));
    e.button.y = static_cast<Sint32>(std::lround(y));
    e.button.button = sdlButton(button);
    e.button.clicks = 1;
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    // SDL_PushEvent copies the event into the queue, so the same struct can be turned into the
    // release.
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

void SdlBackend::pollEvents(const EventHandlers& handlers) {
    Impl& m = *_impl;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Looked up again for each event, because the handling of the one before may have changed
        // the director or its view.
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
                    // Repeats are not filtered: a window that is minimized and then hidden calls
                    // onBackground twice.
                    case SDL_WINDOWEVENT_HIDDEN:
                        call(handlers.onBackground);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                        call(handlers.onForeground);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        call(handlers.onFocusLost);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        call(handlers.onFocusGained);
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        // Keeps the fullscreen size from overwriting the windowed one. SDL's
                        // desktop fullscreen flag contains the SDL_WINDOW_FULLSCREEN bit, so this
                        // one test catches both modes.
                        if (m.window && !m.fullscreen &&
                            !(SDL_GetWindowFlags(m.window) & SDL_WINDOW_FULLSCREEN)) {
                            m.windowedW = e.window.data1;
                            m.windowedH = e.window.data2;
                        }
                        // Refitted now: the clicks queued behind this event land on the new layout.
                        if (m.window) m.fitFrame();
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        call(handlers.onQuit);
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN: {
                PointerButton button;
                if (!view || !pointerButton(e.button.button, button)) break;
                const Vec2 p = windowToFrame(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                // One pointer is one touch. The left button takes over from another button
                // held; any other second button is ignored.
                if (m.mouseButton != 0) {
                    if (e.button.button != SDL_BUTTON_LEFT || m.mouseButton == SDL_BUTTON_LEFT) break;
                    // Both presses use touch id 0, so the old touch is ended before the new one
                    // begins. With right held and left pressed, the view gets a cancel, then a
                    // begin; the later release of right no longer matches mouseButton and is
                    // ignored.
                    view->handleTouchesCancel(0, p);
                }
                m.mouseButton = e.button.button;
                // SDL's mouse events carry no modifier state, so it is asked for at the time the
                // event is handled.
                view->handleTouchesBegin(0, p, button, modifiers(static_cast<Uint16>(SDL_GetModState())));
                break;
            }
            case SDL_MOUSEMOTION:
                // Motion with no button held is not a touch and is dropped.
                if (view && m.mouseButton != 0)
                    view->handleTouchesMove(
                        0, windowToFrame(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                break;
            case SDL_MOUSEBUTTONUP:
                if (view && m.mouseButton != 0 && e.button.button == m.mouseButton) {
                    // Cleared before the view is told, so the pointer already counts as free while
                    // the touch's end is handled.
                    m.mouseButton = 0;
                    view->handleTouchesEnd(
                        0, windowToFrame(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                }
                break;
            case SDL_KEYDOWN: {
                // Held keys repeat on the desktop but not on the phone: one press per press.
                if (e.key.repeat || !view) break;
                KeyCode code = translateKey(e.key.keysym);
                const unsigned mods = modifiers(e.key.keysym.mod);
                SDL_Scancode sc = e.key.keysym.scancode;
                // Guards the table accesses. A key outside the range still reaches the view, but
                // its release is translated afresh.
                const bool inRange = sc >= 0 && sc < SDL_NUM_SCANCODES;
                // Without a toggle handler F11 and alt+enter go to the game like other keys.
                // Keypad enter counts too, as translateKey gives both the same code.
                if (handlers.onToggleFullscreen &&
                    (code == KeyCode::KEY_F11 || (code == KeyCode::KEY_ENTER && (mods & kModAlt)))) {
                    if (inRange) gTaken[sc] = true;
                    handlers.onToggleFullscreen();
                    break;
                }
                // Shift+a is stored as KEY_CAPITAL_A; if shift is let go first, the release alone
                // would translate to KEY_A.
                if (inRange) gPressed[sc] = code;
                view->handleKey(code, true, mods);
                break;
            }
            case SDL_KEYUP: {
                if (!view) break;
                SDL_Scancode sc = e.key.keysym.scancode;
                KeyCode code = translateKey(e.key.keysym);
                if (sc >= 0 && sc < SDL_NUM_SCANCODES) {
                    // The game never saw this press, so it must not see the release. The mark is
                    // used up here and the key's next press starts fresh.
                    if (gTaken[sc]) {
                        gTaken[sc] = false;
                        break;
                    }
                    // KEY_NONE means no press is on record; the code translated from the release
                    // then stands.
                    if (gPressed[sc] != KeyCode::KEY_NONE) {
                        code = gPressed[sc];
                        gPressed[sc] = KeyCode::KEY_NONE;
                    }
                }
                // Only the key code is remembered from the press; the modifiers are those at the
                // release.
                view->handleKey(code, false, modifiers(e.key.keysym.mod));
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace tv
