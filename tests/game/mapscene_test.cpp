// The stage-select screen through real touches and keys: pages and their buttons, icon places, the
// page title, tabs, the cleared / open table, the saved board, blinking, back key and editor key.
#include "MapScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "../fixtures/play/PlayWorld.h"
#include "BoardLayer.h"
#include "GameData.h"
#include "GameScene.h"
#include "GameTestSupport.h"
#include "IntroScene.h"
#include "MapEditor.h"
#include "StageThumbnail.h"
#include "engine/core/Director.h"
#include "engine/core/EventListener.h"
#include "engine/core/Transition.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/services/AdPlugin.h"
#include "engine/testing/Harness.h"

namespace fs = std::filesystem;
using tv::Vec2;

namespace {

// Root of the source tree, set by the build. The font and the stage fixtures are read from here
// whatever directory the tests run in.
const fs::path kRepo = TILVANE_SOURCE_DIR;

using gametest::builtResources;

// The layer sits 120 points up in its scene: a layer point is this screen point.
Vec2 onScreen(const Vec2& layerPoint) {
    // Converts for the harness, which taps in screen points: layer (300, 380) becomes screen (300,
    // 500).
    return layerPoint + Vec2(0, 120);
}

// The centre of the icon in place j of a page, in the layer.
Vec2 iconCentre(int j) {
    // The grid has 8 columns at a pitch of 70 with icons 69 points square, hence the 34.5 to the
    // middle. Place 9 is column 1, row 1: x = 79.5 + 70 + 34.5 = 184, y = 790 - 70 + 34.5 = 754.5.
    // The division j / 8 must stay an integer one, as it picks the row.
    return Vec2(79.5f + 70 * (j % 8) + 34.5f, 790 - 70 * (j / 8) + 34.5f);
}

// Both button centres are the lower left corner plus half of the 112 x 64 picture, so they must
// follow the boxes checked in LayerAndFixedContent if a button moves.
const Vec2 kPrevButton(80 + 56, 35 + 32);
const Vec2 kNextButton(528 + 56, 35 + 32);
// Points inside the four tab headers, in the layer. They lie above the icon grid, whose top edge
// is at 790 + 69 = 859, so a tab tap cannot land on an icon.
const Vec2 kTabCentre[4] = {Vec2(98, 1055), Vec2(268, 1065), Vec2(438, 1065), Vec2(613, 1065)};

// Finds the first direct child of the scene that is a T or derives from it. The result is null for
// a null scene or when no such child exists, which the tests use to tell which screen is showing.
template <typename T>
T* layerOf(tv::Scene* scene) {
    if (!scene) return nullptr;
    for (tv::Node* n : scene->getChildren())
        if (auto* t = dynamic_cast<T*>(n)) return t;
    return nullptr;
}

// The numbered icon's label, or null for a thumbnail.
tv::Label* numberOf(tv::Sprite* icon) {
    for (tv::Node* n : icon->getChildren())
        if (auto* l = dynamic_cast<tv::Label*>(n)) return l;
    return nullptr;
}

// Needs both the thumbnail type and an empty child list: a numbered icon fails because it carries
// its label as a child, and a thumbnail with anything attached would fail too.
bool isThumbnail(tv::Sprite* icon) {
    return dynamic_cast<StageThumbnail*>(icon) && icon->getChildrenCount() == 0;
}

// Runs the real screen inside a headless harness over a temporary resource directory. Each test
// calls openScreen, sends touches or keys through the harness, then reads the screen's fields and
// the game data directly.
class MapSceneTest : public gametest::GameEnv {
protected:
    void SetUp() override {
        // The base set-up has to come first, because the font and stage files below are written
        // into the environment it prepares.
        GameEnv::SetUp();
        built = builtResources();
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against absent pictures.
        ASSERT_FALSE(built.empty()) << "the resources target has not been built";
        gametest::writeFile(resources.file("fonts/lohit.ttf"),
                            gametest::readFile((kRepo / "Resources/fonts/lohit.ttf").string()));
        // 5 x 5: one full page with stages 2 and 3 open; 10 x 10: 81 stages; 15 x 15: none.
        putSelectFixture(0, "page80.dat");
        putSelectFixture(1, "page81.dat");
        putSelectFixture(2, "none.dat");
        // The test's own directory is listed ahead of the built resources, so the font and stage
        // files placed there are looked for first and the pictures come from the build.
        tv::FileUtils::getInstance()->setSearchPaths({resources.path(), built});
    }
    void TearDown() override {
        // The harness goes before the base environment, so that the director and its scenes are
        // destroyed while the data and files they use still exist.
        harness.reset();
        GameEnv::TearDown();
    }

    void putSelectFixture(int type, const std::string& name) {
        putStageFile(type, gametest::readFile((kRepo / "tests/fixtures/select" / name).string()));
    }

    // A new director and game data as at start-up, `setup` applied to the data, then the screen.
    void openScreen(const std::function<void(GameData&)>& setup = {}) {
        harness.reset();
        tv::Harness::Options options;
        options.render = true;
        harness = std::make_unique<tv::Harness>(options);
        gd = fresh();
        gd->soundOn = true;
        gd->playCount = 10;  // no gesture tutorial in the way of the board
        // Runs after the defaults, so a test can override them, and before the scene is created,
        // because the screen takes its starting tab and page from this data.
        if (setup) setup(*gd);
        // Both records are emptied just before the scene is made, so what they hold afterwards
        // comes from this screen alone. Tests rely on it when they compare exact call lists and
        // sound counts.
        tv::AdPlugin::reset();
        tv::AudioEngine::getInstance()->clearPlayRecord();
        harness->director()->runWithScene(MapScene::createScene());
        // One frame puts the scene in place so it can be found as the running one. It also
        // advances the actions by a frame, which CurrentStageBlinks subtracts.
        harness->step(1);
        screen = layerOf<MapScene>(harness->director()->getRunningScene());
        ASSERT_NE(screen, nullptr);
    }

    void tapLayer(const Vec2& p) {
        const Vec2 s = onScreen(p);
        harness->tap(s.x, s.y);
    }
    void tapIcon(int j) { tapLayer(iconCentre(j)); }

    // Counts the touch sounds since openScreen cleared the record. Tests use it as proof that a
    // touch was accepted, since an ignored touch leaves the count alone.
    int touchSounds() const {
        int n = 0;
        for (const auto& r : tv::AudioEngine::getInstance()->getPlayRecord())
            n += r.file == "sound/touch.ogg" ? 1 : 0;
        return n;
    }
    std::string pageLabel() const { return screen->pageLabel ? screen->pageLabel->getString() : "(none)"; }
    // While a slide is under way this is the transition and not the new screen, so tests call
    // settle before looking for the layer that was opened.
    tv::Scene* running() const { return harness->director()->getRunningScene(); }
    // Lets a slide-in finish.
    void settle() { harness->advance(0.5); }

    std::string built;
    // Owns the director and, through it, the scene on show. Resetting it invalidates the screen
    // pointer below.
    std::unique_ptr<tv::Harness> harness;
    // Borrowed pointers, set again by each openScreen; the fixture never deletes them.
    GameData* gd = nullptr;
    MapScene* screen = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Set-up

TEST_F(MapSceneTest, LayerAndFixedContent) {
    openScreen();
    EXPECT_EQ(screen->getPosition(), Vec2(0, 120));
    EXPECT_EQ(screen->getColor(), tv::Color3B(79, 73, 73));
    EXPECT_EQ(screen->getOpacity(), 180);
    // Compares the whole list, so a second banner call while opening would fail as well as a
    // missing one.
    EXPECT_EQ(tv::AdPlugin::getCalls(), std::vector<std::string>{"show home"});
    ASSERT_TRUE(screen->touchListener && screen->touchListener->isEnabled());
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(screen->tabSp[i], nullptr);
        // The tab images are full-screen pictures, 720 x 1280, moved down by 120 to cancel the
        // layer's own offset. All four lie on top of each other and visibility alone selects one.
        EXPECT_EQ(screen->tabSp[i]->getPosition(), Vec2(0, -120));
        EXPECT_EQ(screen->tabSp[i]->getBoundingBox(), tv::Rect(0, -120, 720, 1280));
        EXPECT_EQ(screen->tabSp[i]->isVisible(), i == 0);
    }
    ASSERT_TRUE(screen->prevSp && screen->nextSp && screen->titleLabel && screen->pageLabel);
    EXPECT_EQ(screen->prevSp->getBoundingBox(), tv::Rect(80, 35, 112, 64));
    EXPECT_EQ(screen->nextSp->getBoundingBox(), tv::Rect(528, 35, 112, 64));
    EXPECT_EQ(screen->pageLabel->getPosition(), Vec2(360, 67));
    EXPECT_EQ(screen->pageLabel->getColor(), tv::Color3B(226, 84, 0));
    EXPECT_EQ(screen->titleLabel->getPosition(), Vec2(360, 917));
    EXPECT_EQ(screen->titleLabel->getLocalZOrder(), 20);
    EXPECT_TRUE(screen->titleLabel->isOutlineEnabled());

    // The first touch is logged in the layer's own coordinates.
    harness->tap(300, 500);
    // The tap was at screen y 500, and 500 - 120 gives the logged 380.
    EXPECT_TRUE(logs.contains("[MapScene1] began (300.00, 380.00)"));
}

// A stray tab opens the first one, and a page the tab shown does not have (another tab's, as the
// title leaves it after resuming a board) its last page.
TEST_F(MapSceneTest, RemembersTabAndPageAndBringsAStrayTabToTheFirst) {
    struct Case {
        int lastTab, lastPage;
        int tab, page;
    };
    // Tab 3 is the last valid one, so 4 and -1 test just outside each end. The last case has both
    // values wrong: tab 9 falls back to 0, whose 80 stages fill one page, so page 1 becomes 0.
    const Case cases[] = {{1, 1, 1, 1}, {3, 0, 3, 0}, {4, 0, 0, 0}, {-1, 0, 0, 0}, {9, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("lastTab " + std::to_string(c.lastTab));
        openScreen([&](GameData& g) {
            g.lastTab = c.lastTab;
            g.lastPage = c.lastPage;
        });
        EXPECT_EQ(screen->tab, c.tab);
        EXPECT_EQ(screen->page, c.page);
        EXPECT_EQ(gd->curMap, c.tab);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(screen->tabSp[i]->isVisible(), i == c.tab) << "tab image " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Pages

TEST_F(MapSceneTest, PageLabelButtonsAndIconsByStageCount) {
    struct Case {
        int type;
        int count;
        const char* label;
        bool prev, next;
        size_t icons;
    };
    // The counts sit on the edges of an 80-icon page: none still reads as one page, 80 fill it
    // exactly, and 81 is the first count that needs a second page and shows the next button.
    const Case cases[] = {
        {2, 0, "1 / 1", false, false, 0},
        {0, 80, "1 / 1", false, false, 80},
        {1, 81, "1 / 2", false, true, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stages " + std::to_string(c.count));
        openScreen([&](GameData& g) { g.lastTab = c.type; });
        // Checks that the fixture really has the expected number of stages, since the rest of the
        // case means nothing otherwise.
        ASSERT_EQ(gd->stageCount[c.type], c.count);
        EXPECT_EQ(pageLabel(), c.label);
        EXPECT_EQ(screen->prevSp->isVisible(), c.prev);
        EXPECT_EQ(screen->nextSp->isVisible(), c.next);
        EXPECT_EQ(screen->icons.size(), c.icons);
        EXPECT_EQ(screen->titleLabel->getString(), "-----");
    }
}

TEST_F(MapSceneTest, IconsRunLeftToRightThenDown) {
    openScreen();
    ASSERT_EQ(screen->icons.size(), 80u);
    struct Case {
        int j;
        Vec2 corner;
    };
    // The places are the two ends of the first row, the start of the second and the last of the
    // page. Place 79 is column 7, row 9: x = 79.5 + 490 = 569.5, y = 790 - 630 = 160.
    for (const Case& c :
         {Case{0, {79.5f, 790}}, Case{7, {569.5f, 790}}, Case{8, {79.5f, 720}}, Case{79, {569.5f, 160}}}) {
        SCOPED_TRACE("place " + std::to_string(c.j));
        tv::Sprite* icon = screen->icons[c.j];
        EXPECT_EQ(icon->getTag(), c.j);
        // The name is the tab and the zero-based stage index, while the tag is the place on the
        // page and the printed number is the index plus one.
        EXPECT_EQ(icon->getName(), "0_" + std::to_string(c.j));
        EXPECT_EQ(icon->getLocalZOrder(), 3);
        EXPECT_EQ(icon->getAnchorPoint(), Vec2(0, 0));
        const tv::Rect box = icon->getBoundingBox();
        EXPECT_NEAR(box.origin.x, c.corner.x, 1e-3);
        EXPECT_NEAR(box.origin.y, c.corner.y, 1e-3);
        EXPECT_NEAR(box.size.width, 69, 1e-3);
        EXPECT_NEAR(box.size.height, 69, 1e-3);
        tv::Label* number = numberOf(icon);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->getString(), std::to_string(c.j + 1));
        EXPECT_EQ(number->getLocalZOrder(), 2);
        EXPECT_FLOAT_EQ(number->getScale(), 0.6f);
        const tv::Size frame = icon->getContentSize();
        // Measured in the icon's own unscaled size, because a child's position is given in its
        // parent's space before the parent's scale applies.
        EXPECT_EQ(number->getPosition(), Vec2(frame.width / 2, frame.height / 2 - 8));
    }
}

TEST_F(MapSceneTest, TheGridFrameLeavesTheSameRoomOnEverySide) {
    openScreen();
    ASSERT_EQ(screen->icons.size(), 80u);
    // The limits start far outside the screen so the first icon replaces all four. Over a full
    // page they end as x 79.5 to 638.5 and y 160 to 859.
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (tv::Sprite* icon : screen->icons) {
        const tv::Rect b = icon->getBoundingBox();
        minX = std::min(minX, b.getMinX());
        minY = std::min(minY, b.getMinY());
        maxX = std::max(maxX, b.getMaxX());
        maxY = std::max(maxY, b.getMaxY());
    }
    const tv::Rect grid(minX, minY, maxX - minX, maxY - minY);
    tv::Node* frame = screen->getChildByName("GRID_FRAME");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(playtest::imageOf(frame), "Image/map_outline.png");
    const tv::Rect box = frame->getBoundingBox();
    // The picture's rim is 3 points wide: whatever is left inside it is the same on each side,
    // and no icon lies under the rim.
    const float left = grid.getMinX() - box.getMinX(), right = box.getMaxX() - grid.getMaxX();
    const float bottom = grid.getMinY() - box.getMinY(), top = box.getMaxY() - grid.getMaxY();
    EXPECT_NEAR(left, right, 0.01f);
    EXPECT_NEAR(bottom, top, 0.01f);
    EXPECT_GE(left, 3);
    EXPECT_GE(bottom, 3);
}

TEST_F(MapSceneTest, EachThumbnailHasAFrameOfItsOwnAndNothingElseDoes) {
    // Picks neighbours in a row (0, 1), the pair below them (8, 9), one in the middle and the last
    // place, so frames that touch each other and frames at the grid's corner are both covered.
    const std::vector<int> cleared = {0, 1, 8, 9, 45, 79};
    openScreen([&](GameData& g) {
        for (int i : cleared) g.cleared[0][i] = 1;
        g.cleared[1][80] = 1;  // alone on the second page of 10 x 10
    });
    ASSERT_EQ(screen->icons.size(), 80u);
    // Scans the layer's children anew on each call, so it reports what is attached now and would
    // expose frames left over from an earlier page. The rfind from position 0 is a prefix test.
    auto frames = [&] {
        std::vector<tv::Node*> out;
        for (tv::Node* child : screen->getChildren())
            if (child->getName().rfind("FRAME_", 0) == 0) out.push_back(child);
        return out;
    };
    EXPECT_EQ(frames().size(), cleared.size());
    EXPECT_EQ(screen->thumbFrames.size(), cleared.size());
    for (tv::Sprite* icon : screen->icons) {
        SCOPED_TRACE(icon->getName());
        tv::Node* frame = screen->getChildByName("FRAME_" + icon->getName());
        // The tag can be compared with stage indexes only because this is the first page, where
        // place and index are the same.
        const bool thumb = std::find(cleared.begin(), cleared.end(), icon->getTag()) != cleared.end();
        ASSERT_EQ(isThumbnail(icon), thumb);
        if (!thumb) {
            EXPECT_EQ(frame, nullptr);
            continue;
        }
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(playtest::imageOf(frame), "Image/map_thumb_frame.png");
        EXPECT_GT(frame->getLocalZOrder(), icon->getLocalZOrder());
        // Centred on its picture, over its edge and no further than half the gap to the next.
        const tv::Rect pic = icon->getBoundingBox(), box = frame->getBoundingBox();
        EXPECT_NEAR(box.getMidX(), pic.getMidX(), 0.01f);
        EXPECT_NEAR(box.getMidY(), pic.getMidY(), 0.01f);
        EXPECT_GE(box.size.width, pic.size.width);
        // Icons of 69 at a pitch of 70 leave a gap of 1. A frame 70 wide reaches half a point
        // beyond each edge, so two neighbouring frames meet without overlapping.
        EXPECT_LE(box.size.width, 70.01f);
        EXPECT_LE(box.size.height, 70.01f);
        // The thumbnail itself is as it was made: nothing attached, one 69-point picture.
        EXPECT_EQ(icon->getChildrenCount(), 0u);
        EXPECT_NEAR(pic.size.width, 69, 1e-3);
    }

    // Tabs, page turns and a cleared open stage redraw the frames with the page, none left behind.
    tapLayer(kTabCentre[1]);
    // The only cleared stage of this tab is index 80, which is on its second page, so the first
    // page must show no frame at all.
    EXPECT_EQ(frames().size(), 0u);
    tapLayer(kNextButton);
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(frames()[0]->getName(), "FRAME_1_80");
    tapLayer(kTabCentre[0]);
    EXPECT_EQ(frames().size(), cleared.size());
    tapIcon(3);  // open: cleared at once, the page drawn again
    EXPECT_TRUE(isThumbnail(screen->icons[3]));
    // Six stages were cleared in the set-up, so the seventh frame is the one for stage index 3.
    EXPECT_EQ(frames().size(), cleared.size() + 1);
    EXPECT_NE(screen->getChildByName("FRAME_0_3"), nullptr);
}

TEST_F(MapSceneTest, TheSecondPageOfEightyOneHoldsStageEightyOne) {
    openScreen([](GameData& g) { g.lastTab = 1; });
    tapLayer(kNextButton);
    EXPECT_EQ(touchSounds(), 1);
    EXPECT_EQ(screen->page, 1);
    EXPECT_EQ(pageLabel(), "2 / 2");
    EXPECT_TRUE(screen->prevSp->isVisible());
    EXPECT_FALSE(screen->nextSp->isVisible());
    EXPECT_EQ(gd->lastTab, 1);
    EXPECT_EQ(gd->lastPage, 1);
    ASSERT_EQ(screen->icons.size(), 1u);
    tv::Sprite* icon = screen->icons[0];
    EXPECT_EQ(icon->getName(), "1_80");
    // Places start again from 0 on each page, whereas the name keeps the index over the whole tab,
    // here 80.
    EXPECT_EQ(icon->getTag(), 0);
    EXPECT_EQ(icon->getPosition(), Vec2(79.5f, 790));
    ASSERT_NE(numberOf(icon), nullptr);
    EXPECT_EQ(numberOf(icon)->getString(), "81");

    // The hidden next button takes no touch, and the page cannot be turned past the last.
    tapLayer(kNextButton);
    // Calls the method directly, since a tap cannot reach it through the hidden button. This
    // checks that the method itself stops at the last page; the prevPage call at the end does the
    // same for the first.
    screen->nextPage();
    EXPECT_EQ(screen->page, 1);
    EXPECT_EQ(touchSounds(), 1);

    tapLayer(kPrevButton);
    EXPECT_EQ(screen->page, 0);
    EXPECT_EQ(pageLabel(), "1 / 2");
    EXPECT_EQ(screen->icons.size(), 80u);
    EXPECT_EQ(gd->lastPage, 0);
    screen->prevPage();
    EXPECT_EQ(screen->page, 0);
}

TEST_F(MapSceneTest, PageTitleAfterFortyDoneAndItsScaleByNameLength) {
    // Stages 2 and 3 are open: they count as done without being cleared.
    openScreen([](GameData& g) {
        // Indexes 10 to 47 are 38 cleared stages, and with the two open ones that makes 40.
        // Starting at 10 keeps clear of indexes 2 and 3, which would otherwise be counted once for
        // both reasons.
        for (int i = 10; i < 48; ++i) g.cleared[0][i] = 1;
    });
    EXPECT_EQ(gd->getCountBreakStage(0), 40);
    EXPECT_EQ(screen->titleLabel->getString(), "-----");
    EXPECT_FLOAT_EQ(screen->titleLabel->getScale(), 1.0f);

    // The 41st done stage is the one that reveals the title. Changing the data does not redraw
    // anything, so each step here calls drawStageList before reading the label.
    gd->cleared[0][48] = 1;
    screen->drawStageList(0, 0);
    EXPECT_EQ(screen->titleLabel->getString(), "Garden Friends");
    EXPECT_FLOAT_EQ(screen->titleLabel->getScale(), 0.7f);

    struct Case {
        size_t bytes;
        float scale;
    };
    // Lengths on either side of each step: 9 bytes still gets 0.85, 10 to 19 get 0.7, and 20 gets
    // 0.65. "Garden Friends" above has 14 bytes, which is why it is drawn at 0.7.
    for (const Case& c : {Case{9, 0.85f}, Case{10, 0.7f}, Case{19, 0.7f}, Case{20, 0.65f}}) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes");
        const std::string name(c.bytes, 'N');
        // The title shown is the name of the page's last stage, index 79, so writing that one
        // field is enough to change it.
        std::snprintf(gd->stages[0][79].name, sizeof gd->stages[0][79].name, "%s", name.c_str());
        screen->drawStageList(0, 0);
        EXPECT_EQ(screen->titleLabel->getString(), name);
        EXPECT_FLOAT_EQ(screen->titleLabel->getScale(), c.scale);
    }

    // Back to forty: the dashes keep the scale the name had.
    gd->cleared[0][48] = 0;
    screen->drawStageList(0, 0);
    EXPECT_EQ(screen->titleLabel->getString(), "-----");
    EXPECT_FLOAT_EQ(screen->titleLabel->getScale(), 0.65f);
}

// ---------------------------------------------------------------------------------------------
// Tabs

TEST_F(MapSceneTest, TheCurrentTabDoesNothingAnotherShowsItsFirstPage) {
    openScreen([](GameData& g) {
        g.lastTab = 1;
        g.lastPage = 1;
    });
    ASSERT_EQ(pageLabel(), "2 / 2");

    // Starting on the second page makes the check meaningful: a tap that reloaded the tab would go
    // back to page 0 and show 80 icons.
    tapLayer(kTabCentre[1]);
    EXPECT_EQ(touchSounds(), 0);
    EXPECT_EQ(screen->page, 1);
    EXPECT_EQ(screen->icons.size(), 1u);

    tapLayer(kTabCentre[0]);
    EXPECT_EQ(touchSounds(), 1);
    EXPECT_EQ(screen->tab, 0);
    EXPECT_EQ(screen->page, 0);
    EXPECT_EQ(gd->curMap, 0);
    EXPECT_EQ(pageLabel(), "1 / 1");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(screen->tabSp[i]->isVisible(), i == 0) << "tab image " << i;
    ASSERT_EQ(screen->icons.size(), 80u);
    EXPECT_EQ(screen->icons[0]->getName(), "0_0");
    // Only turning a page or entering a stage is remembered.
    EXPECT_EQ(gd->lastTab, 1);
    EXPECT_EQ(gd->lastPage, 1);

    tapLayer(kTabCentre[2]);
    EXPECT_EQ(pageLabel(), "1 / 1");
    EXPECT_TRUE(screen->icons.empty());
    tapLayer(kTabCentre[3]);
    EXPECT_EQ(screen->tab, 3);
    // Three of the four taps changed the tab; the first, on the tab already shown, was silent.
    EXPECT_EQ(touchSounds(), 3);
}

// ---------------------------------------------------------------------------------------------
// Touching a stage

TEST_F(MapSceneTest, ClearedAndOpenTable) {
    gametest::RecordingServer server;
    // Set before the screen opens so that the clear report goes to the local recording server,
    // where its text can be read.
    tv::AppConfig::set("ranking-url", server.url());
    struct Case {
        const char* what;
        int stage;
        bool cleared;  // before the touch; stages 2 and 3 are the open ones
        bool playScreen;
    };
    const Case cases[] = {
        {"cleared, not open: played again", 10, true, true},
        {"cleared and open: current, nothing more", 2, true, false},
        {"open, not cleared: cleared at once", 3, false, false},
        {"neither: played", 20, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty store. The third one expects the saved flags to begin
        // 0,0,0,1, which a stage 2 still cleared from the case before would spoil.
        relaunchStore();
        std::error_code ec;
        fs::remove(data.file("settings.json"), ec);
        openScreen([&](GameData& g) {
            // Puts the current stage on 30, which none of the cases touches, so both a change of
            // current stage and a leftover blink can be seen.
            g.curStage[0] = 30;
            g.cleared[0][c.stage] = c.cleared ? 1 : 0;
        });
        tapIcon(c.stage);
        EXPECT_EQ(touchSounds(), 1);
        // Stage 3 is left out because clearing it moves the current stage on to 4, which is
        // checked further down.
        if (c.stage != 3) {
            EXPECT_EQ(gd->curStage[0], c.stage);
        }
        EXPECT_EQ(gd->curMap, 0);
        settle();
        if (c.playScreen) {
            EXPECT_NE(layerOf<GameScene>(running()), nullptr);
            EXPECT_EQ(gd->lastTab, 0);
            EXPECT_EQ(gd->lastPage, 0);
            continue;
        }
        ASSERT_EQ(layerOf<MapScene>(running()), screen) << "no other screen opens";
        if (c.stage == 2) {
            // The page is not redrawn: the old current stage still blinks.
            EXPECT_EQ(screen->icons[30]->getNumberOfRunningActions(), 1u);
            EXPECT_EQ(screen->icons[2]->getNumberOfRunningActions(), 0u);
            continue;
        }
        // The open stage is recorded as cleared, reported with no time, and play moves on.
        EXPECT_TRUE(gd->getIsBreak(0, 3));
        EXPECT_EQ(gd->curStage[0], 4);
        EXPECT_FALSE(gd->saveFlag);
        EXPECT_TRUE(isThumbnail(screen->icons[3]));
        EXPECT_EQ(screen->icons[4]->getNumberOfRunningActions(), 1u);
        EXPECT_EQ(screen->icons[30]->getNumberOfRunningActions(), 0u);
        const std::string flags = tv::SettingsStore::getInstance()->getStringForKey("BREAK_INFO_0", "");
        // One flag per stage in index order. Index 2 stays 0 although that stage is open: being
        // open counts as done but is not stored as cleared.
        EXPECT_EQ(flags.substr(0, 8), "0,0,0,1,");
        // The report arrives some time after the tap, so the test keeps pumping until the server
        // has a request or the limit runs out.
        ASSERT_TRUE(gametest::pumpUntil([&] { return !server.requests().empty(); }, 10));
        // The report numbers stages from one, so index 3 is sent as stage=4, and type=0 is the 5 x
        // 5 tab.
        EXPECT_NE(server.requests().back().find("process=update&gubun=04&type=0&stage=4&score=0"),
                  std::string::npos)
            << server.requests().back();
    }
}

TEST_F(MapSceneTest, CurrentStageBlinks) {
    openScreen([](GameData& g) {
        g.curStage[0] = 7;
        g.cleared[0][7] = 1;  // a thumbnail blinks the same way
    });
    for (size_t j = 0; j < screen->icons.size(); ++j)
        EXPECT_EQ(screen->icons[j]->getNumberOfRunningActions(), j == 7 ? 1u : 0u) << "icon " << j;
    tv::Sprite* icon = screen->icons[7];
    ASSERT_TRUE(isThumbnail(icon));
    // Allows 3 steps per channel, because the tint advances frame by frame and need not land
    // exactly on the expected colour.
    auto near = [](const tv::Color3B& a, const tv::Color3B& b) {
        return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
    };
    // Tint to white over a second (it starts white), then to brown over a second, for ever.
    // The screen has already run one frame.
    harness->advance(1.0 - tv::Harness::kFrameSeconds);
    EXPECT_TRUE(near(icon->getColor(), tv::Color3B(255, 255, 255)));
    harness->advance(0.5);
    // Halfway from white to brown: red is (255 + 107) / 2 = 181, green and blue come to 141.5 and
    // 127.5, rounded up here.
    EXPECT_TRUE(near(icon->getColor(), tv::Color3B(181, 142, 128)));
    harness->advance(0.5);
    EXPECT_TRUE(near(icon->getColor(), tv::Color3B(107, 28, 0)));
    harness->advance(1.0);
    EXPECT_TRUE(near(icon->getColor(), tv::Color3B(255, 255, 255)));
    harness->advance(1.0);
    EXPECT_TRUE(near(icon->getColor(), tv::Color3B(107, 28, 0)));
    EXPECT_EQ(screen->icons[6]->getColor(), tv::Color3B(255, 255, 255));
}

TEST_F(MapSceneTest, EnteringTheSavedStageKeepsItsBoardAnyOtherClearsIt) {
    struct Case {
        const char* what;
        int tab;
        int stage;
        bool kept;
    };
    const Case cases[] = {
        {"the saved stage", 0, 5, true},
        {"another stage of the same size", 0, 6, false},
        {"the same number on another size", 1, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        relaunchStore();
        std::error_code ec;
        fs::remove(data.file("settings.json"), ec);
        // A board left unfinished on 5 x 5 stage 6 (index 5), stored as the app stores it.
        openScreen([](GameData& g) {
            g.curMap = 0;
            g.curStage[0] = 5;
            g.savedBoard[0][0] = 1;
            g.savedBoard[1][1] = 2;
            g.lastTime = 42;
            g.hintCount = 2;  // a fresh 5 x 5 board would have 1
            g.saveFlag = true;
            g.boardsOnScreen = 1;  // stored from the board being played
            g.saveData();
            g.boardsOnScreen = 0;
        });
        harness.reset();
        // Only the tab is set here, so the saved flag, time and board must come from the store.
        // The two assertions that follow confirm that they did before the touch is tested.
        openScreen([&](GameData& g) { g.lastTab = c.tab; });
        ASSERT_TRUE(gd->saveFlag);
        ASSERT_EQ(gd->lastTime, 42);
        gd->autoFill = true;

        tapIcon(c.stage);
        // The board is kept only when both size and stage number match. Index 5 on the second tab
        // has the same number as the saved stage, yet the flag and the time are dropped.
        EXPECT_EQ(gd->saveFlag, c.kept);
        EXPECT_EQ(gd->lastTime, c.kept ? 42 : 0);
        EXPECT_EQ(gd->curMap, c.tab);
        EXPECT_EQ(gd->curStage[c.tab], c.stage);
        EXPECT_EQ(gd->lastTab, c.tab);
        // Switched off here, so the play screen's own switch turns it on for the new board.
        EXPECT_TRUE(gd->autoFill);

        settle();
        GameScene* game = layerOf<GameScene>(running());
        ASSERT_NE(game, nullptr);
        ASSERT_NE(game->board, nullptr);
        // Follows the result through to the play screen: the two stored marks are on its board
        // when kept, and both cells are empty otherwise.
        EXPECT_EQ(game->board->cells[0][0], c.kept ? 1 : 0);
        EXPECT_EQ(game->board->cells[1][1], c.kept ? 2 : 0);
        if (c.kept) {
            EXPECT_EQ(game->hintLeft, 2);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Keys

TEST_F(MapSceneTest, BackKeyReturnsToTheTitleAndHidesTheBanner) {
    openScreen();
    // Any key but the handled ones must leave the screen alone; the frame that follows gives a
    // wrong scene change time to show.
    harness->pressKey(tv::KeyCode::KEY_A);
    harness->step(1);
    EXPECT_EQ(layerOf<MapScene>(running()), screen);

    // Drops the "show home" call made on opening, so the first entry afterwards is the one caused
    // by the back key.
    tv::AdPlugin::reset();
    harness->pressKey(tv::KeyCode::KEY_BACK);
    ASSERT_FALSE(tv::AdPlugin::getCalls().empty());
    EXPECT_EQ(tv::AdPlugin::getCalls().front(), "hide home");
    // Stops partway through the slide, while the running scene is still the transition and the
    // incoming title is left of its final place.
    harness->advance(0.15);
    // The title slides in from the left.
    auto* slide = dynamic_cast<tv::TransitionSlideIn*>(running());
    ASSERT_NE(slide, nullptr);
    EXPECT_LT(slide->getInScene()->getPositionX(), 0);
    EXPECT_NE(layerOf<IntroScene>(slide->getInScene()), nullptr);
    settle();
    EXPECT_NE(layerOf<IntroScene>(running()), nullptr);
}

TEST_F(MapSceneTest, TheDesktopKeyAsksForTheEditor) {
    openScreen();
    harness->pressKey(tv::KeyCode::KEY_F12);
    EXPECT_TRUE(logs.contains("gotoEditor!!"));
    // Straight in, without a slide.
    harness->step(1);
    // A single frame is enough to have the editor running, which shows the scene was replaced
    // directly; a slide would still be in progress.
    EXPECT_EQ(dynamic_cast<tv::TransitionSlideIn*>(running()), nullptr);
    EXPECT_NE(layerOf<MapEditor>(running()), nullptr);
}

}  // namespace
