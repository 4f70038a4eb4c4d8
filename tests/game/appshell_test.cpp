// AppShell and Admob: the start-up order, background / foreground / shutdown saves, and the ad listener.
#include "AppShell.h"

#include <memory>

#include "Admob.h"
#include "GameTestSupport.h"
#include "engine/base/Json.h"
#include "engine/core/View.h"
#include "engine/scene/Scene.h"

using gametest::GameEnv;
using gametest::readFile;

namespace {

// The listener's own lines and the plug-in calls it makes, in the order they happened.
std::vector<std::string> adTrail(const gametest::LogCapture& logs) {
    std::vector<std::string> out;
    // rfind with position 0 is a prefix test. The plug-in's "event" lines are dropped because they
    // report what it raised, not a call made to it. Reading the log rather than getCalls() keeps
    // the listener's lines and the calls in one order.
    for (const auto& l : logs.lines())
        if (l.rfind("admob ", 0) == 0 ||
            (l.rfind("AdPlugin: ", 0) == 0 && l.rfind("AdPlugin: event", 0) != 0))
            out.push_back(l);
    return out;
}

using Trail = std::vector<std::string>;

// SetUp has reset the plug-in, so the first list holds the constructor's calls and nothing else.
// The unique_ptr lets the test choose the moment of destruction.
TEST_F(GameEnv, AdmobStartsThePluginInOrderAndLeavesOnDestruction) {
    auto admob = std::make_unique<Admob>();
    EXPECT_EQ(tv::AdPlugin::getCalls(), (Trail{"init", "cache home", "cache gameover", "setListener"}));
    admob.reset();
    EXPECT_EQ(tv::AdPlugin::getCalls().back(), "removeListener");
}

TEST_F(GameEnv, AdmobEvents) {
    Admob admob;
    struct Case {
        const char* what;
        std::function<void(Admob&)> raise;
        Trail trail;
    };
    // Each row raises one event directly on the listener and gives the exact trail it must leave,
    // so an extra call or a changed order fails as well as a missing line.
    const Case cases[] = {
        {"received", [](Admob& a) { a.onAdReceived("home"); }, {"admob adViewDidReceiveAd home: "}},
        {"failed logs the error message",
         [](Admob& a) { a.onAdFailed("gameover", "no fill"); },
         {"admob adViewDidFailToReceiveAdWithError no fill: "}},
        {"gameover about to show: both placements asked for again, after the line",
         [](Admob& a) { a.onWillPresentScreen("gameover"); },
         {"admob adViewWillPresentScreen gameover: ", "AdPlugin: cache home", "AdPlugin: cache gameover"}},
        {"home about to show",
         [](Admob& a) { a.onWillPresentScreen("home"); },
         {"admob adViewWillPresentScreen home: "}},
        {"names are case-sensitive",
         [](Admob& a) { a.onWillPresentScreen("Gameover"); },
         {"admob adViewWillPresentScreen Gameover: "}},
        {"dismissed",
         [](Admob& a) { a.onDidDismissScreen("gameover"); },
         {"admob adViewDidDismissScreen gameover: "}},
        {"gameover about to close: cache it and bring the banner back, before the line",
         [](Admob& a) { a.onWillDismissScreen("gameover"); },
         {"AdPlugin: cache gameover", "AdPlugin: show home", "admob adViewWillDismissScreen gameover: "}},
        {"home about to close",
         [](Admob& a) { a.onWillDismissScreen("home"); },
         {"admob adViewWillDismissScreen home: "}},
        {"leaving the app",
         [](Admob& a) { a.onWillLeaveApplication("home"); },
         {"admob adViewWillLeaveApplication home: "}},
        {"reward keeps the interface's empty default",
         [](Admob& a) { a.onReward("gameover", "coins", 5); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One listener serves all the rows; clearing here drops its constructor's calls and the
        // trail of the row before.
        logs.clear();
        c.raise(admob);
        EXPECT_EQ(adTrail(logs), c.trail);
    }
}

// With the plug-in stand-in raising the events: closing the full-screen ad shows the banner again,
// even when the screen had hidden it, and a new full-screen ad is ready for the next time.
TEST_F(GameEnv, FullScreenAdRoundTripWithThePlugin) {
    Admob admob;
    GameData* g = GameData::sharedData();
    // The answers to the two cache calls arrive while frames run, so some frames have to pass
    // before the lines can be expected.
    gametest::pumpFor(0.1);
    EXPECT_TRUE(logs.contains("admob adViewDidReceiveAd home: "));
    EXPECT_TRUE(logs.contains("admob adViewDidReceiveAd gameover: "));
    g->hideAdmob();
    EXPECT_FALSE(tv::AdPlugin::isShowing("home"));
    // The exact list checked below starts here, without the start-up calls and the hiding of the
    // banner.
    tv::AdPlugin::clearCalls();
    g->showFontAd();
    ASSERT_TRUE(
        gametest::pumpUntil([&] { return logs.contains("admob adViewDidDismissScreen gameover: "); }, 5));
    EXPECT_TRUE(tv::AdPlugin::isShowing("home"));
    EXPECT_FALSE(tv::AdPlugin::isShowing("gameover"));
    // "show gameover" is the game's own call. The next two come from the ad being about to show,
    // the last two from it being about to close.
    EXPECT_EQ(tv::AdPlugin::getCalls(),
              (Trail{"show gameover", "cache home", "cache gameover", "cache gameover", "show home"}));

    // No frames are pumped for loading in between: the ad cached during the first round must
    // already be ready, or the failure line would appear.
    logs.clear();
    g->showFontAd();
    ASSERT_TRUE(
        gametest::pumpUntil([&] { return logs.contains("admob adViewDidDismissScreen gameover: "); }, 5));
    EXPECT_FALSE(logs.contains("adViewDidFailToReceiveAdWithError")) << logs.all();
}

// Adds a launched AppShell to the fresh world. The fixture owns the app; a test that deletes it
// must also set the pointer to null.
class Shell : public GameEnv {
protected:
    // The app goes before the base class tears down the settings store and FileUtils, which its
    // save still needs. Deleting null is harmless, so a failed launch or an app already deleted
    // needs no special case.
    void TearDown() override {
        delete app;  // the shutdown save, if the test has not done it
        app = nullptr;
        GameEnv::TearDown();
    }
    // Makes the calls in start-up order, the context attributes before the launch. ASSERT macros
    // cannot be used in a function that returns a value, so a failure gives null and the callers
    // assert on that.
    AppShell* launch() {
        app = dynamic_cast<AppShell*>(tilvaneCreateApplication());
        EXPECT_NE(app, nullptr);
        if (!app) return nullptr;
        app->initGLContextAttrs();
        EXPECT_TRUE(app->applicationDidFinishLaunching());
        return app;
    }
    // Reads the file on disk and not the store's memory, so a value found here has really been
    // written.
    tv::Json settingsFile() {
        tv::Json j;
        EXPECT_TRUE(tv::Json::parse(readFile(data.file("settings.json")), j)) << "settings.json unreadable";
        return j;
    }
    AppShell* app = nullptr;
};

TEST_F(Shell, StartUpOnTheDesktop) {
    // The attributes, the stats flag and the interval are set to wrong values first, so the checks
    // below pass only if start-up itself sets them.
    tv::View::setGLContextAttrs({1, 2, 3, 4, 5, 6});
    tv::Director* d = tv::Director::getInstance();
    d->setDisplayStats(true);
    d->setAnimationInterval(1.0 / 30);
    ASSERT_NE(launch(), nullptr);

    const tv::GLContextAttrs gl = tv::View::getGLContextAttrs();
    EXPECT_EQ(gl.redBits, 8);
    EXPECT_EQ(gl.greenBits, 8);
    EXPECT_EQ(gl.blueBits, 8);
    EXPECT_EQ(gl.alphaBits, 8);
    EXPECT_EQ(gl.depthBits, 24);
    EXPECT_EQ(gl.stencilBits, 8);

    tv::View* view = d->getOpenGLView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getTitle(), "Tilvane");
    EXPECT_EQ(view->getFrameSize().width, 396);
    EXPECT_EQ(view->getFrameSize().height, 704);
    EXPECT_EQ(view->getDesignResolutionSize().width, 720);
    EXPECT_EQ(view->getDesignResolutionSize().height, 1280);
    EXPECT_EQ(view->getResolutionPolicy(), tv::ResolutionPolicy::EXACT_FIT);
    EXPECT_FALSE(d->isDisplayStats());
    EXPECT_DOUBLE_EQ(d->getAnimationInterval(), 1.0 / 60);

    ASSERT_NE(app->getAdListener(), nullptr);
    // The ad listener first; whatever the first screen then does with the banner comes after.
    const Trail& ads = tv::AdPlugin::getCalls();
    // The size is asserted first because taking begin() + 4 from a shorter list would run past its
    // end.
    ASSERT_GE(ads.size(), 4u);
    EXPECT_EQ(Trail(ads.begin(), ads.begin() + 4),
              (Trail{"init", "cache home", "cache gameover", "setListener"}));
    const Trail& analytics = tv::AnalyticsPlugin::getCalls();
    ASSERT_GE(analytics.size(), 2u);
    EXPECT_EQ(Trail(analytics.begin(), analytics.begin() + 2), (Trail{"init", "startSession"}));
    EXPECT_EQ(tv::SocialPlugin::getCalls(), (Trail{"init"}));
    ASSERT_NE(d->getRunningScene(), nullptr);
    EXPECT_TRUE(d->isAnimating());

    // The whole design area is stretched over a frame of another shape.
    const tv::Vec2 corner = view->pixelToDesign(tv::Vec2(396, 0));
    // Pixel y counts down from the top and design y up from the bottom, so the frame's top-right
    // pixel corner (396, 0) is the design corner (720, 1280).
    EXPECT_NEAR(corner.x, 720, 0.5);
    EXPECT_NEAR(corner.y, 1280, 0.5);
}

TEST_F(Shell, StartUpKeepsAViewThePlatformMade) {
    tv::View* phone = tv::View::create("phone");
    phone->setFrameSize(1080, 2340);
    tv::Director::getInstance()->setView(phone);
    ASSERT_NE(launch(), nullptr);
    tv::View* view = tv::Director::getInstance()->getOpenGLView();
    EXPECT_EQ(view, phone);
    EXPECT_EQ(view->getTitle(), "phone");
    EXPECT_EQ(view->getFrameSize().width, 1080);
    EXPECT_EQ(view->getDesignResolutionSize().width, 720);
    EXPECT_EQ(view->getDesignResolutionSize().height, 1280);
    EXPECT_EQ(view->getResolutionPolicy(), tv::ResolutionPolicy::EXACT_FIT);
}

TEST_F(Shell, BackgroundSavesThenStopsAndForegroundResumesTheSameScene) {
    ASSERT_NE(launch(), nullptr);
    tv::Director* d = tv::Director::getInstance();
    gametest::pumpFor(0.05);
    tv::Scene* scene = d->getRunningScene();
    GameData* g = GameData::sharedData();
    // Index 0 of curStage is stored under the key that ends in 5, as the check on CUR_STAGE_5
    // shows.
    g->curStage[0] = 42;
    g->soundOn = true;
    g->saveFlag = true;  // in the middle of a board
    g->savedBoard[0][1] = 1;

    app->applicationDidEnterBackground();
    EXPECT_FALSE(d->isAnimating());
    tv::Json file = settingsFile();
    // Starts at a value that is not expected, so a failed read cannot pass for the saved stage.
    int stage = -1;
    ASSERT_NE(file.find("CUR_STAGE_5"), nullptr);
    EXPECT_TRUE(file.find("CUR_STAGE_5")->getInt(stage));
    EXPECT_EQ(stage, 42);
    EXPECT_TRUE(file.find("SOUND_FX")->asBool());
    ASSERT_NE(file.find("SAVED_DATA"), nullptr);
    // The cells are written row by row, each followed by a comma: [0][0] is 0 and [0][1] is 1,
    // hence "0,1,".
    EXPECT_EQ(file.find("SAVED_DATA")->asString().substr(0, 4), "0,1,");
    EXPECT_EQ(g->savedBoard[0][1], 1) << "the board's cells survive the trip to the background";

    const unsigned frames = d->getTotalFrames();
    // The loop is called by hand, as a platform might still do: the stopped director must not
    // count a frame.
    d->mainLoop(1.0f / 60);
    EXPECT_EQ(d->getTotalFrames(), frames) << "no frames in the background";

    app->applicationWillEnterForeground();
    EXPECT_TRUE(d->isAnimating());
    d->mainLoop(1.0f / 60);
    EXPECT_EQ(d->getTotalFrames(), frames + 1);
    EXPECT_EQ(d->getRunningScene(), scene) << "nothing is rebuilt";
}

// Seen from the one place the save can be watched in flight: its failure line. The write fails
// here on purpose (the data directory became a file), and the frames were still running then.
TEST_F(Shell, BackgroundWritesBeforeTheAnimationStops) {
    ASSERT_NE(launch(), nullptr);
    GameData::sharedData()->curStage[1] = 5;
    std::filesystem::remove_all(data.path());
    gametest::writeFile(data.path(), "not a directory");
    std::vector<bool> animatingDuringWrite;
    // The hook runs while LogCapture holds its mutex, so it must neither write a log line nor read
    // from logs; either would lock the same mutex again.
    logs.setHook([&](const std::string& line) {
        if (line.find("SettingsStore: flushing") != std::string::npos)
            animatingDuringWrite.push_back(tv::Director::getInstance()->isAnimating());
    });
    app->applicationDidEnterBackground();
    // The hook refers to a local vector and must be gone before the test returns, since the save
    // in TearDown may log too.
    logs.setHook({});
    ASSERT_FALSE(animatingDuringWrite.empty()) << logs.all();
    EXPECT_TRUE(animatingDuringWrite.front());
    EXPECT_FALSE(tv::Director::getInstance()->isAnimating());
    // The directory is put back so that the shutdown save in TearDown has somewhere to write.
    std::filesystem::remove(data.path());
    std::filesystem::create_directory(data.path());
}

TEST_F(Shell, DestroyingTheAppLeavesTheBoardFlaggedAndDropsPendingAnswers) {
    ASSERT_NE(launch(), nullptr);
    GameData* g = GameData::sharedData();
    // Set to false so that the true found in the file can only come from the shutdown.
    g->saveFlag = false;
    g->savedBoard[1][1] = 2;
    // A marker value: an answer handled after the app is gone could change it.
    g->worldBrokenCount = 9;
    g->getGlobalStageData(0);  // refused at once; its answer would come in a frame or two
    // Sleeping without pumping frames gives the request time to fail while its answer stays
    // undelivered, so it is still pending when the app is destroyed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    delete app;
    app = nullptr;

    tv::Json file = settingsFile();
    ASSERT_NE(file.find("SAVE_FLAG"), nullptr);
    EXPECT_TRUE(file.find("SAVE_FLAG")->asBool());
    ASSERT_NE(file.find("SAVED_DATA"), nullptr);
    const std::string board = file.find("SAVED_DATA")->asString();
    std::string expected;
    // Cell [1][1] comes after the 25 cells of row 0 and cell [1][0], so 26 zeros precede it. The
    // compared text is 26 * 2 + 2 = 54 characters long.
    for (int i = 0; i < 26; ++i) expected += "0,";
    EXPECT_EQ(board.substr(0, expected.size() + 2), expected + "2,");
    // Frames run again here, so an answer that had not been dropped would get its chance to
    // arrive.
    gametest::pumpFor(0.3);
    EXPECT_FALSE(logs.contains("callback called[")) << logs.all();
    EXPECT_EQ(g->worldBrokenCount, 9);

    // The next launch resumes that board.
    tv::SettingsStore::destroyInstance();
    // The store and GameData are both started anew, so the board can only come from the file. The
    // comma expression resets first and then builds; g belongs to the old GameData and is not used
    // from here on.
    GameData* next = (GameData::resetForTests(), GameData::sharedData());
    EXPECT_TRUE(next->saveFlag);
    EXPECT_EQ(next->savedBoard[1][1], 2);
}

}  // namespace
