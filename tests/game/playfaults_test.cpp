// The play screen where two board rules meet: what a player sees after automatic filling, a hint, undo, a
// second finger, a cancelled touch and a drag's preview.
#include "../fixtures/play/PlayWorld.h"
#include "engine/core/EventListener.h"
#include "engine/core/View.h"

using namespace playtest;
using tv::Color3B;
using tv::Vec2;

namespace {

const Color3B kWhite(255, 255, 255);
const Color3B kPink(255, 170, 170);

// A 5 x 5 stage from rows of cell digits (0 empty, 1 filled).
puzzle::StageData stageOf(const std::vector<std::string>& rows) {
    puzzle::StageData s{};
    s.width = s.height = 5;
    s.valueA = 1;
    s.valueB = 800;
    std::snprintf(s.name, sizeof s.name, "faults");
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) s.grid[r][c] = rows[r][c] - '0';
    return s;
}

// Rows [2,1] [0] [5] [1] [1]: one line of full length, one of clue 0. Ten solution cells.
const std::vector<std::string> kLines = {"11010", "00000", "11111", "10000", "00001"};

class PlayFaults : public PlayWorld {
protected:
    // The play screen on the one 5 x 5 stage drawn by `rows`, past the tutorial, the timer
    // running, the fill tool chosen, automatic filling as asked.
    GameScene* play(const std::vector<std::string>& rows, bool autoFill) {
        const puzzle::StageData stage = stageOf(rows);
        putStageFile(0, puzzle::writeStageFile(&stage, nullptr, 1));
        boot();
        g->curMap = 0;
        g->curStage[0] = 0;
        GameScene* s = openPlay();
        harness->advance(0.5);
        if (g->autoFill != autoFill) tapIn(s->autoFillRect);
        EXPECT_EQ(g->autoFill, autoFill);
        return s;
    }

    std::string counter(GameScene* s) const { return textOf(s->board->counterLabel); }
    std::string rowStates(GameScene* s, int row) const {
        std::string out;
        for (int c = 0; c < 5; ++c) out += static_cast<char>('0' + s->board->cells[row][c]);
        return out;
    }
    // The colour of number k of a row's or a column's clue.
    Color3B rowColour(GameScene* s, int row, int k) const {
        const LeftHint& clue = s->board->rowClues[row];
        return clue.labels[static_cast<size_t>(clue.count - 1 - k)]->getColor();
    }
    Color3B columnColour(GameScene* s, int column, int k) const {
        return s->board->columnClues[column].labels[static_cast<size_t>(k)]->getColor();
    }
    Vec2 at(GameScene* s, int column, int row) const { return cellOnScreen(s->board, column, row); }
    void tapCell(GameScene* s, int column, int row) { tap(at(s, column, row)); }
    // A point of the row-clue band beside row 0: inside the board's area, over no cell.
    Vec2 clueBand(GameScene* s) const {
        BoardLayer* b = s->board;
        return b->convertToWorldSpace(Vec2(b->gridLeft - 100.0f, b->top - 45.0f));
    }
    void cancel(const Vec2& p, int finger) {
        harness->director()->getView()->handleTouchDesign(tv::EventTouch::Phase::Cancelled, finger, p);
        harness->step(1);
    }
    // The screen is solved as a player sees it: no touches, the timer stands, and the success
    // popup comes two seconds after the change that solved it.
    void expectSolvedHere(GameScene* s) {
        EXPECT_FALSE(s->board->touchListener->isEnabled());
        EXPECT_FALSE(s->touchListener->isEnabled());
        const int time = g->lastTime;
        harness->advance(1.8);
        EXPECT_EQ(g->lastTime, time) << "the timer ran on";
        EXPECT_EQ(popup(), nullptr);
        harness->advance(0.3);
        ASSERT_NE(popup(), nullptr) << "no success popup";
        EXPECT_EQ(popup()->kind, POPUP_SUCCESS);
        EXPECT_EQ(g->lastTime, time);
    }
};

// ---------------------------------------------------------------------------------------------
// Automatic filling

TEST_F(PlayFaults, AutomaticFillingShowsWhatItChanged) {
    GameScene* s = play(kLines, true);
    tapCell(s, 0, 0);
    EXPECT_EQ(rowStates(s, 2), "11111");
    EXPECT_EQ(rowStates(s, 1), "22222");
    EXPECT_EQ(counter(s), "6 / 10");
    EXPECT_EQ(rowColour(s, 2, 0), kPink);     // the full row's 5
    EXPECT_EQ(columnColour(s, 4, 0), kPink);  // column 4 [1,1]: the filled row meets its first 1
    EXPECT_EQ(g->savedBoard[2][4], 1);
}

TEST_F(PlayFaults, AColumnMetOnlyByACellThatAutomaticFillingCrossesOutIsNotFilledIn) {
    // Column 1 [1] has its cell in row 3; the player's fill at (1,1), in the row of clue 0, meets it
    // for a moment. Automatic filling X-marks row 1, and column 1 has no filled cell left: its 1
    // is white again and its solution cell stays open.
    GameScene* s = play({"10000", "00000", "00100", "01010", "00001"}, true);
    tapCell(s, 1, 1);
    EXPECT_EQ(rowStates(s, 1), "22222");
    EXPECT_EQ(s->board->cells[3][1], 0);
    EXPECT_EQ(columnColour(s, 1, 0), kWhite);
    EXPECT_EQ(counter(s), "0 / 5");
    tapCell(s, 3, 3);  // the next pass leaves it open too
    EXPECT_EQ(s->board->cells[3][1], 0);
}

TEST_F(PlayFaults, AutomaticFillingThatCompletesTheBoardEndsIt) {
    GameScene* s = play({"11111", "00000", "11111", "00000", "11111"}, true);
    harness->advance(2.0);
    tapCell(s, 0, 1);  // any touch: the full rows fill, the empty ones are X-marked
    EXPECT_EQ(counter(s), "15 / 15");
    expectSolvedHere(s);
}

TEST_F(PlayFaults, AFirstTouchThatChangesNoCellLeavesItsAutomaticFillingUndoable) {
    GameScene* s = play(kLines, true);
    ASSERT_FALSE(s->undoEnabled);
    tap(clueBand(s));
    ASSERT_EQ(rowStates(s, 2), "11111");
    EXPECT_TRUE(s->undoEnabled);
    EXPECT_EQ(s->undoSp->getColor(), Color3B(230, 230, 255));
    tap(s->undoSp->getPosition());
    EXPECT_EQ(rowStates(s, 2), "00000");
    EXPECT_EQ(rowStates(s, 1), "00000");
    EXPECT_EQ(counter(s), "0 / 10");
    EXPECT_EQ(rowColour(s, 2, 0), kWhite);
    EXPECT_FALSE(s->undoEnabled);
}

// ---------------------------------------------------------------------------------------------
// Hints

TEST_F(PlayFaults, AHintThatCompletesTheBoardEndsItAndStopsTheTimer) {
    GameScene* s = play(kLines, false);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            if (kLines[r][c] == '1' && !(r == 4 && c == 4)) tapCell(s, c, r);
    harness->advance(3.0);
    ASSERT_EQ(counter(s), "9 / 10");
    ASSERT_GT(s->hintLeft, 0);
    tapIn(s->hintRect);
    EXPECT_EQ(counter(s), "10 / 10");
    expectSolvedHere(s);
}

TEST_F(PlayFaults, ABoardSolvedUnderAFingerDropsThatFingersDrag) {
    GameScene* s = play(kLines, false);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            if (kLines[r][c] == '1' && !(r == 4 && c == 4)) tapCell(s, c, r);
    const Vec2 a = at(s, 0, 1), b = at(s, 2, 1);
    harness->down(a.x, a.y, 0);
    harness->move(b.x, b.y, 0);
    ASSERT_EQ(s->board->previewSprites.size(), 3u);
    const Vec2 hint = centre(s->hintRect);
    harness->tap(hint.x, hint.y, 1);  // a second finger spends the hint that completes the board
    harness->step(1);
    ASSERT_TRUE(s->board->solved);
    EXPECT_TRUE(s->board->previewSprites.empty());
    EXPECT_FALSE(s->board->rowBar->isVisible());
    harness->up(b.x, b.y, 0);
    harness->step(1);
    EXPECT_EQ(rowStates(s, 1), "00000");
    EXPECT_EQ(counter(s), "10 / 10");
}

TEST_F(PlayFaults, UndoingTheMoveBeforeAHintKeepsTheHintsCell) {
    GameScene* s = play({"11000", "00000", "00000", "00000", "00000"}, false);
    tapIn(s->blankRect);
    const Vec2 a = at(s, 0, 0), b = at(s, 1, 0);
    harness->drag(a.x, a.y, b.x, b.y, 4);
    harness->step(1);
    ASSERT_EQ(rowStates(s, 0), "22000");
    tapIn(s->hintRect);  // fills one of the two
    const std::string hinted = rowStates(s, 0);
    ASSERT_TRUE(hinted == "12000" || hinted == "21000") << hinted;
    tap(s->undoSp->getPosition());
    EXPECT_EQ(rowStates(s, 0), hinted == "12000" ? "10000" : "01000");
    EXPECT_EQ(counter(s), "1 / 2");
    EXPECT_EQ(rowColour(s, 0, 0), kWhite);
    EXPECT_FALSE(s->undoEnabled);
}

// ---------------------------------------------------------------------------------------------
// Touches

TEST_F(PlayFaults, TheBoardFollowsTheFirstFingerUntilItLifts) {
    GameScene* s = play(kLines, false);
    const Vec2 a = at(s, 0, 3), b = at(s, 2, 3), c = at(s, 4, 0), d = at(s, 4, 1);
    harness->down(a.x, a.y, 0);
    harness->move(b.x, b.y, 0);
    ASSERT_EQ(s->board->previewSprites.size(), 3u);
    harness->down(c.x, c.y, 1);
    harness->move(d.x, d.y, 1);
    harness->up(d.x, d.y, 1);
    harness->step(1);
    // The second finger changed nothing and left the first one's preview as it was.
    EXPECT_EQ(rowStates(s, 0), "00000");
    EXPECT_EQ(rowStates(s, 1), "00000");
    EXPECT_EQ(s->board->previewSprites.size(), 3u);
    harness->up(b.x, b.y, 0);
    harness->step(1);
    EXPECT_EQ(rowStates(s, 3), "11100");
    EXPECT_EQ(counter(s), "3 / 10");
    EXPECT_TRUE(s->board->previewSprites.empty());
    // Once it has lifted, the next finger has the board.
    harness->tap(c.x, c.y, 1);
    harness->step(1);
    EXPECT_EQ(rowStates(s, 0), "00001");
}

TEST_F(PlayFaults, ACancelledTouchClearsThePreviewAndTheBarsAndChangesNothing) {
    GameScene* s = play(kLines, true);
    const Vec2 a = at(s, 1, 2), b = at(s, 3, 2);
    harness->down(a.x, a.y);
    harness->move(b.x, b.y);
    ASSERT_EQ(s->board->previewSprites.size(), 3u);
    ASSERT_TRUE(s->board->rowBar->isVisible());
    cancel(b, 0);
    EXPECT_TRUE(s->board->previewSprites.empty());
    EXPECT_FALSE(s->board->rowBar->isVisible());
    EXPECT_FALSE(s->board->columnBar->isVisible());
    EXPECT_EQ(rowStates(s, 2), "00000");
    EXPECT_EQ(rowStates(s, 1), "00000");  // not even automatic filling ran
    EXPECT_EQ(counter(s), "0 / 10");
    EXPECT_FALSE(s->undoEnabled);
    tapCell(s, 0, 0);  // the board takes the next touch
    EXPECT_EQ(s->board->cells[0][0], 1);
}

TEST_F(PlayFaults, ThePreviewShowsEveryCellTheLiftChanges) {
    // Begun right of the start cell's centre and ended left of the end cell's: the finger moved
    // less than two cells' width, over three cells.
    GameScene* s = play(kLines, false);
    const float unit = s->board->getScale();
    const Vec2 a = at(s, 1, 2) + Vec2(30 * unit, 0), b = at(s, 3, 2) - Vec2(30 * unit, 0);
    harness->down(a.x, a.y);
    harness->move(b.x, b.y);
    ASSERT_EQ(s->board->previewSprites.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(s->board->previewSprites[i]->getPosition(), s->board->map2real(1 + static_cast<int>(i), 2))
            << i;
    harness->up(b.x, b.y);
    harness->step(1);
    EXPECT_EQ(rowStates(s, 2), "01110");
    EXPECT_EQ(counter(s), "3 / 10");
}

}  // namespace
