// Difficulty grade: the simple overlap rules and the complete line step run to a fixpoint, then the
// solver's search counts say whether guessing was needed.
#include "puzzle/Grade.h"

#include <algorithm>
#include <bit>

#include "puzzle/Runs.h"

namespace puzzle {

namespace {

constexpr int kMaxClue = kMaxLineRuns;

// Leftmost start of every run that agrees with the known cells; false when none agrees.
// ok[j][i]: runs j..k-1 fit into cells [i, n).
bool leftmost(const int* clue, int k, int n, uint32_t filled, uint32_t empty, int* start) {
    bool ok[kMaxClue + 1][kMaxLineCells + 2] = {};
    const auto isFilled = [&](int i) { return i < n && ((filled >> i) & 1u); };
    const auto isEmpty = [&](int i) { return i < n && ((empty >> i) & 1u); };
    // Run j can start at s when it ends within the line, covers no cell known empty and is not
    // followed by a cell known filled. The cell before s is left to the callers.
    const auto fits = [&](int j, int s) {
        const int e = s + clue[j];
        if (e > n || isFilled(e)) return false;
        for (int i = s; i < e; ++i)
            if (isEmpty(i)) return false;
        return true;
    };
    ok[k][n] = true;
    // With no runs left, the rest of the line fits only while it holds no known filled cell.
    for (int i = n - 1; i >= 0; --i) ok[k][i] = ok[k][i + 1] && !isFilled(i);
    for (int j = k - 1; j >= 0; --j) {
        ok[j][n] = false;
        // Either cell i stays blank, which a known filled cell forbids, or run j starts here and
        // the next run may begin after one gap cell. The min covers a run that ends at the line's
        // last cell and needs no gap.
        for (int i = n - 1; i >= 0; --i)
            ok[j][i] =
                (!isFilled(i) && ok[j][i + 1]) || (fits(j, i) && ok[j + 1][std::min(i + clue[j] + 1, n)]);
    }
    if (!ok[0][0]) return false;
    int i = 0;
    for (int j = 0; j < k; ++j) {
        // Cells passed over are never known filled, because ok[j][i] could then hold only by
        // starting there. Clue [2,1] on 5 cells with cell 4 filled: run 0 starts at 0, run 1 is
        // tried at 3, refused because cell 4 would touch it, and placed at 4.
        int s = i;
        while (!(fits(j, s) && ok[j + 1][std::min(s + clue[j] + 1, n)])) ++s;  // ok[j][i] promises one
        start[j] = s;
        i = s + clue[j] + 1;
    }
    return true;
}

// Cell i becomes cell n - 1 - i: on 5 cells, 0b00011 turns into 0b11000. This lets leftmost find
// the rightmost placement too.
uint32_t mirror(uint32_t mask, int n) {
    uint32_t out = 0;
    for (int i = 0; i < n; ++i)
        if ((mask >> i) & 1u) out |= 1u << (n - 1 - i);
    return out;
}

// Only the first rowK[r] or colK[x] numbers of a line count. A stage's empty line has a count of
// 0, not a number 0, which simpleLine would refuse.
struct LineClues {
    int width = 0;
    int height = 0;
    int rowK[kMaxSide] = {};
    int colK[kMaxSide] = {};
    int row[kMaxSide][kMaxClue] = {};
    int col[kMaxSide][kMaxClue] = {};
};

enum class Fixpoint { Solved, Stalled, Contradiction };

// Line logic to a fixpoint, a round being one pass over the lines the round before changed.
Fixpoint runLines(const LineClues& c, const int8_t* givens, bool simple, int& rounds) {
    // Each cell is held twice, as bit x of its row and bit r of its column, and both copies must
    // be updated together.
    uint32_t rowF[kMaxSide] = {}, rowE[kMaxSide] = {}, colF[kMaxSide] = {}, colE[kMaxSide] = {};
    int unknown = c.width * c.height;
    if (givens)
        for (int r = 0; r < c.height; ++r)
            for (int x = 0; x < c.width; ++x) {
                const int8_t g = givens[r * c.width + x];
                // Only 0 (empty) and 1 (filled) are known cells; any other value leaves the cell
                // unknown.
                if (g != 0 && g != 1) continue;
                (g ? rowF : rowE)[r] |= 1u << x;
                (g ? colF : colE)[x] |= 1u << r;
                --unknown;
            }
    const int lines = c.width + c.height;
    bool queued[2 * kMaxSide] = {};
    for (int i = 0; i < lines; ++i) queued[i] = true;
    rounds = 0;
    bool any = true;
    while (any && unknown > 0) {
        any = false;
        bool next[2 * kMaxSide] = {};
        for (int line = 0; line < lines; ++line) {
            if (!queued[line]) continue;
            const bool isRow = line < c.height;
            const int idx = isRow ? line : line - c.height;
            const int n = isRow ? c.width : c.height;
            uint32_t& knownF = isRow ? rowF[idx] : colF[idx];
            uint32_t& knownE = isRow ? rowE[idx] : colE[idx];
            uint32_t f = knownF, e = knownE;
            const int* clue = isRow ? c.row[idx] : c.col[idx];
            const int k = isRow ? c.rowK[idx] : c.colK[idx];
            if (!(simple ? simpleLine(clue, k, n, f, e) : solveLine(clue, k, n, f, e)))
                return Fixpoint::Contradiction;
            // Only bits not known before are handled, so each cell lowers `unknown` once, whether
            // its row or its column finds it.
            const uint32_t fresh = (f & ~knownF) | (e & ~knownE);
            if (fresh == 0) continue;
            knownF = f;
            knownE = e;
            for (uint32_t m = fresh; m != 0; m &= m - 1) {
                const int x = std::countr_zero(m);
                const bool fill = (f >> x) & 1u;
                if (isRow)
                    (fill ? colF : colE)[x] |= 1u << idx;
                else
                    (fill ? rowF : rowE)[x] |= 1u << idx;
                // The crossing line's masks are already updated, so it sees the cell if its turn
                // comes later in this round. It is queued for the next round in either case.
                next[isRow ? c.height + x : x] = true;
                --unknown;
            }
            any = true;
        }
        // A round that finds nothing new is counted too, so a stalled board's figure includes its
        // last, fruitless pass.
        ++rounds;
        std::copy(std::begin(next), std::end(next), std::begin(queued));
    }
    for (int r = 0; r < c.height; ++r)
        if (rowF[r] & rowE[r]) return Fixpoint::Contradiction;
    return unknown == 0 ? Fixpoint::Solved : Fixpoint::Stalled;
}

GradeReport grade(const LineClues& c, const int8_t* givens, const SolveReport& solve,
                  const SolveDetail& detail) {
    GradeReport g;
    g.solve = solve;
    g.gaveUp = detail.gaveUp;
    int fullRounds = 0, simpleRounds = 0;
    const Fixpoint full = runLines(c, givens, false, fullRounds);
    // A board without exactly one answer gets no grade; the remaining fields keep their defaults.
    if (solve.verdict == Verdict::Multiple || solve.verdict == Verdict::NoSolution) return g;
    g.simpleSolves = runLines(c, givens, true, simpleRounds) == Fixpoint::Solved;
    const int longChain = longChainRounds(std::max(c.width, c.height));
    // The rounds belong to the simpler method whenever it is enough.
    g.rounds = g.simpleSolves ? simpleRounds : fullRounds;
    // The simple rules alone give 1 and the full line step 2, each one higher when the rounds
    // exceed longChain. With a longChain of 8, a simple board taking 9 rounds gets 2. When lines
    // do not finish the board, at most one search node gives 4 and more give 5.
    if (full == Fixpoint::Solved)
        g.grade = (g.simpleSolves ? 1 : 2) + (g.rounds > longChain ? 1 : 0);
    else
        g.grade = solve.searchNodes <= 1 ? 4 : 5;
    return g;
}

}  // namespace

// Compares the leftmost and rightmost placement of each run. On false, filled and empty are left
// as they were.
bool simpleLine(const int* clue, int k, int n, uint32_t& filled, uint32_t& empty) {
    // The bounds come first because n and k size the shifts and the fixed arrays below.
    if (n < 1 || n > kMaxLineCells || k < 0 || k > kMaxClue) return false;
    const uint32_t all = (1u << n) - 1;
    if ((filled & empty) != 0 || ((filled | empty) & ~all) != 0) return false;
    for (int j = 0; j < k; ++j)
        if (clue[j] <= 0 || clue[j] > n) return false;
    int left[kMaxClue];
    int right[kMaxClue];
    int reversed[kMaxClue];
    for (int j = 0; j < k; ++j) reversed[j] = clue[k - 1 - j];
    if (!leftmost(clue, k, n, filled, empty, left)) return false;
    if (!leftmost(reversed, k, n, mirror(filled, n), mirror(empty, n), right)) return false;
    uint32_t reach = 0;
    uint32_t sure = 0;
    for (int j = 0; j < k; ++j) {
        // The rightmost placement found on the mirrored line, as a start on the real one.
        const int rightStart = n - (right[k - 1 - j] + clue[j]);
        const int leftEnd = left[j] + clue[j];
        // Every cell from the leftmost start to the rightmost end counts as reachable; cells that
        // both extremes cover are sure. Clue [4] on 5 cells has starts 0 and 1, so all cells are
        // reachable and 1 to 3 are sure. A run with too much room makes the second loop empty.
        for (int i = left[j]; i < rightStart + clue[j]; ++i) reach |= 1u << i;
        for (int i = rightStart; i < leftEnd; ++i) sure |= 1u << i;
    }
    const uint32_t newFilled = filled | sure;
    // Cells that no run can reach are empty; with k = 0 that is the whole line.
    const uint32_t newEmpty = empty | (all & ~reach);
    if ((newFilled & newEmpty) != 0) return false;
    filled = newFilled;
    empty = newEmpty;
    return true;
}

GradeReport gradeClues(int width, int height, const std::vector<std::vector<int>>& rowClues,
                       const std::vector<std::vector<int>>& colClues, const std::vector<int8_t>* givens,
                       long maxSearchNodes, SolveDetail* detail) {
    SolveDetail own;
    SolveDetail& d = detail ? *detail : own;
    // The solver runs before the size checks, so even refused input returns with its verdict in
    // g.solve.
    const SolveReport solve = analyseClues(width, height, rowClues, colClues, givens, &d, maxSearchNodes);
    GradeReport g;
    g.solve = solve;
    // These checks guard the fixed arrays of LineClues and the indexing of givens by row * width +
    // column.
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
        rowClues.size() != static_cast<std::size_t>(height) ||
        colClues.size() != static_cast<std::size_t>(width) ||
        (givens && givens->size() != static_cast<std::size_t>(width) * height))
        return g;
    LineClues c;
    c.width = width;
    c.height = height;
    for (int r = 0; r < height; ++r)
        if (!clueRuns(rowClues[r], c.row[r], kMaxClue, c.rowK[r])) return g;
    for (int x = 0; x < width; ++x)
        if (!clueRuns(colClues[x], c.col[x], kMaxClue, c.colK[x])) return g;
    return grade(c, givens ? givens->data() : nullptr, solve, d);
}

namespace {

// A stage's clues (from its solution) and givens (from the values 4 and 5); false for a size
// outside 1..25.
bool loadStage(const StageData& s, LineClues& c, int8_t (&givens)[kMaxSide * kMaxSide]) {
    if (s.width < 1 || s.width > kMaxSide || s.height < 1 || s.height > kMaxSide) return false;
    c.width = s.width;
    c.height = s.height;
    // Clues are read from the solution grid, with the count held to the array's capacity. Columns
    // step by kMaxSide, the stored row length, not by the stage's width.
    for (int r = 0; r < s.height; ++r)
        c.rowK[r] = std::min(
            scanRuns(&s.grid[r][0], s.width, 1, FillRule::Solution, EmptyLine::None, c.row[r], kMaxClue),
            kMaxClue);
    for (int x = 0; x < s.width; ++x)
        c.colK[x] = std::min(scanRuns(&s.grid[0][x], s.height, kMaxSide, FillRule::Solution, EmptyLine::None,
                                      c.col[x], kMaxClue),
                             kMaxClue);
    for (int r = 0; r < s.height; ++r)
        for (int x = 0; x < s.width; ++x)
            givens[r * s.width + x] = s.grid[r][x] == kCellGivenFilled  ? 1
                                      : s.grid[r][x] == kCellGivenEmpty ? 0
                                                                        : -1;
    return true;
}

}  // namespace

GradeReport gradeStage(const StageData& s, long maxSearchNodes, SolveDetail* detail,
                       const std::atomic<bool>* cancel) {
    SolveDetail own;
    SolveDetail& d = detail ? *detail : own;
    // Only the search receives cancel; the line passes that follow run to their end.
    const SolveReport solve = analyseStage(s, &d, maxSearchNodes, cancel);
    GradeReport g;
    g.solve = solve;
    LineClues c;
    int8_t givens[kMaxSide * kMaxSide];
    if (!loadStage(s, c, givens)) return g;
    return grade(c, givens, solve, d);
}

// Grades without any search. False means that lines alone stalled, and out then holds only
// defaults; true means the result is final, including a contradiction.
bool gradeByLines(const StageData& s, GradeReport& out) {
    out = GradeReport{};
    LineClues c;
    int8_t givens[kMaxSide * kMaxSide];
    if (!loadStage(s, c, givens)) return true;  // NoSolution, as the solver says of such a stage
    int rounds = 0;
    const Fixpoint full = runLines(c, givens, false, rounds);
    if (full == Fixpoint::Stalled) return false;
    if (full == Fixpoint::Contradiction) return true;
    // Line steps that settle every cell leave no choice open, so the verdict can be set without
    // the solver, and grade never reaches the branch that reads searchNodes.
    SolveReport solve;
    solve.verdict = Verdict::LineSolvable;
    out = grade(c, givens, solve, SolveDetail{});
    return true;
}

}  // namespace puzzle
