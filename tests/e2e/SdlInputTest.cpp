// SDL events to engine input: the mouse as touch 0 in window pixels, keys with their case, the
// back key, and window changes as background / foreground / quit. Events are pushed into SDL's
// queue and translated by the backend exactly as in the windowed program.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "E2eSupport.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/Director.h"
#include "engine/testing/Harness.h"

namespace {

using e2e::RecordingScene;
using Phase = tv::EventTouch::Phase;
using tv::KeyCode;

// Two fixtures drive the SDL backend and compare what reaches a recording scene. SdlInput uses the
// backend that comes with the harness, while SdlWindow opens one of its own over the harness's
// view. In both, events wait in SDL's global queue until poll() passes them to pollEvents, which
// calls a handler or adds to the scene's touches and keys. A test therefore queues first, polls,
// and only then reads. SetUp empties the queue so that leftovers from one test cannot reach the
// next.
class SdlInput : public ::testing::Test {
protected:
    // The harness must come first, since the backend and the director's running scene depend on
    // it. The flush comes last so that events queued by the set-up itself are dropped too.
    void SetUp() override {
        tv::Harness::Options o;
        o.frame = tv::Size(360, 640);
        o.render = true;
        harness = std::make_unique<tv::Harness>(o);
        ASSERT_NE(harness->backend(), nullptr);
        scene = RecordingScene::create();
        tv::Director::getInstance()->runWithScene(scene);
        // The handlers only count, and the counters start at zero because gtest builds a new
        // fixture for each test. onToggleFullscreen stays unset here, which decides where F11 and
        // Alt+Enter go.
        handlers.onQuit = [this] { ++quits; };
        handlers.onBackground = [this] { ++backgrounds; };
        handlers.onForeground = [this] { ++foregrounds; };
        handlers.onFocusLost = [this] { ++focusLosses; };
        handlers.onFocusGained = [this] { ++focusGains; };
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // As the first member, harness would otherwise be destroyed last, after the handlers and the
    // scene pointer. Resetting it here takes the engine down while the whole fixture still exists.
    void TearDown() override { harness.reset(); }

    // Motion and button events use different members of the SDL_Event union, so the type decides
    // which one is filled. A motion ignores the button argument, and a press or release ignores
    // state.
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
        // SDL copies the event into its queue, so the local may go out of scope before the poll.
        SDL_PushEvent(&e);
    }
    // The modifiers travel inside the key event itself. SDL's mouse button events have no such
    // field, which is why the button test sets SDL's global modifier state instead.
    void keyEvent(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        SDL_PushEvent(&e);
    }
    // Only the notice is queued; the real window is not minimized, hidden or closed by it.
    void window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        SDL_PushEvent(&e);
    }
    // One call works through what is queued, in order, and the handlers run inside it, so counters
    // and records can be read as soon as it returns.
    void poll() { harness->backend()->pollEvents(handlers); }

    std::unique_ptr<tv::Harness> harness;
    RecordingScene* scene = nullptr;
    // Passed anew on each poll, so a test can add a handler after SetUp and have it take effect at
    // the next poll.
    tv::SdlBackend::EventHandlers handlers;
    int quits = 0, backgrounds = 0, foregrounds = 0, focusLosses = 0, focusGains = 0;
};

// Six events give three touches: the free motions and the right press leave no record. The press
// at (90, 160) becomes x = 90 * 2 = 180 and y = 1280 - 160 * 2 = 960.
TEST_F(SdlInput, TheLeftButtonIsTouchZeroInWindowPixels) {
    mouse(SDL_MOUSEMOTION, 10, 10);  // no button held: no touch
    mouse(SDL_MOUSEBUTTONDOWN, 90, 160, SDL_BUTTON_RIGHT);
    mouse(SDL_MOUSEBUTTONDOWN, 90, 160);
    // A drag is recognised by the button mask in state; the 0 is the unused button argument.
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
    // Fatal, because the loop below indexes touches by the length of want.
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
    // Letter case is shift or caps lock but not both: one of them gives a capital, the two
    // together give KEY_Q again. Digits ignore shift, keypad digits share the codes of the main
    // row, and a key without a code of its own arrives as KEY_OTHER instead of being dropped.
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
        // Three events were queued; the repeat leaves no record, so one press and one release
        // remain.
        ASSERT_EQ(scene->keys.size(), 2u);
        EXPECT_EQ(scene->keys[0].code, c.code);
        EXPECT_TRUE(scene->keys[0].pressed);
        // For "shift a" the release carries no modifier and would translate to KEY_A on its own.
        // Expecting KEY_CAPITAL_A means the code chosen at the press has to be remembered until
        // the release.
        EXPECT_EQ(scene->keys[1].code, c.code);
        EXPECT_FALSE(scene->keys[1].pressed);
    }
}

TEST_F(SdlInput, OtherButtonsReachOnlyListenersThatAskForThem) {
    using tv::PointerButton;
    mouse(SDL_MOUSEBUTTONDOWN, 90, 160, SDL_BUTTON_RIGHT);
    mouse(SDL_MOUSEBUTTONUP, 90, 160, SDL_BUTTON_RIGHT);
    poll();
    EXPECT_TRUE(scene->touches.empty()) << "a right click is no tap on a menu button";

    // The listener keeps this setting for the rest of the test, so the cases below also see the
    // right and middle buttons.
    scene->touchListener->setAllButtons(true);
    struct Step {
        Uint32 type;
        Uint8 button;
        int mod;
    };
    // Lists only what should arrive, so it need not match the steps one to one and is empty for
    // the side buttons.
    struct Expect {
        Phase phase;
        PointerButton button;
        unsigned modifiers;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<Expect> want;
    };
    // In the takeover case the first press gives Began, the left press gives Cancelled and a new
    // Began, the right release gives nothing and the left release gives Ended. There is thus one
    // touch at a time, and it is closed before another starts. In the shift and ctrl case the
    // release step has no modifiers, yet Ended repeats those of the press.
    const Case cases[] = {
        {"right click",
         {{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, KMOD_NONE},
          {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, KMOD_NONE}},
         {{Phase::Began, PointerButton::Secondary, 0}, {Phase::Ended, PointerButton::Secondary, 0}}},
        {"middle click",
         {{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, KMOD_NONE},
          {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, KMOD_NONE}},
         {{Phase::Began, PointerButton::Middle, 0}, {Phase::Ended, PointerButton::Middle, 0}}},
        {"shift and ctrl with the left button",
         {{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, KMOD_LSHIFT | KMOD_RCTRL},
          {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, KMOD_NONE}},
         {{Phase::Began, PointerButton::Primary, tv::kModShift | tv::kModCtrl},
          {Phase::Ended, PointerButton::Primary, tv::kModShift | tv::kModCtrl}}},
        {"the left button takes over from the right one",
         {{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, KMOD_NONE},
          {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, KMOD_NONE},
          {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, KMOD_NONE},
          {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, KMOD_NONE}},
         {{Phase::Began, PointerButton::Secondary, 0},
          {Phase::Cancelled, PointerButton::Secondary, 0},
          {Phase::Began, PointerButton::Primary, 0},
          {Phase::Ended, PointerButton::Primary, 0}}},
        {"a second button while the left is held is ignored",
         {{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, KMOD_NONE},
          {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, KMOD_NONE},
          {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, KMOD_NONE},
          {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, KMOD_NONE}},
         {{Phase::Began, PointerButton::Primary, 0}, {Phase::Ended, PointerButton::Primary, 0}}},
        {"the side buttons are no touch", {{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, KMOD_NONE}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene->touches.clear();
        for (const Step& st : c.steps) {
            // The modifiers are read when the button goes down, as SDL keeps them.
            SDL_SetModState(static_cast<SDL_Keymod>(st.mod));
            mouse(st.type, 90, 160, st.button);
            // Polled after each step because the modifier state is global: with all steps queued
            // first, each press would be translated under the state set by the last step.
            poll();
        }
        // SDL's modifier state outlives the fixture's objects, so it is cleared for the tests that
        // follow.
        SDL_SetModState(KMOD_NONE);
        ASSERT_EQ(scene->touches.size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(scene->touches[i].phase, c.want[i].phase);
            EXPECT_EQ(scene->touches[i].button, c.want[i].button);
            EXPECT_EQ(scene->touches[i].modifiers, c.want[i].modifiers);
            EXPECT_NEAR(scene->touches[i].location.x, 180, 1e-3);
        }
    }
}

TEST_F(SdlInput, MovingKeysAndChordsCarryTheirModifiers) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        KeyCode code;
        unsigned modifiers;
    };
    // Left and right variants of a modifier give the same flag, and the flag comes in addition to
    // the letter's case: ctrl and shift with z report KEY_CAPITAL_Z with both flags. Return and
    // keypad Enter share KEY_ENTER. Alt+Enter is listed because, like F11, it reaches the scene
    // while no fullscreen handler is set.
    const Case cases[] = {
        {SDLK_LEFT, KMOD_NONE, KeyCode::KEY_LEFT_ARROW, 0},
        {SDLK_RIGHT, KMOD_LSHIFT, KeyCode::KEY_RIGHT_ARROW, tv::kModShift},
        {SDLK_UP, KMOD_NONE, KeyCode::KEY_UP_ARROW, 0},
        {SDLK_DOWN, KMOD_RSHIFT, KeyCode::KEY_DOWN_ARROW, tv::kModShift},
        {SDLK_HOME, KMOD_NONE, KeyCode::KEY_HOME, 0},
        {SDLK_END, KMOD_NONE, KeyCode::KEY_END, 0},
        {SDLK_PAGEUP, KMOD_NONE, KeyCode::KEY_PAGE_UP, 0},
        {SDLK_PAGEDOWN, KMOD_NONE, KeyCode::KEY_PAGE_DOWN, 0},
        {SDLK_TAB, KMOD_NONE, KeyCode::KEY_TAB, 0},
        {SDLK_DELETE, KMOD_NONE, KeyCode::KEY_DELETE, 0},
        {SDLK_KP_ENTER, KMOD_NONE, KeyCode::KEY_ENTER, 0},
        {SDLK_z, KMOD_LCTRL, KeyCode::KEY_Z, tv::kModCtrl},
        {SDLK_z, KMOD_RCTRL | KMOD_LSHIFT, KeyCode::KEY_CAPITAL_Z, tv::kModCtrl | tv::kModShift},
        {SDLK_y, KMOD_LCTRL, KeyCode::KEY_Y, tv::kModCtrl},
        {SDLK_F11, KMOD_NONE, KeyCode::KEY_F11, 0},  // no fullscreen handler here: the game hears it
        {SDLK_RETURN, KMOD_LALT, KeyCode::KEY_ENTER, tv::kModAlt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tv::keyCodeName(c.code));
        scene->keys.clear();
        keyEvent(SDL_KEYDOWN, c.sym, c.mod);
        poll();
        ASSERT_EQ(scene->keys.size(), 1u);
        EXPECT_EQ(scene->keys[0].code, c.code);
        EXPECT_EQ(scene->keys[0].modifiers, c.modifiers);
        // Releases the key before the next case, since z is pressed in two cases with different
        // modifiers. The clear at the top of the loop discards this record.
        keyEvent(SDL_KEYUP, c.sym, KMOD_NONE);
        poll();
    }
}

TEST_F(SdlInput, F11AndAltEnterGoToTheFullscreenHandlerOnly) {
    int toggles = 0;
    // The counter lives on this test's stack, so the handler may run only in polls made before the
    // test returns.
    handlers.onToggleFullscreen = [&toggles] { ++toggles; };
    keyEvent(SDL_KEYDOWN, SDLK_F11);
    keyEvent(SDL_KEYUP, SDLK_F11);
    keyEvent(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);
    keyEvent(SDL_KEYUP, SDLK_RETURN, KMOD_LALT);
    keyEvent(SDL_KEYDOWN, SDLK_RETURN);  // Enter alone is the game's
    poll();
    // Each chord toggles once, on its press; its release neither toggles again nor reaches the
    // scene. Of the five events only the plain Enter is left as a key.
    EXPECT_EQ(toggles, 2);
    ASSERT_EQ(scene->keys.size(), 1u);
    EXPECT_EQ(scene->keys[0].code, KeyCode::KEY_ENTER);
    EXPECT_TRUE(scene->keys[0].pressed);
}

// Notices are counted one by one, not as changes of state: minimized and hidden give two
// backgrounds in a row, restored and shown two foregrounds.
TEST_F(SdlInput, WindowChangesAreTheApplicationsMoments) {
    window(SDL_WINDOWEVENT_MINIMIZED);
    window(SDL_WINDOWEVENT_HIDDEN);
    window(SDL_WINDOWEVENT_RESTORED);
    window(SDL_WINDOWEVENT_SHOWN);
    window(SDL_WINDOWEVENT_FOCUS_LOST);  // not a background: the window is still on screen
    window(SDL_WINDOWEVENT_FOCUS_GAINED);
    poll();
    EXPECT_EQ(focusLosses, 1);
    EXPECT_EQ(focusGains, 1);
    EXPECT_EQ(backgrounds, 2);
    EXPECT_EQ(foregrounds, 2);
    EXPECT_EQ(quits, 0);
    window(SDL_WINDOWEVENT_CLOSE);
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    poll();
    // The window's close and SDL's quit each call onQuit, so a handler must cope with being called
    // twice.
    EXPECT_EQ(quits, 2);
}

}  // namespace

namespace {

// A real window under SDL's dummy driver: the frame fitted into it, and the mouse mapped back.
class SdlWindow : public ::testing::Test {
protected:
    void SetUp() override {
        tv::Harness::Options o;
        // The 720 x 1280 design area at 0.55, so a window of this size has no bars.
        o.frame = tv::Size(396, 704);
        harness = std::make_unique<tv::Harness>(o);
        scene = RecordingScene::create();
        tv::Director::getInstance()->runWithScene(scene);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // Each test calls this before poll() or designAt(), which use backend unchecked. It is
    // separate from SetUp because the tests choose different window options.
    void open(bool followRequests = true) {
        tv::SdlBackend::WindowOptions w;
        w.minWidth = 270;
        w.minHeight = 480;
        w.followFrameRequests = followRequests;
        backend = tv::SdlBackend::create(harness->view(), false, w);
        ASSERT_NE(backend, nullptr);
        tv::Director::getInstance()->setRenderer(backend->getRenderer());
    }
    // The backend was created over the harness's view, so it goes first.
    void TearDown() override {
        backend.reset();
        harness.reset();
    }
    // Empty handlers are enough: these tests look at the window, the frame and the scene, not at
    // application events.
    void poll() { backend->pollEvents(tv::SdlBackend::EventHandlers()); }
    // Two steps: the window position loses the offset of the bars, then the frame pixel is scaled
    // and turned upwards. In a 600 x 700 window, (103, 0) is frame pixel (0, 0) and design point
    // (0, 1280).
    tv::Vec2 designAt(float wx, float wy) const {
        return harness->view()->pixelToDesign(backend->windowToFrame(wx, wy));
    }

    std::unique_ptr<tv::Harness> harness;
    std::unique_ptr<tv::SdlBackend> backend;
    RecordingScene* scene = nullptr;
};

TEST_F(SdlWindow, TheDesignAreaIsLetterboxedAtTheLargestScaleAndTheMouseFollowsIt) {
    open();
    struct Case {
        int askW, askH;  // the window size asked for
        int winW, winH;  // what the window became
        int frameW, frameH;
        int left, top;  // where the frame starts in the window
    };
    // The scale is the smaller of width / 720 and height / 1280. For 600 x 700 that is 700 / 1280,
    // so the frame is 393.75, rounded to 394, wide and starts at (600 - 394) / 2 = 103. For 480 x
    // 1000 the frame is 853 high and 73.5 is cut to 73.
    const Case cases[] = {
        {396, 704, 396, 704, 396, 704, 0, 0},     // the game's own shape: no bars
        {600, 700, 600, 700, 394, 700, 103, 0},   // wide: bars left and right
        {480, 1000, 480, 1000, 480, 853, 0, 73},  // tall: bars above and below
        {100, 100, 270, 480, 270, 480, 0, 0},     // below the minimum
        {1024, 600, 1024, 600, 338, 600, 343, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.askW) + " x " + std::to_string(c.askH));
        backend->resizeWindow(c.askW, c.askH);
        poll();
        // The frame size is read only after resize, poll and sync have run in this order.
        backend->syncWithView();
        const tv::SdlBackend::WindowState state = backend->getWindowState();
        EXPECT_EQ(state.width, c.winW);
        EXPECT_EQ(state.height, c.winH);
        EXPECT_EQ(harness->view()->getFrameSize(), tv::Size(c.frameW, c.frameH));
        // The frame's corners and middle, seen from the window, are the design area's.
        const tv::Vec2 topLeft = designAt(static_cast<float>(c.left), static_cast<float>(c.top));
        EXPECT_NEAR(topLeft.x, 0, 0.5);
        EXPECT_NEAR(topLeft.y, 1280, 0.5);
        const tv::Vec2 middle = designAt(c.left + c.frameW / 2.0f, c.top + c.frameH / 2.0f);
        EXPECT_NEAR(middle.x, 360, 1.5);
        EXPECT_NEAR(middle.y, 640, 1.5);
        // A click queued at window coordinates arrives there too.
        scene->touches.clear();
        backend->pushClick(c.left + c.frameW / 4.0f, c.top + c.frameH / 4.0f, tv::PointerButton::Primary);
        poll();
        // One click is a press and a release. A quarter in from the top left is x = 720 / 4 = 180
        // and y = 1280 * 3 / 4 = 960. The tolerance leaves room for half window pixels: at 270
        // wide, half a pixel is about 1.3 design units.
        ASSERT_EQ(scene->touches.size(), 2u);
        EXPECT_NEAR(scene->touches[0].location.x, 180, 2.5);
        EXPECT_NEAR(scene->touches[0].location.y, 960, 2.5);
    }
}

TEST_F(SdlWindow, FullscreenFitsTheScreenAndGivesTheWindowItsSizeBack) {
    open();
    backend->resizeWindow(500, 800);
    poll();
    backend->setFullscreen(true);
    poll();
    backend->syncWithView();
    SDL_Rect screen{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0);
    EXPECT_TRUE(backend->getWindowState().fullscreen);
    const tv::Size frame = harness->view()->getFrameSize();
    // The display's size depends on the machine, so the test asks only that the frame fills one
    // side and keeps its shape.
    EXPECT_TRUE(frame.width == screen.w || frame.height == screen.h) << frame.width << " x " << frame.height;
    EXPECT_NEAR(frame.width / frame.height, 720.0 / 1280.0, 0.01);
    backend->setFullscreen(false);
    poll();
    backend->syncWithView();
    const tv::SdlBackend::WindowState back = backend->getWindowState();
    EXPECT_FALSE(back.fullscreen);
    EXPECT_EQ(back.width, 500);
    EXPECT_EQ(back.height, 800);
    // 800 / 1280 = 0.625 is the smaller scale, and 720 * 0.625 = 450.
    EXPECT_EQ(harness->view()->getFrameSize(), tv::Size(450, 800));
}

TEST_F(SdlWindow, TheGamesFrameRequestResizesTheWindowUnlessTheSizeWasGiven) {
    for (bool follow : {true, false}) {
        SCOPED_TRACE(follow ? "following" : "size given on the command line");
        open(follow);
        // The editor asks for a wider frame and a design area of that shape.
        harness->view()->setFrameSize(700, 800);
        harness->view()->setDesignResolutionSize(700, 800, tv::ResolutionPolicy::SHOW_ALL);
        // This is the first backend call after the view's request. The poll and second sync then
        // let the window's resulting size reach the frame, as after resizeWindow.
        backend->syncWithView();
        poll();
        backend->syncWithView();
        const tv::SdlBackend::WindowState s = backend->getWindowState();
        EXPECT_EQ(s.width, follow ? 700 : 396);
        EXPECT_EQ(s.height, follow ? 800 : 704);
        // Without following, the 396 x 704 window stays and the new design area is fitted into it:
        // 396 / 700 is the smaller scale, and 800 times that is 452.6, rounded to 453.
        EXPECT_EQ(harness->view()->getFrameSize(), follow ? tv::Size(700, 800) : tv::Size(396, 453));
        // The backend goes before the view is put back, so the old window cannot react to that,
        // and the second round opens from the same starting size.
        backend.reset();
        harness->view()->setFrameSize(396, 704);
        harness->view()->setDesignResolutionSize(720, 1280, tv::ResolutionPolicy::EXACT_FIT);
    }
}

}  // namespace
