// SDL events to engine input: the mouse as touch 0 in window pixels, keys with their case, the
// back key, and window changes as background / foreground / quit. Events are pushed into SDL's
// queue and translated by the backend exactly as in the windowed program.
#include <SDL.h>
#include <gtest/gtest.h>

#include "E2eSupport.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/Director.h"
#include "engine/testing/Harness.h"

namespace {

using e2e::RecordingScene;
using Phase = tv::EventTouch::Phase;
using tv::KeyCode;

class SdlInput : public ::testing::Test {
protected:
    void SetUp() override {
        tv::Harness::Options o;
        o.frame = tv::Size(360, 640);
        o.render = true;
        harness = std::make_unique<tv::Harness>(o);
        ASSERT_NE(harness->backend(), nullptr);
        scene = RecordingScene::create();
        tv::Director::getInstance()->runWithScene(scene);
        handlers.onQuit = [this] { ++quits; };
        handlers.onBackground = [this] { ++backgrounds; };
        handlers.onForeground = [this] { ++foregrounds; };
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { harness.reset(); }

    void mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 state = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = state;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = button;
        }
        SDL_PushEvent(&e);
    }
    void keyEvent(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        SDL_PushEvent(&e);
    }
    void window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        SDL_PushEvent(&e);
    }
    void poll() { harness->backend()->pollEvents(handlers); }

    std::unique_ptr<tv::Harness> harness;
    RecordingScene* scene = nullptr;
    tv::SdlBackend::EventHandlers handlers;
    int quits = 0, backgrounds = 0, foregrounds = 0;
};

TEST_F(SdlInput, TheLeftButtonIsTouchZeroInWindowPixels) {
    mouse(SDL_MOUSEMOTION, 10, 10);  // no button held: no touch
    mouse(SDL_MOUSEBUTTONDOWN, 90, 160, SDL_BUTTON_RIGHT);
    mouse(SDL_MOUSEBUTTONDOWN, 90, 160);
    mouse(SDL_MOUSEMOTION, 180, 320, 0, SDL_BUTTON_LMASK);
    mouse(SDL_MOUSEBUTTONUP, 360, 640);
    mouse(SDL_MOUSEMOTION, 20, 20);  // lifted: nothing more
    poll();
    struct Expect {
        Phase phase;
        float x, y;
    };
    // A 360 x 640 window over the 720 x 1280 design area: twice the pixels, y upwards.
    const Expect want[] = {{Phase::Began, 180, 960}, {Phase::Moved, 360, 640}, {Phase::Ended, 720, 0}};
    ASSERT_EQ(scene->touches.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scene->touches[i].phase, want[i].phase);
        EXPECT_NEAR(scene->touches[i].location.x, want[i].x, 1e-3);
        EXPECT_NEAR(scene->touches[i].location.y, want[i].y, 1e-3);
    }
}

TEST_F(SdlInput, KeysWithTheirCaseAndTheBackKey) {
    struct Case {
        const char* what;
        SDL_Keycode sym;
        Uint16 mod;
        KeyCode code;
    };
    const Case cases[] = {
        {"escape is the back key", SDLK_ESCAPE, KMOD_NONE, KeyCode::KEY_BACK},
        {"the phone's back key", SDLK_AC_BACK, KMOD_NONE, KeyCode::KEY_BACK},
        {"a", SDLK_a, KMOD_NONE, KeyCode::KEY_A},
        {"shift a", SDLK_a, KMOD_LSHIFT, KeyCode::KEY_CAPITAL_A},
        {"caps lock z", SDLK_z, KMOD_CAPS, KeyCode::KEY_CAPITAL_Z},
        {"caps lock and shift", SDLK_q, KMOD_CAPS | KMOD_RSHIFT, KeyCode::KEY_Q},
        {"f2", SDLK_F2, KMOD_NONE, KeyCode::KEY_F2},
        {"f12", SDLK_F12, KMOD_NONE, KeyCode::KEY_F12},
        {"7", SDLK_7, KMOD_LSHIFT, KeyCode::KEY_7},
        {"keypad 0", SDLK_KP_0, KMOD_NONE, KeyCode::KEY_0},
        {"keypad 9", SDLK_KP_9, KMOD_NONE, KeyCode::KEY_9},
        {"backspace", SDLK_BACKSPACE, KMOD_NONE, KeyCode::KEY_BACKSPACE},
        {"space", SDLK_SPACE, KMOD_NONE, KeyCode::KEY_SPACE},
        {"minus", SDLK_MINUS, KMOD_NONE, KeyCode::KEY_MINUS},
        {"anything else", SDLK_SLASH, KMOD_NONE, KeyCode::KEY_OTHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene->keys.clear();
        keyEvent(SDL_KEYDOWN, c.sym, c.mod);
        keyEvent(SDL_KEYDOWN, c.sym, c.mod, 1);  // auto-repeat: not a second press
        keyEvent(SDL_KEYUP, c.sym, KMOD_NONE);   // shift let go first: still the same key
        poll();
        ASSERT_EQ(scene->keys.size(), 2u);
        EXPECT_EQ(scene->keys[0].code, c.code);
        EXPECT_TRUE(scene->keys[0].pressed);
        EXPECT_EQ(scene->keys[1].code, c.code);
        EXPECT_FALSE(scene->keys[1].pressed);
    }
}

TEST_F(SdlInput, WindowChangesAreTheApplicationsMoments) {
    window(SDL_WINDOWEVENT_MINIMIZED);
    window(SDL_WINDOWEVENT_HIDDEN);
    window(SDL_WINDOWEVENT_RESTORED);
    window(SDL_WINDOWEVENT_SHOWN);
    window(SDL_WINDOWEVENT_FOCUS_LOST);  // not a background: the window is still on screen
    poll();
    EXPECT_EQ(backgrounds, 2);
    EXPECT_EQ(foregrounds, 2);
    EXPECT_EQ(quits, 0);
    window(SDL_WINDOWEVENT_CLOSE);
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    poll();
    EXPECT_EQ(quits, 2);
}

}  // namespace
