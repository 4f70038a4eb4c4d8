// Run lengths of a line of cells: the one rule behind clues, the board's current runs and clue text.
#pragma once

#include <string>
#include <vector>

#include "puzzle/StageData.h"

namespace puzzle {

// Which cells of a line count as filled.
enum class FillRule {
    Solution,  // a solution grid: any value but 0 and 5 (so 1 and 4)
    Board,     // the board's cell states: only 1; X marks (2) never form runs
};

// What an empty line yields.
enum class EmptyLine {
    Zero,  // the single run 0, as every clue shows it and the completion test compares it
    None,  // no runs at all (count 0), as the marking of satisfied clues wants it
};

// The most runs a line of kMaxSide cells can hold (filled, empty, filled, ...).
inline constexpr int kMaxLineRuns = (kMaxSide + 1) / 2;

constexpr bool countsAsFilled(int value, FillRule rule) {
    return rule == FillRule::Solution ? (value != kCellEmpty && value != kCellGivenEmpty) : value == 1;
}

// Walks n cells starting at `first`, `stride` ints apart (1 for a row of a [25][25] array, 25 for a
// column), writes at most `capacity` run lengths to `out` and returns how many runs the line has,
// which may be more than were written. With EmptyLine::Zero a line without runs writes 0 and
// returns 1. Allocates nothing.
int scanRuns(const int* first, int n, int stride, FillRule rule, EmptyLine empty, int* out, int capacity);

// Fills a clue list in place (the `count` and `nums` of LeftHint / TopHint). Returns false when the
// line has more than kMaxRuns runs: count is then kMaxRuns and nums hold the first ten, and the
// caller must treat the line as matching no clue (no solution line has more than ten runs).
bool lineRuns(const int* first, int n, int stride, FillRule rule, EmptyLine empty, int (&nums)[kMaxRuns],
              int& count);

// Row `row` (its first `width` cells) and column `col` (its first `height` cells) of a grid.
// Indices and lengths outside the grid are clamped, so these never read past the array.
bool rowRuns(const int (&grid)[kMaxSide][kMaxSide], int row, int width, FillRule rule, EmptyLine empty,
             int (&nums)[kMaxRuns], int& count);
bool columnRuns(const int (&grid)[kMaxSide][kMaxSide], int col, int height, FillRule rule, EmptyLine empty,
                int (&nums)[kMaxRuns], int& count);

// A clue given as numbers ([] and [0] both an empty line) as at most `capacity` positive run
// lengths; false for a negative length or more runs than fit.
bool clueRuns(const std::vector<int>& in, int* out, int capacity, int& count);

// A clue list as a value, for code that only compares lists.
struct Runs {
    int count = 0;
    int nums[kMaxRuns] = {};
    bool overflow = false;  // the line had more than kMaxRuns runs
};
Runs rowRuns(const int (&grid)[kMaxSide][kMaxSide], int row, int width, FillRule rule, EmptyLine empty);
Runs columnRuns(const int (&grid)[kMaxSide][kMaxSide], int col, int height, FillRule rule, EmptyLine empty);

// True when both lists hold the same numbers; a list that overflowed matches nothing.
bool sameRuns(const Runs& a, const Runs& b);
bool sameRuns(const int* a, int countA, const int* b, int countB);

// "[a,b,c]": the editor's text of one row's or column's list.
std::string formatRuns(const int* nums, int count);

// The editor's clue text of a whole picture, {"ver":[rows...],"hor":[columns...]}, every line with
// the empty-line rule. Lines with more than ten runs are written in full.
std::string clueText(const int (&grid)[kMaxSide][kMaxSide], int width, int height,
                     FillRule rule = FillRule::Solution);

}  // namespace puzzle
