// Tests of the run rule behind clues and current runs, and of the editor's clue text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "puzzle/Runs.h"

namespace puzzle {
namespace {

// Pins down how filled cells become clue numbers, and the text made from them. RunCase rows go
// through runsOf to lineRuns, while other tests build a whole grid and read rows or columns of it.
// Which cell values count as filled depends on the FillRule, and what a line without runs yields,
// one 0 or nothing, depends on EmptyLine. The limits are tested too: a list holds kMaxRuns
// numbers, a line with more is flagged as overflowing, and lines outside the grid count as empty.
struct RunCase {
    const char* what;
    std::vector<int> cells;
    FillRule rule;
    EmptyLine empty;
    std::vector<int> expected;
};

// Reads the cells as one line with stride 1. The expectation on lineRuns means that a table case
// must stay within kMaxRuns runs.
std::vector<int> runsOf(const std::vector<int>& cells, FillRule rule, EmptyLine empty) {
    int nums[kMaxRuns] = {};
    int count = -1;
    EXPECT_TRUE(lineRuns(cells.data(), static_cast<int>(cells.size()), 1, rule, empty, nums, count));
    return std::vector<int>(nums, nums + count);
}

TEST(Runs, LineCases) {
    // The same value can differ by rule: 4 fills under Solution, but on a Board {4, 1, 1} has just
    // the run of 2. In the last case 19 cells hold ten runs, the most a list takes.
    const RunCase cases[] = {
        {"solution 01101", {0, 1, 1, 0, 1}, FillRule::Solution, EmptyLine::Zero, {2, 1}},
        {"solution full", {1, 1, 1, 1, 1}, FillRule::Solution, EmptyLine::Zero, {5}},
        {"solution empty", {0, 0, 0, 0, 0}, FillRule::Solution, EmptyLine::Zero, {0}},
        {"solution 4 fills, 5 is empty", {4, 4, 0, 5, 1}, FillRule::Solution, EmptyLine::Zero, {2, 1}},
        {"solution all given empty", {5, 5, 5, 5, 5}, FillRule::Solution, EmptyLine::Zero, {0}},
        {"board X breaks runs", {1, 2, 1, 1, 0}, FillRule::Board, EmptyLine::Zero, {1, 2}},
        {"board X marks only", {2, 2, 2, 2, 2}, FillRule::Board, EmptyLine::Zero, {0}},
        {"board empty, completion test", {0, 0, 0, 0, 0}, FillRule::Board, EmptyLine::Zero, {0}},
        {"board empty, satisfied marking", {0, 0, 0, 0, 0}, FillRule::Board, EmptyLine::None, {}},
        {"board run at both ends", {1, 0, 0, 0, 1}, FillRule::Board, EmptyLine::None, {1, 1}},
        {"board 4 is not a state that fills", {4, 1, 1}, FillRule::Board, EmptyLine::Zero, {2}},
        {"ten runs fit",
         {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
         FillRule::Board,
         EmptyLine::Zero,
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runsOf(c.cells, c.rule, c.empty), c.expected);
    }
}

TEST(Runs, ColumnsReadWithStrideOfTheGrid) {
    int grid[kMaxSide][kMaxSide] = {};
    const int column[5] = {1, 1, 5, 4, 1};
    for (int r = 0; r < 5; ++r) grid[r][3] = column[r];
    grid[2][2] = 1;  // neighbours must not leak into the column
    // Under Solution the 5 is empty and the 4 filled, so 1,1,5,4,1 splits into 2 and 2.
    const Runs runs = columnRuns(grid, 3, 5, FillRule::Solution, EmptyLine::Zero);
    EXPECT_FALSE(runs.overflow);
    ASSERT_EQ(runs.count, 2);
    EXPECT_EQ(runs.nums[0], 2);
    EXPECT_EQ(runs.nums[1], 2);
    EXPECT_EQ(rowRuns(grid, 2, 5, FillRule::Board, EmptyLine::Zero).count, 1);  // only the 1 at column 2
}

TEST(Runs, MoreThanTenRunsAreCappedAndMatchNothing) {
    int grid[kMaxSide][kMaxSide] = {};
    for (int c = 0; c < kMaxSide; c += 2) grid[0][c] = 1;  // 13 single cells
    struct {
        int nums[kMaxRuns];
        int guard;  // just past a ten-entry list, as the next member of a clue struct would be
    } list{{}, 12345};
    int count = 0;
    // The line has 13 runs for ten places: the call returns false, sets the count to ten and
    // leaves the guard after the array alone.
    EXPECT_FALSE(rowRuns(grid, 0, kMaxSide, FillRule::Board, EmptyLine::Zero, list.nums, count));
    EXPECT_EQ(count, kMaxRuns);
    EXPECT_EQ(list.guard, 12345);

    int scratch[kMaxLineRuns];
    // Given room for a whole line, scanRuns reports all 13.
    EXPECT_EQ(scanRuns(&grid[0][0], kMaxSide, 1, FillRule::Board, EmptyLine::Zero, scratch, kMaxLineRuns),
              13);

    const Runs overflowing = rowRuns(grid, 0, kMaxSide, FillRule::Board, EmptyLine::Zero);
    EXPECT_TRUE(overflowing.overflow);
    Runs tenOnes;
    tenOnes.count = kMaxRuns;
    for (int& v : tenOnes.nums) v = 1;
    EXPECT_FALSE(sameRuns(overflowing, tenOnes));  // same first ten numbers, still no match
    EXPECT_FALSE(sameRuns(tenOnes, overflowing));
    EXPECT_TRUE(sameRuns(tenOnes, tenOnes));
}

TEST(Runs, OutOfRangeLinesReadNothing) {
    int grid[kMaxSide][kMaxSide] = {};
    EXPECT_EQ(rowRuns(grid, -1, 5, FillRule::Board, EmptyLine::None).count, 0);
    EXPECT_EQ(rowRuns(grid, kMaxSide, 5, FillRule::Board, EmptyLine::None).count, 0);
    // An outside column counts as an empty line, so EmptyLine::Zero still gives the single number
    // 0.
    EXPECT_EQ(columnRuns(grid, kMaxSide, 5, FillRule::Board, EmptyLine::Zero).count, 1);  // [0]
    grid[24][0] = 1;
    const Runs wide = columnRuns(grid, 0, 400, FillRule::Board, EmptyLine::None);  // clamped to 25 rows
    ASSERT_EQ(wide.count, 1);
    EXPECT_EQ(wide.nums[0], 1);
}

TEST(Runs, ListText) {
    const int three[] = {3, 1, 2};
    EXPECT_EQ(formatRuns(three, 3), "[3,1,2]");
    const int zero[] = {0};
    EXPECT_EQ(formatRuns(zero, 1), "[0]");
    const int ten[] = {10};
    EXPECT_EQ(formatRuns(ten, 1), "[10]");
}

TEST(Runs, ClueTextOfWholePictures) {
    int grid[kMaxSide][kMaxSide] = {};
    EXPECT_EQ(clueText(grid, 5, 5), R"({"ver":[[0],[0],[0],[0],[0]],"hor":[[0],[0],[0],[0],[0]]})");
    grid[0][0] = grid[0][1] = 1;
    // ver holds the row clues and hor the column clues: two filled cells at the left of row 0 make
    // one row run of 2, and a run of 1 in each of the first two columns.
    EXPECT_EQ(clueText(grid, 5, 5), R"({"ver":[[2],[0],[0],[0],[0]],"hor":[[1],[1],[0],[0],[0]]})");

    int wide[kMaxSide][kMaxSide] = {};
    for (int c = 0; c < kMaxSide; c += 2) wide[0][c] = 1;
    const std::string text = clueText(wide, kMaxSide, kMaxSide);
    // A designer's 13-run row is shown in full, not cut to what a clue list holds.
    const std::string start = R"({"ver":[[1,1,1,1,1,1,1,1,1,1,1,1,1],[0],)";
    EXPECT_EQ(text.substr(0, start.size()), start);
}

}  // namespace
}  // namespace puzzle
