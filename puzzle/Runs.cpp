// The run rule of a line, shared by the board, the editor, the stage checker and the solver.
#include "puzzle/Runs.h"

#include <algorithm>

namespace puzzle {

// One pass keeps the length of the open run and records it when an empty cell closes it. Counting
// goes on after `out` is full, which is how callers detect overflow: filled, filled, empty, filled
// with capacity 1 writes 2 and still returns 2.
int scanRuns(const int* first, int n, int stride, FillRule rule, EmptyLine empty, int* out, int capacity) {
    int total = 0;
    int run = 0;
    auto record = [&](int length) {
        if (total < capacity) out[total] = length;
        ++total;
    };
    for (int i = 0; i < n; ++i) {
        if (countsAsFilled(first[static_cast<long>(i) * stride], rule)) {
            ++run;
        } else if (run > 0) {
            record(run);
            run = 0;
        }
    }
    // A run that reaches the last cell has no empty cell after it to close it.
    if (run > 0) record(run);
    if (total == 0 && empty == EmptyLine::Zero) record(0);
    return total;
}

bool lineRuns(const int* first, int n, int stride, FillRule rule, EmptyLine empty, int (&nums)[kMaxRuns],
              int& count) {
    const int total = scanRuns(first, n, stride, rule, empty, nums, kMaxRuns);
    // Alternating cells on a 25-cell line give 13 runs; the cap keeps loops over `nums` inside its
    // ten entries.
    count = std::min(total, kMaxRuns);
    return total <= kMaxRuns;
}

bool rowRuns(const int (&grid)[kMaxSide][kMaxSide], int row, int width, FillRule rule, EmptyLine empty,
             int (&nums)[kMaxRuns], int& count) {
    // A bad row becomes a zero-length line of row 0, so the address below stays valid and the
    // result is that of an empty line, not a failure.
    if (row < 0 || row >= kMaxSide) width = 0, row = 0;
    return lineRuns(&grid[row][0], std::clamp(width, 0, kMaxSide), 1, rule, empty, nums, count);
}

bool columnRuns(const int (&grid)[kMaxSide][kMaxSide], int col, int height, FillRule rule, EmptyLine empty,
                int (&nums)[kMaxRuns], int& count) {
    if (col < 0 || col >= kMaxSide) height = 0, col = 0;
    // The stride is the array's full row length, whatever width the picture uses.
    return lineRuns(&grid[0][col], std::clamp(height, 0, kMaxSide), kMaxSide, rule, empty, nums, count);
}

Runs rowRuns(const int (&grid)[kMaxSide][kMaxSide], int row, int width, FillRule rule, EmptyLine empty) {
    Runs r;
    r.overflow = !rowRuns(grid, row, width, rule, empty, r.nums, r.count);
    return r;
}

Runs columnRuns(const int (&grid)[kMaxSide][kMaxSide], int col, int height, FillRule rule, EmptyLine empty) {
    Runs r;
    r.overflow = !columnRuns(grid, col, height, rule, empty, r.nums, r.count);
    return r;
}

bool clueRuns(const std::vector<int>& in, int* out, int capacity, int& count) {
    count = 0;
    for (int v : in) {
        if (v < 0) return false;
        // Zeros are dropped anywhere, so [3,0,2] gives 3,2, and a zero after the list is full does
        // not fail it.
        if (v == 0) continue;
        if (count == capacity) return false;
        out[count++] = v;
    }
    return true;
}

bool sameRuns(const int* a, int countA, const int* b, int countB) {
    // The range check comes before any element is read.
    if (countA != countB || countA < 0 || countA > kMaxRuns) return false;
    return std::equal(a, a + countA, b);
}

bool sameRuns(const Runs& a, const Runs& b) {
    // Two overflowed lists can share their first ten runs and differ later.
    return !a.overflow && !b.overflow && sameRuns(a.nums, a.count, b.nums, b.count);
}

std::string formatRuns(const int* nums, int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += std::to_string(nums[i]);
    }
    text += ']';
    return text;
}

// A 2x2 picture with only its top row filled gives {"ver":[[2],[0]],"hor":[[1],[1]]}.
std::string clueText(const int (&grid)[kMaxSide][kMaxSide], int width, int height, FillRule rule) {
    width = std::clamp(width, 0, kMaxSide);
    height = std::clamp(height, 0, kMaxSide);
    // Sized for the worst line, so the count scanRuns returns never exceeds what it wrote.
    int nums[kMaxLineRuns];
    std::string text = "{\"ver\":[";
    for (int r = 0; r < height; ++r) {
        if (r > 0) text += ',';
        text += formatRuns(nums, scanRuns(&grid[r][0], width, 1, rule, EmptyLine::Zero, nums, kMaxLineRuns));
    }
    text += "],\"hor\":[";
    for (int c = 0; c < width; ++c) {
        if (c > 0) text += ',';
        text += formatRuns(
            nums, scanRuns(&grid[0][c], height, kMaxSide, rule, EmptyLine::Zero, nums, kMaxLineRuns));
    }
    text += "]}";
    return text;
}

}  // namespace puzzle
