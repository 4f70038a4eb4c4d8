// A first launch as a new player lives it: the title, the stage list, the tutorial, the first 5x5
// stage solved by touch, the success popup and on to the next stage, then the title resuming it.
#include <gtest/gtest.h>

#include <regex>

#include "GameE2e.h"

namespace game {
namespace {

TEST(FirstLaunch, TutorialThenTheFirstStageSolvedThenTheNextStage) {
    Player player;
    const puzzle::StageData& first = shipped(0).stages.at(0);
    const puzzle::StageData& second = shipped(0).stages.at(1);

    Script s;
    s.wait(1.2).dump("title.json").shot("title.png");
    s.tap(kTitlePlay).wait(0.8).dump("list.json");
    s.tap(stageIcon(0)).wait(1.2).dump("tutorial.json").shot("tutorial.png");
    s.tap(kAnywhere).wait(0.6).dump("board.json").shot("board.png");
    // Automatic filling is on, as on every fresh play screen.
    s.taps(solvingTaps(first, true));
    s.wait(0.5).dump("solved.json");
    s.wait(2.4).dump("success.json").shot("success.png");
    s.tap(kSuccessNext).wait(1.2).dump("tutorial2.json");
    s.tap(kAnywhere).wait(0.6).dump("next.json");
    // Killed here: what the game stored by itself is all there is.
    s.abort();
    player.play(s, true);

    // Title: nothing played yet.
    Json title = player.tree("title.json");
    ASSERT_NE(ofType(title, "IntroScene"), nullptr);
    EXPECT_NE(withText(title, "No Play"), nullptr);
    const Json* play = withImage(title, "Image/intro_menu_play.png");
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(box(*play).containsPoint(kTitlePlay));
    e2e::Picture titlePic = player.picture("title.png");
    // The play button is orange where a finger goes.
    tv::Color4B button = Player::pixel(titlePic, Vec2(300, 480));
    EXPECT_GT(button.r, 200);
    EXPECT_LT(button.b, 120);

    // Stage list: the 5x5 tab, page 1 of 2, 80 numbered icons, no title yet.
    Json list = player.tree("list.json");
    ASSERT_NE(ofType(list, "MapScene"), nullptr);
    EXPECT_NE(withText(list, "1 / 2"), nullptr);
    EXPECT_NE(withText(list, "-----"), nullptr);
    auto icons =
        findAll(list, [](const Json& n) { return std::regex_match(name(n), std::regex("0_[0-9]+")); });
    ASSERT_EQ(icons.size(), 80u);
    for (const Json* icon : icons) EXPECT_EQ(frame(*icon), "map_icon.png") << name(*icon);
    EXPECT_TRUE(box(*named(list, "0_0")).containsPoint(stageIcon(0)));

    // Tutorial: the picture over the play screen, no board under it yet.
    Json tutorial = player.tree("tutorial.json");
    ASSERT_NE(ofType(tutorial, "GameScene"), nullptr);
    const Json* gesture = withImage(tutorial, "Image/gesture_first.png");
    ASSERT_NE(gesture, nullptr);
    EXPECT_FLOAT_EQ(scale(*gesture).y, 1.2f);
    EXPECT_EQ(ofType(tutorial, "BoardLayer"), nullptr);
    player.picture("tutorial.png");

    // The board of stage 1, empty, left-hand layout (the default).
    Json board = player.tree("board.json");
    EXPECT_EQ(withImage(board, "Image/gesture_first.png"), nullptr);
    EXPECT_NE(withText(board, "(1)"), nullptr);
    EXPECT_NE(withText(board, "5x"), nullptr);
    EXPECT_NE(withImage(board, "Image/bg2.png"), nullptr);
    ShownBoard empty = shownBoard(board, 5);
    ASSERT_TRUE(empty.found);
    EXPECT_EQ(empty.marks(1) + empty.marks(2), 0);
    EXPECT_EQ(empty.tiles, 25);
    const int solutionCells = solutionCellCount(first);
    EXPECT_NE(withText(board, "0 / " + std::to_string(solutionCells)), nullptr);
    // Every cell tap lands on the cell it aims at: the tile under it is the one at that place.
    const Json* tile = findFirst(board, [&](const Json& n) {
        return frame(n) == "block_cover_new.png" && z(n) == 6 && box(n).containsPoint(cellOnScreen(5, 3, 2));
    });
    ASSERT_NE(tile, nullptr);
    EXPECT_NEAR(box(*tile).getMidX(), cellOnScreen(5, 3, 2).x, 1.0);
    EXPECT_NEAR(box(*tile).getMidY(), cellOnScreen(5, 3, 2).y, 1.0);

    // Solved: the picture stays, every other tile and mark has faded away.
    Json solved = player.tree("solved.json");
    ShownBoard picture = shownBoard(solved, 5);
    ASSERT_TRUE(picture.found);
    EXPECT_EQ(picture.tiles, solutionCells);
    EXPECT_EQ(picture.marks(1), solutionCells);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(picture.cells[r][c] == 1, filledInSolution(first.grid[r][c]))
                << "cell " << c << "," << r;
    EXPECT_NE(withText(solved, std::to_string(solutionCells) + " / " + std::to_string(solutionCells)),
              nullptr);

    // The success popup with the time and the world count (no ranking service here).
    Json success = player.tree("success.json");
    ASSERT_NE(ofType(success, "Navigator"), nullptr);
    EXPECT_NE(withImage(success, "Image/popup_success.png"), nullptr);
    EXPECT_NE(withText(success, "WORLD 000000 broken"), nullptr);
    const Json* record =
        findFirst(success, [](const Json& n) { return text(n).rfind("YOU RECORD  ", 0) == 0; });
    ASSERT_NE(record, nullptr);
    std::smatch m;
    const std::string recordText = text(*record);
    ASSERT_TRUE(std::regex_match(recordText, m, std::regex("YOU RECORD  00:0([0-9])"))) << recordText;
    // The clock ran from the end of the tutorial's opening to the last tap: a couple of seconds.
    EXPECT_GE(std::stoi(m[1]), 1);
    EXPECT_EQ(particles(success), nullptr) << "no burst for a page not yet full";
    e2e::Picture successPic = player.picture("success.png");
    // The popup image is drawn over the dimmed board: its middle is far brighter than the dim.
    tv::Color4B popupMiddle = Player::pixel(successPic, Vec2(360, 800));
    tv::Color4B dimmed = Player::pixel(successPic, Vec2(30, 1100));
    EXPECT_GT(popupMiddle.r + popupMiddle.g + popupMiddle.b, dimmed.r + dimmed.g + dimmed.b + 150);

    // Next: still among the first three boards, so the tutorial again, then stage 2, empty.
    Json tutorial2 = player.tree("tutorial2.json");
    EXPECT_NE(withImage(tutorial2, "Image/gesture_first.png"), nullptr);
    EXPECT_EQ(ofType(tutorial2, "Navigator"), nullptr);
    Json next = player.tree("next.json");
    EXPECT_NE(withText(next, "(2)"), nullptr);
    EXPECT_EQ(withText(next, "(1)"), nullptr);
    EXPECT_NE(withText(next, "0 / " + std::to_string(solutionCellCount(second))), nullptr);
    ShownBoard fresh = shownBoard(next, 5);
    EXPECT_EQ(fresh.marks(1) + fresh.marks(2), 0);

    // What the game stored on its own before the kill: stage 1 cleared, stage 2 current and to
    // be resumed from the title.
    Json saved = player.settings();
    EXPECT_EQ(stringOf(saved, "BREAK_INFO_0"), breakInfo(160, {0}));
    EXPECT_EQ(intOf(saved, "CUR_STAGE_5"), 1);
    EXPECT_EQ(intOf(saved, "CUR_MAP"), 0);
    EXPECT_TRUE(boolOf(saved, "SAVE_FLAG", false));
    EXPECT_EQ(intOf(saved, "SAVED_STAGE"), 1);
    EXPECT_EQ(intOf(saved, "SAVED_TYPE"), 0);
    EXPECT_FALSE(boolOf(saved, "FIRST_PLAY", true));
    EXPECT_EQ(intOf(saved, "PLAY_CNT"), 1) << "board 2 was built after the last save";
    EXPECT_EQ(stringOf(saved, "PLAY_HIGH_STAGE"), "5X5 / 0001");
    EXPECT_EQ(intOf(saved, "HINT_CNT"), 1);  // the hint of stage 1 was never used

    // Back after the kill: the title shows the position and its button goes straight to stage 2.
    Script again;
    again.wait(1.2).dump("title2.json").tap(kTitlePlay).wait(1.5).dump("resumed.json");
    again.tap(kAnywhere).wait(0.6).dump("resumedBoard.json");
    player.play(again);
    // Stored by index, shown as the board and the list number it: stage 2.
    EXPECT_NE(withText(player.tree("title2.json"), "5X5 / 0002"), nullptr);
    Json resumed = player.tree("resumed.json");
    ASSERT_NE(ofType(resumed, "GameScene"), nullptr);
    EXPECT_EQ(ofType(resumed, "MapScene"), nullptr);
    // Only one board was built before the last save, so the tutorial comes once more; then stage 2.
    EXPECT_NE(withImage(resumed, "Image/gesture_first.png"), nullptr);
    Json resumedBoard = player.tree("resumedBoard.json");
    EXPECT_NE(withText(resumedBoard, "(2)"), nullptr);
    EXPECT_EQ(shownBoard(resumedBoard, 5).marks(1), 0);
}

}  // namespace
}  // namespace game
