// The headless harness: its virtual clock, input injection in design points and pixels, keys,
// life-cycle moments, screenshots and the clean tear-down every test relies on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "E2eSupport.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/scene/Scene.h"
#include "engine/services/HttpClient.h"
#include "engine/services/HttpRequest.h"
#include "engine/services/HttpResponse.h"
#include "engine/testing/Harness.h"

namespace {

using e2e::RecordingScene;
using Phase = tv::EventTouch::Phase;

// Counts per-frame deltas and seconds-interval callbacks seen by a node.
class ClockProbe : public tv::Node {
public:
    static ClockProbe* create() { return tv::createAndInit<ClockProbe>(); }
    // Sets up two independent views of time: `update` on each frame, and a named callback with an
    // interval of one second.
    bool init() override {
        if (!Node::init()) return false;
        scheduleUpdate();
        schedule([this](float) { ++seconds; }, 1.0f, "tick");
        return true;
    }
    void update(float dt) override {
        ++updates;
        total += dt;
        // Both sides are floats, so the delta is compared with a small tolerance. A step of any
        // other length is counted here, which exposes a clock that reaches the right total through
        // uneven frames.
        if (std::fabs(dt - 1.0f / 60) > 1e-7f) ++oddDeltas;
    }
    int updates = 0, seconds = 0, oddDeltas = 0;
    double total = 0;
};

// Each caller creates its `Harness` first, so the scene is run by the director belonging to that
// harness. The returned probe sits in the running scene, and callers read it while the harness is
// alive.
ClockProbe* runProbe() {
    tv::Scene* s = tv::Scene::create();
    ClockProbe* p = ClockProbe::create();
    s->addChild(p);
    tv::Director::getInstance()->runWithScene(s);
    return p;
}

// Asks for time in pieces of different sizes and expects whole frames each time. A piece of 0.01 s
// is 0.6 of a frame, so a hundred of them give 60 frames only if the fraction is carried from call
// to call; dropping it would give none.
TEST(HarnessClock, WholeFramesOfOneSixtiethFromAnyWayOfAskingForTime) {
    struct Case {
        const char* what;
        double piece;
        int pieces;
        uint64_t frames;
    };
    const Case cases[] = {
        {"one second at once", 1.0, 1, 60},
        {"sixty frames one by one", 1.0 / 60, 60, 60},
        {"two halves", 0.5, 2, 60},
        {"hundredths carry their remainder", 0.01, 100, 60},
        {"a third of a frame three times", 1.0 / 180, 3, 1},
        {"ten minutes", 600, 1, 36000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new harness for each case, so no frame count or carried fraction passes from one case
        // to the next.
        tv::Harness h;
        ClockProbe* probe = runProbe();
        for (int i = 0; i < c.pieces; ++i) h.advance(c.piece);
        // The same number is checked at the harness, at the director and at a node, so a frame
        // lost between any two of them shows up.
        EXPECT_EQ(h.frames(), c.frames);
        EXPECT_EQ(tv::Director::getInstance()->getTotalFrames(), c.frames);
        EXPECT_EQ(probe->updates, static_cast<int>(c.frames));
        EXPECT_EQ(probe->oddDeltas, 0);
    }
}

TEST(HarnessClock, ScheduledSecondsAndStepsAgreeWithTheClock) {
    tv::Harness h;
    ClockProbe* probe = runProbe();
    h.advance(2.5);
    // 2.5 s is 150 frames, and the one-second callback has come due after 60 and 120 of them.
    EXPECT_EQ(probe->seconds, 2);
    h.step(30);  // to 3.0 s
    EXPECT_EQ(probe->seconds, 3);
    EXPECT_NEAR(h.now(), 3.0, 1e-9);
    h.advance(0.99);  // 59.4 frames: 59 run, the rest carried
    EXPECT_EQ(h.frames(), 180u + 59u);
    // The 0.4 of a frame carried from above and the 0.6 asked for here make one whole frame, 239 +
    // 1 = 240.
    h.advance(0.01);
    EXPECT_EQ(h.frames(), 240u);
    EXPECT_EQ(probe->seconds, 4);
    // `total` is a sum of 240 rounded float deltas, hence a wider tolerance than the one used for
    // `now()`.
    EXPECT_NEAR(probe->total, 4.0, 1e-4);

    int calls = 0;
    // The condition is tested before the first frame and again after each one, so it turns true on
    // its 11th call with 10 frames run, well inside the limit of 60. The next call never succeeds
    // and uses up its whole 0.5 s, 30 frames.
    EXPECT_TRUE(h.advanceUntil([&] { return ++calls > 10; }, 1.0));
    EXPECT_FALSE(h.advanceUntil([] { return false; }, 0.5));
    EXPECT_EQ(h.frames(), 240u + 10u + 30u);
}

TEST(HarnessInput, TapsAndDragsArriveInDesignPointsOnTheRightFrames) {
    tv::Harness h;
    auto* scene = RecordingScene::create();
    tv::Director::getInstance()->runWithScene(scene);
    // One frame before any input; it is the 1 in the frame total checked after the drag.
    h.step(1);

    h.tap(100, 200);
    ASSERT_EQ(scene->touches.size(), 2u);
    EXPECT_EQ(scene->touches[0].phase, Phase::Began);
    EXPECT_EQ(scene->touches[1].phase, Phase::Ended);
    EXPECT_EQ(scene->touches[1].location, tv::Vec2(100, 200));
    EXPECT_EQ(scene->touches[0].frame, scene->touches[1].frame);  // a tap spans no frame

    scene->touches.clear();
    // The drag's frames are checked relative to this count, which keeps the expectation
    // independent of what ran before.
    unsigned int start = tv::Director::getInstance()->getTotalFrames();
    h.drag(0, 0, 100, 50, 4);
    // Four steps give one Began, four Moved and one Ended.
    ASSERT_EQ(scene->touches.size(), 6u);
    EXPECT_EQ(scene->touches[0].phase, Phase::Began);
    EXPECT_EQ(scene->touches[0].location, tv::Vec2(0, 0));
    // Each step covers a quarter of the way from (0, 0) to (100, 50), that is (25, 12.5), and the
    // last one lands exactly on the end point.
    const tv::Vec2 expected[] = {{25, 12.5f}, {50, 25}, {75, 37.5f}, {100, 50}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scene->touches[1 + i].phase, Phase::Moved);
        EXPECT_EQ(scene->touches[1 + i].location, expected[i]);
        EXPECT_EQ(scene->touches[1 + i].frame, start + 1 + i);  // one frame before each move
    }
    EXPECT_EQ(scene->touches[5].phase, Phase::Ended);
    EXPECT_EQ(scene->touches[5].location, tv::Vec2(100, 50));
    EXPECT_EQ(h.frames(), 1u + 4u);

    scene->touches.clear();
    h.down(10, 10);
    h.move(20, 30);
    h.up(40, 50);
    ASSERT_EQ(scene->touches.size(), 3u);
    // The release reports its own position, not the (20, 30) of the move before it.
    EXPECT_EQ(scene->touches[2].location, tv::Vec2(40, 50));
}

// Window pixels count y from the top and design points from the bottom, in a design area of 720 x
// 1280. In the 360 x 640 frame, pixel (180, 160) doubles to (360, 320) and flips to (360, 960). In
// the square frame the scale is 720 / 1280 = 0.5625, so the picture is 405 wide with a margin of
// 157.5 on each side, and its edges lie at x = 157.5 and 562.5.
TEST(HarnessInput, WindowPixelsAreConvertedByTheView) {
    struct Case {
        const char* what;
        tv::Size frame;
        tv::ResolutionPolicy policy;
        tv::Vec2 pixel;
        tv::Vec2 design;
    };
    const Case cases[] = {
        {"exact fit, half size: y flips",
         {360, 640},
         tv::ResolutionPolicy::EXACT_FIT,
         {180, 160},
         {360, 960}},
        {"exact fit, uneven stretch", {720, 640}, tv::ResolutionPolicy::EXACT_FIT, {720, 640}, {720, 0}},
        {"show all, square frame: letterbox at the left",
         {720, 720},
         tv::ResolutionPolicy::SHOW_ALL,
         {157.5f, 720},
         {0, 0}},
        {"show all, square frame: top right",
         {720, 720},
         tv::ResolutionPolicy::SHOW_ALL,
         {562.5f, 0},
         {720, 1280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tv::Harness::Options o;
        o.frame = c.frame;
        o.policy = c.policy;
        // The frame size and policy are passed in through the options, so each case needs a
        // harness of its own.
        tv::Harness h(o);
        auto* scene = RecordingScene::create();
        tv::Director::getInstance()->runWithScene(scene);
        h.pixelTap(c.pixel.x, c.pixel.y);
        // Began and Ended both arrive although no frame has been stepped.
        ASSERT_EQ(scene->touches.size(), 2u);
        EXPECT_NEAR(scene->touches[1].location.x, c.design.x, 1e-3);
        EXPECT_NEAR(scene->touches[1].location.y, c.design.y, 1e-3);
    }
}

TEST(HarnessInput, KeysAndTypedText) {
    tv::Harness h;
    auto* scene = RecordingScene::create();
    tv::Director::getInstance()->runWithScene(scene);
    h.pressKey(tv::KeyCode::KEY_BACK);
    // One key press is recorded as two entries, pressed and then released.
    ASSERT_EQ(scene->keys.size(), 2u);
    EXPECT_EQ(scene->keys[0].code, tv::KeyCode::KEY_BACK);
    EXPECT_TRUE(scene->keys[0].pressed);
    EXPECT_FALSE(scene->keys[1].pressed);

    scene->keys.clear();
    EXPECT_TRUE(h.typeText("aZ9 -"));
    // The case of a letter selects the key code: `a` gives `KEY_A` but `Z` gives `KEY_CAPITAL_Z`.
    // Five characters make ten records, with the press of character i at 2 * i and its release
    // right after it.
    const tv::KeyCode typed[] = {tv::KeyCode::KEY_A, tv::KeyCode::KEY_CAPITAL_Z, tv::KeyCode::KEY_9,
                                 tv::KeyCode::KEY_SPACE, tv::KeyCode::KEY_MINUS};
    ASSERT_EQ(scene->keys.size(), 10u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(scene->keys[2 * i].code, typed[i]);
        EXPECT_TRUE(scene->keys[2 * i].pressed);
        EXPECT_EQ(scene->keys[2 * i + 1].code, typed[i]);
        EXPECT_FALSE(scene->keys[2 * i + 1].pressed);
    }
    scene->keys.clear();
    EXPECT_FALSE(h.typeText("ab!"));  // nothing is sent when one character has no key
    EXPECT_TRUE(scene->keys.empty());
}

// Counts the life-cycle calls and passes each on to the director. With an application present the
// stopping and starting is done here, so without these director calls the animation would not
// follow the background state.
class CountingApp : public tv::Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {
        ++backgrounds;
        tv::Director::getInstance()->stopAnimation();
    }
    void applicationWillEnterForeground() override {
        ++foregrounds;
        tv::Director::getInstance()->startAnimation();
    }
    int backgrounds = 0, foregrounds = 0;
};

TEST(HarnessLifeCycle, BackgroundAndForegroundGoThroughTheApplicationOncePerChange) {
    tv::Harness h;
    // The app is not handed to the harness; the counters show that the harness finds it by itself.
    // Being declared later, it is also destroyed before the harness.
    CountingApp app;
    ClockProbe* probe = runProbe();
    h.background();
    // The repeated call checks that only a change of state is reported, not each request.
    h.background();
    EXPECT_EQ(app.backgrounds, 1);
    h.advance(1);  // time passes, the game does not move
    EXPECT_EQ(probe->updates, 0);
    h.foreground();
    h.foreground();
    EXPECT_EQ(app.foregrounds, 1);
    h.advance(1);
    // Exactly the second after the return is played; the one spent in the background is not made
    // up for.
    EXPECT_EQ(probe->updates, 60);
}

TEST(HarnessLifeCycle, WithoutAnApplicationTheDirectorStopsAndStarts) {
    // A precondition: with an application left over from another test, the calls below would go
    // through it and this test would not cover the director's own path.
    ASSERT_EQ(tv::Application::getInstance(), nullptr);
    tv::Harness h;
    ClockProbe* probe = runProbe();
    h.background();
    EXPECT_FALSE(tv::Director::getInstance()->isAnimating());
    h.step(5);
    EXPECT_EQ(probe->updates, 0);
    h.foreground();
    h.step(5);
    EXPECT_EQ(probe->updates, 5);
}

// Keeps a count of living instances, raised in the constructor and lowered in the destructor, so a
// test can see whether a scene was really destroyed.
class CountedScene : public tv::Scene {
public:
    static int alive;
    CountedScene() { ++alive; }
    ~CountedScene() override { --alive; }
};
int CountedScene::alive = 0;

// The inner block ends the harness's life before the checks that follow it, which look at what its
// destructor left behind.
TEST(HarnessLifeCycle, TearDownLeavesNoDirectorAndNoScene) {
    {
        tv::Harness h;
        // Built by hand with `new`, `init` and `autorelease`. The test gives up its own reference,
        // so a scene that survives the block was kept by something else.
        auto* s = new CountedScene();
        s->init();
        s->autorelease();
        tv::Director::getInstance()->runWithScene(s);
        h.step(2);
        EXPECT_EQ(CountedScene::alive, 1);
        EXPECT_TRUE(tv::Director::getInstance()->isEndRequested() == false);
        tv::Director::getInstance()->end();
        // Ending is a state that can be read while the harness still exists; the director goes
        // away later, with the block.
        EXPECT_TRUE(h.isEnding());
    }
    EXPECT_EQ(tv::Director::peekInstance(), nullptr);
    EXPECT_EQ(CountedScene::alive, 0);
    // A second harness in the same process must start from zero, without the end request or the
    // two frames of the first.
    tv::Harness fresh;
    EXPECT_FALSE(fresh.isEnding());
    EXPECT_EQ(fresh.frames(), 0u);
}

// A local port with nothing listening: connections to it fail at once.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the system to pick a free one;
    // `getsockname` then reads back which one it was. The socket is bound but `listen` is not
    // called on it.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The answer when any of the socket calls fails.
    int port = 1;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

// Sends one request in a harness that is destroyed at once and another in a second harness. The
// two counters show which answers arrived: the second must come through and the first must not
// turn up in the later harness.
TEST(HarnessLifeCycle, AnswersStillOnTheirWayDieWithTheHarness) {
    const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    // Declared before both harnesses because the callbacks hold references to these counters and
    // may run for as long as a harness lives.
    int stale = 0, fresh = 0;
    auto send = [&url](int& counter) {
        auto* r = new tv::HttpRequest();
        r->setUrl(url);
        // Counts any answer without looking at its result, so a refused connection counts as well.
        r->setResponseCallback([&counter](tv::HttpClient*, tv::HttpResponse*) { ++counter; });
        tv::HttpClient::getInstance()->send(r);
        // Drops the reference that came with `new`, once the request has been handed to the
        // client.
        r->release();
    };
    {
        tv::Harness h;
        send(stale);  // torn down before any frame could deliver it
    }
    tv::Harness h;
    send(fresh);
    // The network runs on real time, the harness on virtual time: give the worker a moment.
    for (int i = 0; i < 5000 && fresh == 0; ++i) {
        h.step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(fresh, 1);
    // Checked last, so a late answer to the first request had the whole loop in which to appear.
    EXPECT_EQ(stale, 0);
}

TEST(HarnessLook, FindByNameAndDumpToString) {
    tv::Harness h;
    tv::Scene* s = tv::Scene::create();
    tv::Node* a = tv::Node::create();
    tv::Node* b = tv::Node::create();
    b->setName("needle");
    a->addChild(b);
    s->addChild(a);
    tv::Director::getInstance()->runWithScene(s);
    // The node sits two levels below the scene, so the search has to go deeper than direct
    // children.
    EXPECT_EQ(h.find("needle"), b);
    EXPECT_EQ(h.find("nothing"), nullptr);
    tv::Json j;
    ASSERT_TRUE(e2e::parseJson(h.dumpToString(), j));
    EXPECT_EQ(j.find("type")->asString(), "Scene");
}

TEST(HarnessLook, ShotDrawsTheCurrentStateAtTheFrameSize) {
    e2e::TempDir dir;
    tv::Harness::Options o;
    o.frame = tv::Size(180, 320);
    // Rendering has to be asked for; the default options used in the test after this one give a
    // harness that can't draw.
    o.render = true;
    tv::Harness h(o);
    ASSERT_TRUE(h.canDraw());
    tv::Scene* s = tv::Scene::create();
    tv::LayerColor* bg = tv::LayerColor::create(tv::Color4B(200, 10, 10, 255));
    s->addChild(bg);
    tv::Director::getInstance()->runWithScene(s);
    h.step(1);
    // Changed after the last frame: the shot must show it without time passing.
    bg->setColor(tv::Color3B(10, 200, 10));
    uint64_t before = h.frames();
    ASSERT_TRUE(h.shot(dir.file("a.png")));
    EXPECT_EQ(h.frames(), before);
    e2e::Picture pic;
    ASSERT_TRUE(e2e::readPng(dir.file("a.png"), pic));
    EXPECT_EQ(pic.width, 180);
    EXPECT_EQ(pic.height, 320);
    // Samples the centre of the 180 x 320 picture. The new colour has red 10 and green 200 where
    // the old one had 200 and 10, so a picture of the earlier state can't pass within the
    // tolerance of 2.
    tv::Color4B c = pic.at(90, 160);
    EXPECT_NEAR(c.r, 10, 2);
    EXPECT_NEAR(c.g, 200, 2);

    // The missing directories are not created; the shot reports failure instead.
    EXPECT_FALSE(h.shot(dir.file("no/such/dir/b.png")));
}

TEST(HarnessLook, WithoutARendererAShotFailsAndWritesNothing) {
    e2e::TempDir dir;
    tv::Harness h;
    tv::Director::getInstance()->runWithScene(tv::Scene::create());
    EXPECT_FALSE(h.canDraw());
    EXPECT_FALSE(h.shot(dir.file("c.png")));
    // A failed shot must not leave even an empty file behind.
    EXPECT_FALSE(e2e::fileExists(dir.file("c.png")));
}

}  // namespace
