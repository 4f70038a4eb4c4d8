// The ends of the road: a whole page of 80 cleared (its title, the burst, back to the list), the
// last stage of a type and the all-clear popup, and open stages cleared from the list or passed.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "GameE2e.h"

namespace game {
namespace {

std::set<int> range(int from, int to) {
    std::set<int> out;
    for (int i = from; i < to; ++i) out.insert(i);
    return out;
}

// The stage icons of the page shown, by stage index: true when the icon is the stage's picture
// (a cleared stage), false for a numbered icon.
std::map<int, bool> icons(const Json& tree, int stageType) {
    std::map<int, bool> out;
    const std::regex pattern(std::to_string(stageType) + "_([0-9]+)");
    const auto icon = [](const Json& n) {
        return (type(n) == "Sprite" || type(n) == "StageThumbnail") && z(n) == 3;
    };
    for (const Json* n : findAll(tree, icon)) {
        std::smatch m;
        const std::string nm = name(*n);
        if (!std::regex_match(nm, m, pattern)) continue;
        // A thumbnail is drawn from the stage's cells: no picture file, no sheet frame.
        const bool picture = type(*n) == "StageThumbnail" && frame(*n).empty() && image(*n).empty();
        out[std::stoi(m[1])] = picture;
        if (!picture) {
            EXPECT_EQ(frame(*n), "map_icon.png") << nm;
        }
    }
    return out;
}

int thumbnails(const std::map<int, bool>& shown) {
    int n = 0;
    for (auto& [index, picture] : shown) n += picture ? 1 : 0;
    return n;
}

float titleScale(size_t length) {
    return length <= 9 ? 0.85f : (length <= 19 ? 0.7f : 0.65f);
}

// A thumbnail cell's middle on the screen: cell (column, row) of a 5x5 picture in icon j.
Vec2 thumbnailCell(int j, int column, int row) {
    const Vec2 middle = stageIcon(j);
    const float cell = 69.0f / 5.0f;
    return Vec2(middle.x - 34.5f + cell * (static_cast<float>(column) + 0.5f),
                middle.y + 34.5f - cell * (static_cast<float>(row) + 0.5f));
}
bool dark(const tv::Color4B& c) {
    return c.r + c.g + c.b < 150;
}
bool light(const tv::Color4B& c) {
    return c.r + c.g + c.b > 600;
}

TEST(PageOfEighty, SolvingTheEightiethStageShowsThePageTitleAndNextLeadsToTheList) {
    Player player;
    Json s = seasonedPlayer();
    s.set("BREAK_INFO_0", breakInfo(160, range(0, 79)));
    s.set("CUR_STAGE_5", 79);
    player.writeSettings(s);
    const puzzle::StageData& last = shipped(0).stages.at(79);
    const std::string pageName = last.name;

    Script run;
    run.titleToStageList().dump("list1.json").shot("list1.png");
    run.tap(stageIcon(79)).wait(0.6).dump("board.json");
    run.taps(solvingTaps(last, true)).wait(2.9).dump("success.json");
    run.tap(kSuccessNext).wait(1.0).dump("list2.json").shot("list2.png");
    run.quit();
    player.play(run);

    // 79 of 80 done: more than half, so the page shows its name, scaled for its length.
    Json list1 = player.tree("list1.json");
    const Json* title = withText(list1, pageName);
    ASSERT_NE(title, nullptr) << "page title " << pageName;
    EXPECT_FLOAT_EQ(scale(*title).x, titleScale(pageName.size()));
    std::map<int, bool> before = icons(list1, 0);
    ASSERT_EQ(before.size(), 80u);
    EXPECT_EQ(thumbnails(before), 79);
    EXPECT_FALSE(before[79]);
    // A thumbnail is the stage's picture, the right way round: the top row of stage 1 is 01110.
    e2e::Picture pic = player.picture("list1.png");
    const puzzle::StageData& first = shipped(0).stages.at(0);
    for (int c = 0; c < 5; ++c) {
        tv::Color4B px = Player::pixel(pic, thumbnailCell(0, c, 0));
        EXPECT_TRUE(filledInSolution(first.grid[0][c]) ? dark(px) : light(px)) << "thumbnail cell " << c;
    }

    Json board = player.tree("board.json");
    EXPECT_NE(withText(board, "(80)"), nullptr);
    Json success = player.tree("success.json");
    ASSERT_NE(withImage(success, "Image/popup_success.png"), nullptr);
    // The burst is for a page that was full before this success; this one completes it.
    EXPECT_EQ(particles(success), nullptr);

    // The page is finished: next goes back to the list, every stage of the page a picture now.
    Json list2 = player.tree("list2.json");
    ASSERT_NE(ofType(list2, "MapScene"), nullptr);
    EXPECT_EQ(ofType(list2, "GameScene"), nullptr);
    EXPECT_NE(withText(list2, pageName), nullptr);
    EXPECT_EQ(thumbnails(icons(list2, 0)), 80);
    EXPECT_NE(withText(list2, "1 / 2"), nullptr);
    player.picture("list2.png");

    Json saved = player.settings();
    EXPECT_EQ(stringOf(saved, "BREAK_INFO_0"), breakInfo(160, range(0, 80)));
    EXPECT_EQ(intOf(saved, "CUR_STAGE_5"), 80);
}

TEST(PageOfEighty, AStagePlayedAgainOnAFullPageBurstsAndNextLeadsToTheList) {
    Player player;
    Json s = seasonedPlayer();
    s.set("BREAK_INFO_0", breakInfo(160, range(0, 80)));
    s.set("CUR_STAGE_5", 80);
    player.writeSettings(s);

    Script run;
    run.titleToStageList().dump("list1.json");
    run.tap(stageIcon(5)).wait(0.6).dump("board.json");
    run.taps(solvingTaps(shipped(0).stages.at(5), true)).wait(2.4).dump("success.json").shot("success.png");
    run.tap(kSuccessNext).wait(1.0).dump("list2.json");
    run.quit();
    player.play(run);

    EXPECT_EQ(thumbnails(icons(player.tree("list1.json"), 0)), 80);
    EXPECT_NE(withText(player.tree("board.json"), "(6)"), nullptr)
        << "a cleared stage opens to be played again";
    Json success = player.tree("success.json");
    const Json* popup = ofType(success, "Navigator");
    ASSERT_NE(popup, nullptr);
    const Json* burst = particles(*popup);
    ASSERT_NE(burst, nullptr) << "no burst on a full page";
    EXPECT_NEAR(position(*burst).x, 360, 0.01);
    EXPECT_NEAR(position(*burst).y, 640, 0.01);
    EXPECT_EQ(z(*burst), 100);
    player.picture("success.png");

    Json list2 = player.tree("list2.json");
    ASSERT_NE(ofType(list2, "MapScene"), nullptr);
    EXPECT_EQ(thumbnails(icons(list2, 0)), 80);
    Json saved = player.settings();
    EXPECT_EQ(stringOf(saved, "BREAK_INFO_0"), breakInfo(160, range(0, 80)));
    EXPECT_EQ(intOf(saved, "CUR_STAGE_5"), 6) << "the stage played again became the current one, then passed";
}

TEST(LastStage, NextAfterTheLastStageOfATypeShowsTheAllClearPopupAndAnyTouchLeadsToTheTitle) {
    Player player;
    player.addResources(fixturePath("last-stage"));
    Json s = seasonedPlayer();
    s.set("BREAK_INFO_0", breakInfo(2, {0}));
    s.set("CUR_STAGE_5", 1);
    player.writeSettings(s);
    const StageFile file = readStageFile(fixturePath("last-stage/data/map_5.dat"));
    ASSERT_EQ(file.stages.size(), 2u);
    const puzzle::StageData& last = file.stages[1];

    Script run;
    run.titleToStageList().dump("list.json");
    run.tap(stageIcon(1)).wait(0.6).dump("board.json");
    run.taps(solvingTaps(last, true)).wait(2.9).dump("success.json");
    run.tap(kSuccessNext).wait(1.0).dump("allclear.json").shot("allclear.png");
    run.tap(Vec2(100, 1100)).wait(1.6).dump("title.json");
    // Ended at once: the settings are what the game stored by itself.
    run.abort();
    player.play(run, true);

    Json list = player.tree("list.json");
    EXPECT_NE(withText(list, "1 / 1"), nullptr);
    EXPECT_EQ(icons(list, 0).size(), 2u);
    const Json* nextPage = withImage(list, "Image/map_next.png");
    ASSERT_NE(nextPage, nullptr);
    EXPECT_FALSE(visible(*nextPage));
    EXPECT_NE(withText(player.tree("board.json"), "(2)"), nullptr);
    ASSERT_NE(withImage(player.tree("success.json"), "Image/popup_success.png"), nullptr);

    Json allClear = player.tree("allclear.json");
    EXPECT_EQ(findAll(allClear, [](const Json& n) { return type(n) == "Navigator"; }).size(), 1u);
    EXPECT_NE(withImage(allClear, "Image/popup_clear.png"), nullptr);
    EXPECT_EQ(withImage(allClear, "Image/popup_success.png"), nullptr);
    // Stage 1 was solved before, stage 2 now: the whole size is done.
    EXPECT_NE(withText(allClear, "Every stage of this size is solved."), nullptr);
    // It opens over the board just solved.
    ShownBoard solved = shownBoard(allClear, 5);
    ASSERT_TRUE(solved.found);
    EXPECT_EQ(solved.marks(1), solutionCellCount(last));
    e2e::Picture pic = player.picture("allclear.png");
    // The popup is drawn in the middle, bright over the dimmed screen.
    tv::Color4B middle = Player::pixel(pic, Vec2(360, 560));
    EXPECT_GT(middle.r + middle.g + middle.b, 450);

    Json title = player.tree("title.json");
    ASSERT_NE(ofType(title, "IntroScene"), nullptr);
    EXPECT_EQ(ofType(title, "GameScene"), nullptr);
    EXPECT_NE(withText(title, "5X5 / 0002"), nullptr);

    Json saved = player.settings();
    EXPECT_EQ(stringOf(saved, "BREAK_INFO_0"), breakInfo(2, {0, 1}));
    EXPECT_EQ(intOf(saved, "CUR_STAGE_5"), 2) << "one past the last stage";
    EXPECT_FALSE(boolOf(saved, "SAVE_FLAG", true)) << "the title must not resume a board of a finished type";
}

TEST(OpenStages, AnOpenStageIsClearedFromTheListAndOpenStagesArePassedAfterASolve) {
    Player player;
    player.addResources(fixturePath("open-stages"));
    player.writeSettings(seasonedPlayer());
    const StageFile file = readStageFile(fixturePath("open-stages/data/map_5.dat"));
    ASSERT_EQ(file.stages.size(), 6u);
    ASSERT_EQ(std::vector<uint8_t>(file.open.begin(), file.open.end()),
              (std::vector<uint8_t>{0, 1, 0, 1, 1, 0}));

    Script run;
    run.titleToStageList().dump("list1.json");
    run.tap(stageIcon(3)).wait(0.3).dump("list2.json").shot("list2.png");
    run.tap(stageIcon(3)).wait(0.6).dump("list3.json");
    run.tap(stageIcon(0)).wait(0.6).dump("board.json");
    run.taps(solvingTaps(file.stages[0], true)).wait(2.9).dump("success.json");
    run.tap(kSuccessNext).wait(0.6).dump("next.json");
    run.abort();
    player.play(run, true);

    Json list1 = player.tree("list1.json");
    std::map<int, bool> before = icons(list1, 0);
    EXPECT_EQ(before.size(), 6u);
    EXPECT_EQ(thumbnails(before), 0) << "open stages show their number until they are cleared";
    EXPECT_NE(withText(list1, "-----"), nullptr);

    // One touch on the open stage 4 clears it and the open stage 5 after it, without play.
    Json list2 = player.tree("list2.json");
    ASSERT_NE(ofType(list2, "MapScene"), nullptr);
    EXPECT_EQ(ofType(list2, "GameScene"), nullptr);
    std::map<int, bool> after = icons(list2, 0);
    EXPECT_EQ(after,
              (std::map<int, bool>{{0, false}, {1, false}, {2, false}, {3, true}, {4, true}, {5, false}}));
    e2e::Picture pic = player.picture("list2.png");
    // Stage 4 is a frame (dark border, light middle), stage 5 a dot (light border, dark middle).
    EXPECT_TRUE(dark(Player::pixel(pic, thumbnailCell(3, 0, 0))));
    EXPECT_TRUE(light(Player::pixel(pic, thumbnailCell(3, 2, 2))));
    EXPECT_TRUE(light(Player::pixel(pic, thumbnailCell(4, 0, 0))));
    EXPECT_TRUE(dark(Player::pixel(pic, thumbnailCell(4, 2, 2))));

    // Touching it again (cleared and open) does nothing.
    Json list3 = player.tree("list3.json");
    ASSERT_NE(ofType(list3, "MapScene"), nullptr);
    EXPECT_EQ(ofType(list3, "GameScene"), nullptr);
    EXPECT_EQ(icons(list3, 0), after);

    // Solving stage 1 passes the open stage 2, clears it, and next opens stage 3.
    EXPECT_NE(withText(player.tree("board.json"), "(1)"), nullptr);
    ASSERT_NE(withImage(player.tree("success.json"), "Image/popup_success.png"), nullptr);
    Json next = player.tree("next.json");
    EXPECT_NE(withText(next, "(3)"), nullptr);
    EXPECT_EQ(ofType(next, "Navigator"), nullptr);

    Json saved = player.settings();
    EXPECT_EQ(stringOf(saved, "BREAK_INFO_0"), breakInfo(6, {0, 1, 3, 4}));
    EXPECT_EQ(intOf(saved, "CUR_STAGE_5"), 2);
    EXPECT_TRUE(boolOf(saved, "SAVE_FLAG", false));
    EXPECT_EQ(intOf(saved, "SAVED_STAGE"), 2);
}

}  // namespace
}  // namespace game
