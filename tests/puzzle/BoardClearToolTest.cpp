// The clearing stroke of the desktop (the middle button, Shift with the left, Backspace): what it
// empties, what it leaves, and the undo step it makes or does not make.
#include <gtest/gtest.h>

#include <string>

#include "puzzle/Board.h"

namespace {

using puzzle::Board;
using puzzle::CellPos;
using puzzle::CellState;
using puzzle::Move;

// A 5 x 5 stage whose solution is its first row.
puzzle::StageData topRow() {
    puzzle::StageData s{};
    s.width = s.height = 5;
    for (int c = 0; c < 5; ++c) s.grid[0][c] = 1;
    return s;
}

std::string row(const Board& b, int r) {
    std::string out;
    for (int c = 0; c < b.width(); ++c) out += static_cast<char>('0' + static_cast<int>(b.cell(c, r)));
    return out;
}

TEST(BoardClearTool, EmptiesEveryMarkOfTheRunAsOneStepAndNothingElse) {
    Board b(topRow());
    b.apply(Move::tap(puzzle::kToolFill, {0, 1}), false);
    b.apply(Move::tap(puzzle::kToolCross, {1, 1}), false);
    b.apply(Move::tap(puzzle::kToolFill, {4, 1}), false);
    ASSERT_EQ(row(b, 1), "12001");
    const size_t steps = b.undoSteps().size();

    puzzle::Change c = b.apply(Move::drag(puzzle::kToolClear, {0, 1}, {3, 1}), false);
    EXPECT_EQ(row(b, 1), "00001") << "the run's marks go, the cell past its end stays";
    EXPECT_EQ(c.cells.size(), 2u) << "only the cells that held a mark are reported";
    EXPECT_EQ(c.filledCount, 1);
    EXPECT_EQ(b.undoSteps().size(), steps + 1);

    // Over cells already empty: nothing changes and there is no step to undo.
    c = b.apply(Move::drag(puzzle::kToolClear, {0, 2}, {4, 2}), false);
    EXPECT_TRUE(c.cells.empty());
    EXPECT_EQ(b.undoSteps().size(), steps + 1);
    // Clearing a fully cleared run never turns into a mark, unlike a tool over its own marks.
    c = b.apply(Move::tap(puzzle::kToolClear, {1, 1}), false);
    EXPECT_EQ(b.cell(1, 1), CellState::Empty);

    b.undo();
    EXPECT_EQ(row(b, 1), "12001");
    b.redo();
    EXPECT_EQ(row(b, 1), "00001");
}

TEST(BoardClearTool, AutomaticFillingFollowsAClearLikeAnyTouch) {
    Board b(topRow());
    for (int c = 0; c < 5; ++c) b.apply(Move::tap(puzzle::kToolCross, {c, 2}), false);
    const size_t steps = b.undoSteps().size();
    b.apply(Move::tap(puzzle::kToolClear, {2, 2}), true);
    // Row 2's clue is 0: automatic filling marks its empty cell again, in the clear's own step.
    EXPECT_EQ(row(b, 2), "22222");
    EXPECT_EQ(b.undoSteps().size(), steps + 1);
}

}  // namespace
