// The title screen: the position line at one second, the bar's elastic slide, the play button's
// touches and where it leads (the stage list or the saved board), and the back key ending the program.
#include "IntroScene.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "BoardLayer.h"
#include "GameData.h"
#include "GameScene.h"
#include "GameTestSupport.h"
#include "MapScene.h"
#include "Navigator.h"
#include "engine/action/Action.h"
#include "engine/core/Director.h"
#include "engine/core/Transition.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/services/AdPlugin.h"
#include "engine/testing/Harness.h"

extern char** environ;

namespace fs = std::filesystem;
using tv::Vec2;

namespace {

const fs::path kRepo = TILVANE_SOURCE_DIR;

using gametest::buildTree;

constexpr float kThird = 1280.f / 3;
const Vec2 kPlayButton(360, kThird);
const Vec2 kBarStart(360, kThird + 137);
const Vec2 kBarEnd(360, kThird + 200);

template <typename T>
T* layerOf(tv::Scene* scene) {
    if (!scene) return nullptr;
    for (tv::Node* n : scene->getChildren())
        if (auto* t = dynamic_cast<T*>(n)) return t;
    return nullptr;
}

tv::Vec2 centreOf(const tv::Rect& r) {
    return {r.getMidX(), r.getMidY()};
}

tv::Label* recordLabel(IntroScene* title) {
    for (tv::Node* n : title->getChildren())
        if (auto* l = dynamic_cast<tv::Label*>(n)) return l;
    return nullptr;
}

class IntroSceneTest : public gametest::GameEnv {
protected:
    void SetUp() override {
        GameEnv::SetUp();
        build = buildTree();
        ASSERT_FALSE(build.empty()) << "the resources target has not been built";
        gametest::writeFile(resources.file("fonts/lohit.ttf"),
                            gametest::readFile((kRepo / "Resources/fonts/lohit.ttf").string()));
        putStageFile(0, gametest::readFile((kRepo / "tests/fixtures/select/page80.dat").string()));
        putStageFile(1, gametest::readFile((kRepo / "tests/fixtures/select/page81.dat").string()));
        tv::FileUtils::getInstance()->setSearchPaths({resources.path(), (build / "Resources").string()});
    }
    void TearDown() override {
        harness.reset();
        GameEnv::TearDown();
    }

    // A new director and game data read as at start-up, `setup` applied, then the title. No
    // frame has run yet.
    void openTitle(const std::function<void(GameData&)>& setup = {}) {
        harness.reset();
        tv::Harness::Options options;
        options.render = true;
        harness = std::make_unique<tv::Harness>(options);
        gd = fresh();
        gd->soundOn = true;
        if (setup) setup(*gd);
        tv::AdPlugin::reset();
        tv::AudioEngine::getInstance()->clearPlayRecord();
        harness->director()->runWithScene(IntroScene::createScene());
        title = layerOf<IntroScene>(running());
        ASSERT_NE(title, nullptr);
    }

    // As the next launch would start: the store read again from its file.
    void relaunch() {
        harness.reset();
        relaunchStore();
    }

    int touchSounds() const {
        int n = 0;
        for (const auto& r : tv::AudioEngine::getInstance()->getPlayRecord())
            n += r.file == "sound/touch.ogg" ? 1 : 0;
        return n;
    }
    tv::Scene* running() const { return harness->director()->getRunningScene(); }

    fs::path build;
    std::unique_ptr<tv::Harness> harness;
    GameData* gd = nullptr;
    IntroScene* title = nullptr;
};

TEST_F(IntroSceneTest, LayoutAndTheBannerHidden) {
    openTitle();
    EXPECT_EQ(title->getColor(), tv::Color3B(0, 0, 0));
    EXPECT_EQ(title->getOpacity(), 255);
    EXPECT_EQ(tv::AdPlugin::getCalls(), std::vector<std::string>{"hide home"});
    ASSERT_NE(title->playBtnSp, nullptr);
    ASSERT_NE(title->recordBarSp, nullptr);
    EXPECT_EQ(title->playBtnSp->getPosition(), kPlayButton);
    EXPECT_EQ(title->playBtnSp->getContentSize(), tv::Size(230, 230));
    EXPECT_EQ(title->recordBarSp->getContentSize(), tv::Size(471, 65));
    EXPECT_EQ(title->recordBarSp->getLocalZOrder(), 1);
}

TEST_F(IntroSceneTest, PositionLineAtOneSecond) {
    // The stored line names the stage by its index; the bar shows the number the board and the
    // stage list give that stage (index + 1), and the stored line stays as it was written.
    struct Case {
        const char* what;
        std::function<void(GameData&)> before;  // run in the previous launch, then saved
        const char* stored;
        const char* line;
    };
    const auto savedAt = [](int type, int index) {
        return [type, index](GameData& g) {
            g.curMap = type;
            g.curStage[type] = index;
            g.saveData();
        };
    };
    const auto storedLine = [](const char* text) {
        return [text](GameData&) {
            tv::SettingsStore::getInstance()->setStringForKey("PLAY_HIGH_STAGE", text);
            tv::SettingsStore::getInstance()->flush();
        };
    };
    const Case cases[] = {
        {"first launch", {}, "(absent)", "No Play"},
        {"saved on 10 x 10 at stage index 23", savedAt(1, 23), "10X10 / 0023", "10X10 / 0024"},
        {"saved on 5 x 5 at its first stage", savedAt(0, 0), "5X5 / 0000", "5X5 / 0001"},
        // After the last of the 81 stages the current stage is one past it: the bar names the
        // last stage, not one that does not exist.
        {"10 x 10 played to its end", savedAt(1, 81), "10X10 / 0081", "10X10 / 0081"},
        {"a line that names no stage", storedLine("20X20 / 12ab"), "20X20 / 12ab", "20X20 / 12ab"},
        {"a size with no tab", storedLine("30X30 / 0002"), "30X30 / 0002", "30X30 / 0002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(data.file("settings.json"), ec);
        relaunch();
        if (c.before) {
            openTitle(c.before);
            relaunch();
        }
        openTitle();
        harness->step(59);
        EXPECT_EQ(recordLabel(title), nullptr) << "nothing on the bar before one second";
        harness->step(1);
        tv::Label* label = recordLabel(title);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), c.line);
        EXPECT_EQ(tv::SettingsStore::getInstance()->getStringForKey("PLAY_HIGH_STAGE", "(absent)"), c.stored);
        EXPECT_EQ(label->getFontSize(), 33);
        EXPECT_EQ(label->getAnchorPoint(), Vec2(1, 0.5f));
        EXPECT_NEAR(label->getPositionX(), 580, 1e-3);
        EXPECT_NEAR(label->getPositionY(), kThird + 192, 1e-3);
        EXPECT_EQ(label->getColor(), tv::Color3B(0, 0, 0));
        EXPECT_EQ(label->getHorizontalAlignment(), tv::TextHAlignment::RIGHT);
        EXPECT_EQ(label->getLocalZOrder(), 2);
        // Its right edge stays inside the bar.
        EXPECT_LE(label->getBoundingBox().getMaxX(), title->recordBarSp->getBoundingBox().getMaxX());
        harness->advance(2);
        EXPECT_EQ(recordLabel(title), label) << "one line, written once";
    }
}

TEST_F(IntroSceneTest, RecordBarSlidesElasticallyIntoPlace) {
    openTitle();
    EXPECT_EQ(title->recordBarSp->getPosition(), kBarStart);
    float highest = kBarStart.y;
    for (int frame = 1; frame <= 90; ++frame) {
        harness->step(1);
        const float t = frame / 90.f;
        const float y = title->recordBarSp->getPositionY();
        highest = std::max(highest, y);
        EXPECT_NEAR(y, kBarStart.y + 63 * tv::EaseElasticOut::ease(t, 0.3f), 0.05) << "frame " << frame;
        EXPECT_EQ(title->recordBarSp->getPositionX(), 360);
    }
    EXPECT_GT(highest, kBarEnd.y + 5) << "it overshoots";
    EXPECT_NEAR(title->recordBarSp->getPositionY(), kBarEnd.y, 1e-3);
    harness->advance(1);
    EXPECT_NEAR(title->recordBarSp->getPositionY(), kBarEnd.y, 1e-3);
}

TEST_F(IntroSceneTest, WhichTouchesPressThePlayButton) {
    struct Case {
        const char* what;
        Vec2 from, to;
        bool pressed;
    };
    const Vec2 elsewhere(100, 1000);
    const Case cases[] = {
        {"a tap on it", kPlayButton, kPlayButton, true},
        {"began elsewhere, ended on it", elsewhere, kPlayButton + Vec2(100, -100), true},
        {"began on it, ended elsewhere", kPlayButton, elsewhere, false},
        {"just outside its corner", kPlayButton + Vec2(116, 116), kPlayButton + Vec2(116, 116), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openTitle();
        harness->step(1);
        harness->down(c.from.x, c.from.y);
        harness->step(1);
        harness->move(c.to.x, c.to.y);
        harness->up(c.to.x, c.to.y);
        EXPECT_EQ(touchSounds(), c.pressed ? 1 : 0);
        if (!c.pressed) {
            harness->advance(1);
            EXPECT_EQ(layerOf<IntroScene>(running()), title);
            EXPECT_EQ(title->playBtnSp->getColor(), tv::Color3B(255, 255, 255));
            continue;
        }
        // It blinks dark, light, dark over 0.3 s, and only then the stage list slides in from the right.
        harness->advance(0.1);
        EXPECT_EQ(title->playBtnSp->getColor(), tv::Color3B(120, 120, 120));
        harness->advance(0.1);
        EXPECT_EQ(title->playBtnSp->getColor(), tv::Color3B(255, 255, 255));
        EXPECT_EQ(layerOf<IntroScene>(running()), title);
        harness->advance(0.1 + tv::Harness::kFrameSeconds);
        harness->advance(0.15);
        auto* slide = dynamic_cast<tv::TransitionSlideIn*>(running());
        ASSERT_NE(slide, nullptr);
        EXPECT_GT(slide->getInScene()->getPositionX(), 0);
        harness->advance(0.5);
        EXPECT_NE(layerOf<MapScene>(running()), nullptr);
    }
}

TEST_F(IntroSceneTest, ASavedBoardOpensStraightOnThePlayScreen) {
    // The last launch left 10 x 10 stage index 23 unfinished, with one hint left.
    openTitle([](GameData& g) {
        g.curMap = 1;
        g.curStage[1] = 23;
        g.lastTab = 0;
        g.playCount = 10;
        g.hintCount = 1;
        g.lastTime = 77;
        g.savedBoard[0][0] = 1;
        g.savedBoard[2][3] = 2;
        g.saveFlag = true;
        g.boardsOnScreen = 1;  // stored from the board being played
        g.saveData();
        g.boardsOnScreen = 0;
    });
    relaunch();
    openTitle();
    ASSERT_TRUE(gd->saveFlag);
    harness->tap(kPlayButton.x, kPlayButton.y);
    harness->advance(1.0);
    GameScene* game = layerOf<GameScene>(running());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(gd->lastTab, 1) << "the stage list will open on the board's tab";
    ASSERT_NE(game->board, nullptr);
    EXPECT_EQ(game->board->stage.id, 23);
    EXPECT_EQ(game->board->stage.width, 10);
    EXPECT_EQ(game->board->cells[0][0], 1);
    EXPECT_EQ(game->board->cells[2][3], 2);
    EXPECT_EQ(game->hintLeft, 1);
    EXPECT_GE(gd->lastTime, 77);
}

// A saved board of a type or stage outside the tables names no board: nothing is resumed, and
// the title's play button writes nothing past the stage table. (Type 5 once landed on the
// cleared flags of type 0, and the next save erased four cleared stages.)
TEST_F(IntroSceneTest, ASavedBoardOfNoStageIsNotResumedAndTouchesNoTable) {
    struct Case {
        int type, stage;
    };
    for (const Case c : {Case{5, 0}, Case{99, 3}, Case{-1, 0}, Case{0, -1}, Case{1, 1500}}) {
        SCOPED_TRACE("SAVED_TYPE " + std::to_string(c.type) + ", SAVED_STAGE " + std::to_string(c.stage));
        putSettings(R"({"SAVE_FLAG": true, "PLAY_CNT": 10, "CUR_MAP": 0, "CUR_STAGE_5": 1, "SAVED_TYPE": )" +
                    std::to_string(c.type) + R"(, "SAVED_STAGE": )" + std::to_string(c.stage) +
                    R"(, "BREAK_INFO_0": "1,1,1,1,0,0", "SAVED_DATA": "1,1,1"})");
        logs.clear();
        openTitle();
        EXPECT_FALSE(gd->saveFlag);
        EXPECT_TRUE(logs.contains("the saved board names no stage")) << logs.all();
        harness->tap(kPlayButton.x, kPlayButton.y);
        harness->advance(1.0);
        EXPECT_NE(layerOf<MapScene>(running()), nullptr);
        gd->saveData();
        relaunch();
        openTitle();
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(gd->getIsBreak(0, i)) << "stage " << i;
        EXPECT_FALSE(gd->getIsBreak(0, 4));
        EXPECT_EQ(gd->curStage[0], 1);
    }
}

// The stage list after a resumed board opens on the board's tab and on a page that tab has,
// whatever page another tab showed last (it showed "2 / 1" of an empty page).
TEST_F(IntroSceneTest, AfterAResumedBoardTheStageListShowsARealPageOfItsTab) {
    std::string cells = "1";
    for (int i = 1; i < 625; ++i) cells += ",0";
    // Type 1 has 81 stages (two pages), type 0 one page of 80; the list last showed page 2 of type 1.
    putSettings(R"({"SAVE_FLAG": true, "PLAY_CNT": 10, "LAST_TAB": 1, "LAST_PAGE": 1, "CUR_MAP": 0,
                    "SAVED_TYPE": 0, "SAVED_STAGE": 7, "SAVED_DATA": ")" +
                cells + R"("})");
    openTitle();
    harness->tap(kPlayButton.x, kPlayButton.y);
    harness->advance(1.0);
    GameScene* game = layerOf<GameScene>(running());
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->board, nullptr);
    EXPECT_EQ(game->board->stage.id, 7);
    game->showMsg(MSG_LEAVE);
    harness->advance(0.8);
    harness->tap(centreOf(msgOkRect).x, centreOf(msgOkRect).y);
    harness->advance(1.5);
    MapScene* list = layerOf<MapScene>(running());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->tab, 0);
    EXPECT_EQ(list->page, 0);
    EXPECT_EQ(list->pageLabel->getString(), "1 / 1");
    EXPECT_EQ(list->icons.size(), 80u);
}

TEST_F(IntroSceneTest, WithoutASavedBoardThePlayButtonOpensTheStageList) {
    openTitle([](GameData& g) {
        g.curMap = 1;
        g.lastTab = 0;
    });
    harness->tap(kPlayButton.x, kPlayButton.y);
    // A second press while it blinks changes nothing.
    harness->advance(0.1);
    harness->tap(kPlayButton.x, kPlayButton.y);
    harness->advance(1.0);
    MapScene* list = layerOf<MapScene>(running());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->tab, 0);
    EXPECT_EQ(gd->lastTab, 0);
    // One stage list was made: it alone asked for the banner.
    const auto& calls = tv::AdPlugin::getCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "show home"), 1);
}

TEST_F(IntroSceneTest, BackKeyEndsTheProgram) {
    openTitle();
    harness->step(1);
    harness->pressKey(tv::KeyCode::KEY_A);
    EXPECT_FALSE(harness->director()->isEndRequested());
    harness->pressKey(tv::KeyCode::KEY_BACK);
    EXPECT_TRUE(harness->director()->isEndRequested());
    EXPECT_TRUE(harness->isEnding());
}

// The desktop program on its title: the back key ends the main loop, the application is
// destroyed (the shutdown save, which always sets the saved-board flag) and it exits with 0.
TEST_F(IntroSceneTest, TheProgramEndsOnTheTitlesBackKeyWithItsShutdownSave) {
    const fs::path program = build / "platform/desktop/tilvane";
    ASSERT_TRUE(fs::exists(program)) << "the desktop program has not been built";
    const std::string script = data.file("back.txt");
    const std::string dataDir = data.file("user");
    // The wait after the key would keep a program that did not end running for a minute.
    gametest::writeFile(script, "wait 0.5\nkey back\nwait 60\n");
    std::vector<std::string> args = {program.string(), "--headless",
                                     "--data-dir",     dataDir,
                                     "--resources",    resources.path(),
                                     "--resources",    (build / "Resources").string(),
                                     "--script",       script};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, data.file("log.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_LT(gametest::secondsSince(start), 30) << "it ended on the key, not at the end of the script";
    ASSERT_TRUE(WIFEXITED(status)) << gametest::readFile(data.file("log.txt"));
    EXPECT_EQ(WEXITSTATUS(status), 0) << gametest::readFile(data.file("log.txt"));
    const std::string log = gametest::readFile(data.file("log.txt"));
    EXPECT_NE(log.find("application destroyed"), std::string::npos) << log;
    const std::string settings = gametest::readFile(dataDir + "/settings.json");
    EXPECT_NE(settings.find("\"SAVE_FLAG\": true"), std::string::npos) << settings;
}

}  // namespace
