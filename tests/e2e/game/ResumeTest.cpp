// An unfinished 10x10 board survives: the normal end of the program, the app sent to the background
// and then killed, and leaving it for the stage list; each time it comes back as it was left.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "GameE2e.h"

namespace game {
namespace {

using Cells = int[puzzle::kMaxSide][puzzle::kMaxSide];

// Seconds shown by the play screen's clock, or -1.
int clockSeconds(const Json& tree) {
    for (const std::string& t : labelTexts(tree)) {
        std::smatch m;
        if (std::regex_match(t, m, std::regex("([0-9]+):([0-9]{2})")))
            return std::stoi(m[1]) * 60 + std::stoi(m[2]);
    }
    return -1;
}

void expectBoardIs(const ShownBoard& shown, const Cells& expected, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(shown.found);
    Cells got = {};
    std::memcpy(got, shown.cells, sizeof got);
    EXPECT_EQ(describe(got, 10), describe(expected, 10));
}

TEST(Resume, AnUnfinishedTenByTenBoardAfterQuitAfterBackgroundAndAbortAndFromTheStageList) {
    Player player;
    Json start = seasonedPlayer();
    start.set("CUR_MAP", 1);
    start.set("LAST_TAB", 1);
    player.writeSettings(start);

    const int stageIndex = 4;
    const puzzle::StageData& stage = shipped(1).stages.at(stageIndex);
    std::vector<std::pair<int, int>> solution, blank;  // (column, row)
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            (filledInSolution(stage.grid[r][c]) ? solution : blank).emplace_back(c, r);
    ASSERT_GE(solution.size(), 8u);
    ASSERT_GE(blank.size(), 2u);
    auto at = [](std::pair<int, int> cell) { return cellOnScreen(10, cell.first, cell.second); };

    // Run 1: a new board from the stage list, filling off so only the player's cells change; three
    // fills, two X marks, one hint, then the program ends normally.
    Script one;
    one.titleToStageList().dump("list1.json");
    one.tap(stageIcon(stageIndex)).wait(0.6).dump("fresh.json");
    one.tap(kLeftHand.autoFill).wait(0.3);
    one.taps({at(solution[0]), at(solution[1]), at(solution[2])});
    one.tap(kLeftHand.mark).wait(0.3).taps({at(blank[0]), at(blank[1])});
    one.tap(kLeftHand.hint).wait(1.2).dump("left1.json");
    one.quit();
    player.play(one);

    Json list1 = player.tree("list1.json");
    ASSERT_NE(ofType(list1, "MapScene"), nullptr);
    const Json* tab = withImage(list1, "Image/map_menu_1.png");
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(visible(*tab)) << "the stage list opens on the tab last shown";
    EXPECT_NE(named(list1, "1_79"), nullptr);
    Json fresh = player.tree("fresh.json");
    EXPECT_NE(withText(fresh, "10x"), nullptr);
    EXPECT_NE(withText(fresh, "(5)"), nullptr);
    EXPECT_EQ(findAll(fresh, [](const Json& n) { return image(n) == "Image/hint_count.png"; }).size(), 2u);
    EXPECT_NE(named(fresh, "AUTOFILL"), nullptr);

    Json left1 = player.tree("left1.json");
    EXPECT_EQ(named(left1, "AUTOFILL"), nullptr);
    EXPECT_EQ(findAll(left1, [](const Json& n) { return image(n) == "Image/hint_count.png"; }).size(), 1u);
    ShownBoard board1 = shownBoard(left1, 10);
    ASSERT_TRUE(board1.found);
    EXPECT_EQ(board1.marks(1), 4) << "three fills and the hint's";
    EXPECT_EQ(board1.marks(2), 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(board1.cells[solution[i].second][solution[i].first], 1);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(board1.cells[blank[i].second][blank[i].first], 2);

    Json saved1 = player.settings();
    EXPECT_TRUE(boolOf(saved1, "SAVE_FLAG", false));
    EXPECT_EQ(intOf(saved1, "SAVED_TYPE"), 1);
    EXPECT_EQ(intOf(saved1, "SAVED_STAGE"), stageIndex);
    EXPECT_EQ(intOf(saved1, "CUR_STAGE_10"), stageIndex);
    EXPECT_EQ(intOf(saved1, "HINT_CNT"), 1);
    EXPECT_EQ(stringOf(saved1, "PLAY_HIGH_STAGE"), "10X10 / 0004");
    const int time1 = intOf(saved1, "LAST_TIME");
    EXPECT_GE(time1, 2);
    Cells stored1 = {};
    ASSERT_TRUE(savedBoard(saved1, stored1));
    expectBoardIs(board1, stored1, "the stored board is the board on screen at the end");

    // Run 2: the title goes straight back into the board; two more fills; to the background, and
    // the process is killed there.
    std::vector<std::pair<int, int>> more;
    for (auto cell : solution)
        if (stored1[cell.second][cell.first] == 0 && more.size() < 2) more.push_back(cell);
    Script two;
    two.wait(1.2).dump("title2.json");
    two.tap(kTitlePlay).wait(1.6).dump("resumed2.json");
    two.tap(kLeftHand.autoFill).wait(0.3).taps({at(more[0]), at(more[1])}).dump("left2.json");
    two.background().wait(0.5).abort();
    player.play(two, true);

    // Stored by index, shown by the number the board shows ("(5)").
    EXPECT_NE(withText(player.tree("title2.json"), "10X10 / 0005"), nullptr);
    Json resumed2 = player.tree("resumed2.json");
    ASSERT_NE(ofType(resumed2, "GameScene"), nullptr);
    EXPECT_EQ(ofType(resumed2, "MapScene"), nullptr);
    EXPECT_NE(withText(resumed2, "(5)"), nullptr);
    expectBoardIs(shownBoard(resumed2, 10), stored1, "resumed after quit");
    EXPECT_EQ(findAll(resumed2, [](const Json& n) { return image(n) == "Image/hint_count.png"; }).size(), 1u)
        << "the hints left come back with the board";
    EXPECT_GT(clockSeconds(resumed2), time1) << "the clock goes on from the stored time";

    Cells expected2 = {};
    std::memcpy(expected2, stored1, sizeof expected2);
    for (auto cell : more) expected2[cell.second][cell.first] = 1;
    expectBoardIs(shownBoard(player.tree("left2.json"), 10), expected2, "two more fills");
    Json saved2 = player.settings();
    EXPECT_TRUE(boolOf(saved2, "SAVE_FLAG", false));
    Cells stored2 = {};
    ASSERT_TRUE(savedBoard(saved2, stored2));
    EXPECT_EQ(describe(stored2, 10), describe(expected2, 10)) << "the background save holds the last moves";
    EXPECT_GT(intOf(saved2, "LAST_TIME"), time1);

    // Run 3: back after the kill, the board has both sessions' cells; leave it for the stage list
    // through the leave question, and open it again from there.
    Script three;
    three.wait(0.2).tap(kTitlePlay).wait(1.0).dump("resumed3.json");
    three.tap(kStageListButton).wait(0.8).dump("leave.json");
    three.tap(kMessageOk).wait(1.0).dump("list3.json");
    three.tap(stageIcon(stageIndex)).wait(0.8).dump("fromList.json").shot("fromList.png");
    three.quit();
    player.play(three);

    expectBoardIs(shownBoard(player.tree("resumed3.json"), 10), expected2,
                  "resumed after background and abort");
    Json leave = player.tree("leave.json");
    ASSERT_NE(ofType(leave, "Navigator"), nullptr);
    EXPECT_NE(withImage(leave, "Image/msg_map.png"), nullptr);
    Json list3 = player.tree("list3.json");
    ASSERT_NE(ofType(list3, "MapScene"), nullptr);
    EXPECT_EQ(ofType(list3, "GameScene"), nullptr);
    Json fromList = player.tree("fromList.json");
    EXPECT_NE(withText(fromList, "(5)"), nullptr);
    ShownBoard board3 = shownBoard(fromList, 10);
    expectBoardIs(board3, expected2, "resumed from the stage list");
    // The marks are where the picture shows them: a filled cell is dark, an empty one light.
    e2e::Picture pic = player.picture("fromList.png");
    tv::Color4B filledCell = Player::pixel(pic, at(solution[0]));
    std::pair<int, int> stillEmpty{-1, -1};
    for (auto cell : solution)
        if (expected2[cell.second][cell.first] == 0) stillEmpty = cell;
    ASSERT_GE(stillEmpty.first, 0);
    tv::Color4B emptyCell = Player::pixel(pic, at(stillEmpty));
    EXPECT_LT(filledCell.r + filledCell.g + filledCell.b + 200, emptyCell.r + emptyCell.g + emptyCell.b);

    Json saved3 = player.settings();
    Cells stored3 = {};
    ASSERT_TRUE(savedBoard(saved3, stored3));
    EXPECT_EQ(describe(stored3, 10), describe(expected2, 10));
    EXPECT_EQ(intOf(saved3, "SAVED_STAGE"), stageIndex);
}

// `--data-dir data` names a folder of the current directory; what the first start stores there,
// the second reads back (it used to be written and never found again, so every start began
// from defaults and overwrote the player's progress).
TEST(Resume, ProgressInARelativeDataDirectoryIsReadBack) {
    e2e::TempDir work;
    auto start = [&](const Script& script) {
        e2e::writeFile(work.file("script.txt"), script.text());
        e2e::RunResult r = e2e::runProgram({"--headless", "--data-dir", "data", "--frame", "360x640",
                                            "--ranking-url", "http://127.0.0.1:1/", "--script", "script.txt"},
                                           work.path());
        ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    };
    // The first start opens stage 3 of the 5x5 list and leaves the program on its tutorial.
    start(Script().titleToStageList().tap(stageIcon(2)).wait(0.5).quit());
    Json first;
    ASSERT_TRUE(e2e::parseJson(e2e::readFile(work.file("data/settings.json")), first));
    EXPECT_EQ(intOf(first, "CUR_STAGE_5"), 2);
    EXPECT_EQ(stringOf(first, "PLAY_HIGH_STAGE"), "5X5 / 0002");

    start(Script().wait(1.2).dump("title.json").quit());
    Json title;
    ASSERT_TRUE(e2e::parseJson(e2e::readFile(work.file("title.json")), title));
    EXPECT_NE(withText(title, "5X5 / 0003"), nullptr)  // stage 3, stored by its index 2
        << "the second start did not read the first one's settings";
    Json second;
    ASSERT_TRUE(e2e::parseJson(e2e::readFile(work.file("data/settings.json")), second));
    EXPECT_EQ(intOf(second, "CUR_STAGE_5"), 2);
}

}  // namespace
}  // namespace game
