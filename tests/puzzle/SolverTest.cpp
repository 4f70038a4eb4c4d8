// Tests of the solver: the line step against enumeration, uniqueness counts, search against brute force.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "PuzzleTestSupport.h"
#include "puzzle/Runs.h"
#include "puzzle/Solver.h"

namespace puzzle {
namespace {

using puzzletest::testSeed;

// TILVANE_LONG=1 runs the random parts ten times longer.
int scaled(int count) {
    // Any value counts, since the variable is just tested for being set; even 0 makes the runs
    // longer.
    return std::getenv("TILVANE_LONG") ? count * 10 : count;
}

// Turns a line, with bit i as cell i, into its run lengths. Mask 0b01101 on 5 cells gives {1, 2},
// reading from bit 0. A line without filled cells gives an empty list, not {0}, and the
// comparisons in this file count on that form.
std::vector<int> clueOfMask(uint32_t mask, int n) {
    std::vector<int> clue;
    int run = 0;
    for (int i = 0; i < n; ++i) {
        if ((mask >> i) & 1u) {
            ++run;
        } else if (run > 0) {
            clue.push_back(run);
            run = 0;
        }
    }
    if (run > 0) clue.push_back(run);
    return clue;
}

// Every arrangement of a clue on n cells, by placing runs left to right.
void arrangements(const std::vector<int>& clue, int n, std::size_t j, int start, uint32_t mask,
                  std::vector<uint32_t>& out) {
    // All runs are placed, so the mask is one complete arrangement; an empty clue gets here at
    // once and yields the empty line.
    if (j == clue.size()) {
        out.push_back(mask);
        return;
    }
    // The later runs need their lengths plus one gap cell before each. For {2, 1} on 5 cells rest
    // is 2, so the first run starts at 0 or 1; the next call begins one cell past its end, and
    // three arrangements result.
    int rest = 0;
    for (std::size_t t = j + 1; t < clue.size(); ++t) rest += clue[t] + 1;
    for (int s = start; s + clue[j] + rest <= n; ++s)
        arrangements(clue, n, j + 1, s + clue[j] + 1, mask | (((1u << clue[j]) - 1) << s), out);
}

// What the line step must answer: the cells common to all arrangements that agree with the known cells.
bool expectedLine(const std::vector<uint32_t>& all, int n, uint32_t& filled, uint32_t& empty) {
    const uint32_t full = (1u << n) - 1;
    // Both start with all cells set and lose those that some fitting arrangement contradicts. For
    // {3} on 5 cells with nothing known, the arrangements cover cells 0-2, 1-3 and 2-4, so only
    // cell 2 stays filled and no cell is empty in all of them.
    uint32_t andF = full;
    uint32_t andE = full;
    bool any = false;
    for (uint32_t a : all) {
        if ((a & empty) != 0 || (a & filled) != filled) continue;
        any = true;
        andF &= a;
        andE &= ~a & full;
    }
    // Without a fitting arrangement the masks stay as they came, and checkLine then compares just
    // the two return values.
    if (!any) return false;
    filled = andF;
    empty = andE;
    return true;
}

// Runs the solver and the oracle on copies of the same known cells, as both write their answer
// into the masks they are given. ADD_FAILURE does not stop the caller, which is why the loops ask
// HasFailure themselves.
void checkLine(const std::vector<int>& clue, const std::vector<uint32_t>& all, int n, uint32_t f,
               uint32_t e) {
    uint32_t wantF = f;
    uint32_t wantE = e;
    const bool want = expectedLine(all, n, wantF, wantE);
    uint32_t gotF = f;
    uint32_t gotE = e;
    const bool got = solveLine(clue.data(), static_cast<int>(clue.size()), n, gotF, gotE);
    if (got != want || (got && (gotF != wantF || gotE != wantE))) {
        std::string text;
        for (int i = 0; i < n; ++i) text += ((f >> i) & 1u) ? '#' : ((e >> i) & 1u) ? 'x' : '.';
        ADD_FAILURE() << "n=" << n << " clue " << formatRuns(clue.data(), static_cast<int>(clue.size()))
                      << " line " << text << ": want " << want << " " << wantF << "/" << wantE << ", got "
                      << got << " " << gotF << "/" << gotE;
    }
}

TEST(LineStep, EveryClueAndEveryPartialStateUpToNineCells) {
    for (int n = 1; n <= 9; ++n) {
        std::map<std::vector<int>, std::vector<uint32_t>> clues;
        for (uint32_t m = 0; m < (1u << n); ++m) clues[clueOfMask(m, n)].push_back(m);
        // Each cell is unknown, filled or empty, so there are 3^n states, 19683 for 9 cells.
        int states = 1;
        for (int i = 0; i < n; ++i) states *= 3;
        for (const auto& [clue, lines] : clues) {
            std::vector<uint32_t> all;
            arrangements(clue, n, 0, 0, 0, all);
            ASSERT_EQ(all.size(), lines.size());  // the oracle itself agrees with plain enumeration
            // The base 3 digits of t are the cells: 0 unknown, 1 filled, 2 empty. For t = 5 the
            // digits are 2 then 1, so cell 0 is empty and cell 1 filled. No cell can be both.
            for (int t = 0; t < states; ++t) {
                uint32_t f = 0;
                uint32_t e = 0;
                for (int i = 0, v = t; i < n; ++i, v /= 3) {
                    if (v % 3 == 1) f |= 1u << i;
                    if (v % 3 == 2) e |= 1u << i;
                }
                checkLine(clue, all, n, f, e);
            }
            if (HasFailure()) return;
        }
    }
}

// Longer lines, 10 to 12 cells and a smaller share of 13 to 25: a random line gives the clue; the
// known cells are a random part of that line (solvable) or of a random other line (often
// contradictory).
TEST(LineStep, RandomPartialStatesUpToTwentyFiveCells) {
    std::mt19937 rng(testSeed());
    const int samples = scaled(40000);
    for (int s = 0; s < samples && !HasFailure(); ++s) {
        const int n = s % 10 ? 10 + static_cast<int>(rng() % 3) : 13 + static_cast<int>(rng() % 13);
        const uint32_t full = (1u << n) - 1;
        const double density = 0.2 + 0.6 * (rng() % 1000) / 1000.0;
        uint32_t line = 0;
        for (int i = 0; i < n; ++i)
            if ((rng() % 1000) < density * 1000) line |= 1u << i;
        const std::vector<int> clue = clueOfMask(line, n);
        const uint32_t source = (rng() % 4 == 0) ? static_cast<uint32_t>(rng()) & full : line;
        // Two random masks combined with AND keep about a quarter of the cells as known, leaving
        // the rest for the solver to work out.
        const uint32_t shown = static_cast<uint32_t>(rng()) & static_cast<uint32_t>(rng()) & full;
        std::vector<uint32_t> all;
        arrangements(clue, n, 0, 0, 0, all);
        // Filled and empty come from the same source line split by its own bits, so they cannot
        // overlap, a state the solver has to refuse.
        checkLine(clue, all, n, source & shown, ~source & shown & full);
    }
}

TEST(LineStep, RejectsMalformedInput) {
    uint32_t f = 0;
    uint32_t e = 0;
    const int three[] = {3};
    const int zero[] = {0};
    EXPECT_FALSE(solveLine(three, 1, 2, f, e));  // does not fit
    EXPECT_FALSE(solveLine(zero, 1, 5, f, e));   // zero-length run in the mask form
    EXPECT_FALSE(solveLine(three, 1, 0, f, e));
    EXPECT_FALSE(solveLine(three, 1, kMaxLineCells + 1, f, e));
    f = e = 1;
    EXPECT_FALSE(solveLine(three, 1, 5, f, e));  // a cell both filled and empty
    EXPECT_EQ(f, 1u);
    std::vector<int8_t> cells = {-1, -1, -1, -1, -1};
    // The overload on cells takes a 0 as an empty line, unlike the mask form above, which refuses
    // it. Here cells are -1 for unknown, 0 for empty and 1 for filled.
    EXPECT_TRUE(solveLine({0}, cells));  // [0] is the empty line
    EXPECT_EQ(cells, std::vector<int8_t>(5, 0));
    cells = {-1, -1, -1, -1, -1};
    EXPECT_TRUE(solveLine({3}, cells));
    EXPECT_EQ(cells, (std::vector<int8_t>{-1, -1, 1, -1, -1}));
}

// ---- grids -------------------------------------------------------------------------------------

StageData pictureOf(uint32_t bits, int n) {
    // Bit r * n + c is the cell in row r, column c, so counting bits upwards visits each n by n
    // picture once.
    StageData s{};
    s.width = s.height = n;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) s.grid[r][c] = (bits >> (r * n + c)) & 1u;
    return s;
}

std::vector<int8_t> cellsOf(const StageData& s) {
    std::vector<int8_t> cells;
    for (int r = 0; r < s.height; ++r)
        for (int c = 0; c < s.width; ++c)
            cells.push_back(countsAsFilled(s.grid[r][c], FillRule::Solution) ? 1 : 0);
    return cells;
}

TEST(GridSolver, UniquelySolvablePicturesOfSmallSquares) {
    // How many pictures of each size are the only solution of their own clues. For n = 2 that is
    // 14 of 16: the two diagonals share the clues {1}, {1} both ways and so rule each other out.
    const int expected[] = {2, 14, 384, 52362};
    for (int n = 1; n <= 4; ++n) {
        int unique = 0;
        int lineSolvable = 0;
        for (uint32_t bits = 0; bits < (1u << (n * n)); ++bits) {
            const StageData s = pictureOf(bits, n);
            SolveDetail detail;
            const SolveReport r = analyseStage(s, &detail);
            ASSERT_NE(r.verdict, Verdict::NoSolution) << "n=" << n << " picture " << bits;
            if (r.verdict == Verdict::Multiple) {
                ASSERT_EQ(detail.solutions.size(), 2u);
                ASSERT_NE(detail.solutions[0], detail.solutions[1]);
                continue;
            }
            ++unique;
            if (r.verdict == Verdict::LineSolvable) ++lineSolvable;
            ASSERT_EQ(detail.solutions.size(), 1u);
            ASSERT_EQ(detail.solutions[0], cellsOf(s)) << "n=" << n << " picture " << bits;
        }
        EXPECT_EQ(unique, expected[n - 1]) << "n=" << n;
        std::printf("n=%d: %d unique, %d of them line-solvable\n", n, unique, lineSolvable);
    }
}

// ---- brute force over small grids ----------------------------------------------------------------

struct Clues {
    std::vector<std::vector<int>> rows;
    std::vector<std::vector<int>> cols;
};

// Reads both clue sets off a picture given as row masks, bit c for column c. The inner loop
// gathers one column into a mask with bit r for row r, so clueOfMask serves both directions.
Clues cluesOf(const std::vector<uint32_t>& rows, int width, int height) {
    Clues c;
    for (int r = 0; r < height; ++r) c.rows.push_back(clueOfMask(rows[r], width));
    for (int col = 0; col < width; ++col) {
        uint32_t m = 0;
        for (int r = 0; r < height; ++r) m |= ((rows[r] >> col) & 1u) << r;
        c.cols.push_back(clueOfMask(m, height));
    }
    return c;
}

// Counts solutions (up to 2) row by row, cutting off when a column's finished runs leave its clue.
class BruteForce {
public:
    // Collects for each row the masks whose clue matches, trying all 2^width of them, at most 64
    // for the widths of 4 to 6 used here. Empty rows must come as {}, since clueOfMask never
    // yields {0}.
    BruteForce(const Clues& clues, int width, int height) : clues_(clues), width_(width), height_(height) {
        for (int r = 0; r < height; ++r) {
            rowOptions_.emplace_back();
            for (uint32_t m = 0; m < (1u << width); ++m)
                if (clueOfMask(m, width) == clues.rows[r]) rowOptions_.back().push_back(m);
        }
    }
    int count() {
        rows_.assign(height_, 0);
        found_ = 0;
        place(0);
        return found_;
    }

private:
    // Tests the first upto rows of each column against its clue. Runs that have ended must equal
    // the clue's numbers; a run touching the last placed row may still grow, so it just must not
    // be too long. With clue {2, 1} and the cells 1,1,0,1 so far, 2 is closed and 1 is open, and
    // both pass.
    bool columnsStillPossible(int upto) const {
        for (int c = 0; c < width_; ++c) {
            uint32_t m = 0;
            for (int r = 0; r < upto; ++r) m |= ((rows_[r] >> c) & 1u) << r;
            const std::vector<int> runs = clueOfMask(m, upto);
            const std::vector<int>& want = clues_.cols[c];
            const bool open = upto > 0 && ((m >> (upto - 1)) & 1u);
            const std::size_t closed = runs.size() - (open ? 1 : 0);
            // This also keeps the two lookups into want below within its bounds.
            if (runs.size() > want.size()) return false;
            for (std::size_t i = 0; i < closed; ++i)
                if (runs[i] != want[i]) return false;
            if (open && runs.back() > want[runs.size() - 1]) return false;
        }
        return true;
    }
    void place(int r) {
        if (found_ >= 2) return;
        if (r == height_) {
            // The pruning lets through columns with missing runs or a last run that is too short,
            // so the finished columns are compared in full. Rows need no check, as they come from
            // rowOptions_.
            if (cluesOf(rows_, width_, height_).cols == clues_.cols) ++found_;
            return;
        }
        for (uint32_t m : rowOptions_[r]) {
            // No undo is needed: the next mask overwrites this row, and the column test reads just
            // the rows up to r.
            rows_[r] = m;
            if (columnsStillPossible(r + 1)) place(r + 1);
        }
    }
    // A reference, so the clues have to outlive this object.
    const Clues& clues_;
    int width_;
    int height_;
    std::vector<std::vector<uint32_t>> rowOptions_;
    std::vector<uint32_t> rows_;
    int found_ = 0;
};

bool satisfies(const std::vector<int8_t>& cells, const Clues& clues, int width, int height) {
    std::vector<uint32_t> rows(height, 0);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            if (cells[r * width + c] < 0) return false;
            rows[r] |= static_cast<uint32_t>(cells[r * width + c]) << c;
        }
    const Clues got = cluesOf(rows, width, height);
    return got.rows == clues.rows && got.cols == clues.cols;
}

// BruteForce stops at two, so Multiple maps to 2 here and both sides count none, one or several.
int solutionsClaimed(const SolveReport& r) {
    return r.verdict == Verdict::NoSolution ? 0 : r.verdict == Verdict::Multiple ? 2 : 1;
}

TEST(GridSolver, AgreesWithBruteForceOnRandomSmallGrids) {
    std::mt19937 rng(testSeed());
    const int grids = scaled(300);
    for (int g = 0; g < grids && !HasFailure(); ++g) {
        const int width = 4 + static_cast<int>(rng() % 3);
        const int height = 4 + static_cast<int>(rng() % 3);
        const double density = 0.3 + 0.4 * (rng() % 100) / 100.0;
        auto randomRows = [&] {
            std::vector<uint32_t> rows(height, 0);
            for (uint32_t& m : rows)
                for (int c = 0; c < width; ++c)
                    if ((rng() % 100) < density * 100) m |= 1u << c;
            return rows;
        };
        Clues clues = cluesOf(randomRows(), width, height);
        if (g % 3 == 2)
            clues.cols = cluesOf(randomRows(), width, height).cols;  // mixed clues: often unsolvable
        SolveDetail detail;
        const SolveReport r = analyseClues(width, height, clues.rows, clues.cols, nullptr, &detail);
        const int want = BruteForce(clues, width, height).count();
        ASSERT_EQ(solutionsClaimed(r), want) << "grid " << g << " " << width << "x" << height;
        ASSERT_EQ(static_cast<int>(detail.solutions.size()), want);
        for (const std::vector<int8_t>& s : detail.solutions) ASSERT_TRUE(satisfies(s, clues, width, height));
        if (want == 2) {
            ASSERT_NE(detail.solutions[0], detail.solutions[1]);
        }
        // Solved by single lines alone: there are no search boards, and the board after line logic
        // is already the solution.
        if (r.verdict == Verdict::LineSolvable) {
            EXPECT_EQ(r.searchNodes, 0);
            EXPECT_EQ(detail.afterLineLogic, detail.solutions[0]);
        }
        if (r.verdict == Verdict::UniqueWithSearch) {
            EXPECT_GT(r.searchNodes, 0);
        }
    }
}

TEST(GridSolver, SolutionsOfLargerRandomGridsSatisfyTheirClues) {
    std::mt19937 rng(testSeed());
    for (int g = 0; g < 12; ++g) {
        // Sides alternate between 15 and 20. No brute force runs here; the solutions are checked
        // against the clues instead.
        const int n = 15 + 5 * (g % 2);
        std::vector<uint32_t> rows(n, 0);
        for (uint32_t& m : rows)
            for (int c = 0; c < n; ++c)
                if (rng() % 2) m |= 1u << c;
        const Clues clues = cluesOf(rows, n, n);
        SolveDetail detail;
        const SolveReport r = analyseClues(n, n, clues.rows, clues.cols, nullptr, &detail);
        ASSERT_NE(r.verdict, Verdict::NoSolution) << "grid " << g;
        ASSERT_EQ(detail.solutions.size(), r.verdict == Verdict::Multiple ? 2u : 1u);
        for (const std::vector<int8_t>& s : detail.solutions)
            EXPECT_TRUE(satisfies(s, clues, n, n)) << "grid " << g;
        // The source picture solves its own clues, so a sole solution has to be that picture.
        if (r.verdict != Verdict::Multiple) {
            std::vector<int8_t> picture;
            for (int rr = 0; rr < n; ++rr)
                for (int c = 0; c < n; ++c) picture.push_back((rows[rr] >> c) & 1u);
            EXPECT_EQ(detail.solutions[0], picture) << "grid " << g;
        }
    }
}

TEST(GridSolver, NodeCapGivesUpWithoutClaimingUniqueness) {
    // Permutation matrices: 720 solutions, none forced by line logic or by probing the empty board.
    const std::vector<std::vector<int>> ones(6, std::vector<int>{1});
    SolveDetail full;
    const SolveReport whole = analyseClues(6, 6, ones, ones, nullptr, &full);
    EXPECT_EQ(whole.verdict, Verdict::Multiple);
    EXPECT_EQ(full.solutions.size(), 2u);
    EXPECT_FALSE(full.gaveUp);
    // The full search must need more than one board, or the cap of 1 below would cut nothing off.
    ASSERT_GT(whole.searchNodes, 1);

    SolveDetail capped;
    const SolveReport cut = analyseClues(6, 6, ones, ones, nullptr, &capped, 1);
    // A search cut short still answers Multiple; gaveUp tells this apart from two solutions really
    // found.
    EXPECT_EQ(cut.verdict, Verdict::Multiple);
    EXPECT_TRUE(capped.gaveUp);
    EXPECT_LT(capped.solutions.size(), 2u);
    EXPECT_EQ(cut.searchNodes, 1);

    // A cap the search does not reach changes nothing.
    std::mt19937 rng(7);
    for (int tries = 0; tries < 500; ++tries) {
        StageData s{};
        s.width = s.height = 15;
        for (int r = 0; r < 15; ++r)
            for (int c = 0; c < 15; ++c) s.grid[r][c] = static_cast<int>(rng() % 2);
        // The uncapped run tells how many boards the picture needs. That exact number is then the
        // cap, so the test sits on the boundary.
        const SolveReport free = analyseStage(s);
        if (free.verdict != Verdict::UniqueWithSearch) continue;
        SolveDetail roomy;
        EXPECT_EQ(analyseStage(s, &roomy, free.searchNodes).verdict, Verdict::UniqueWithSearch);
        EXPECT_FALSE(roomy.gaveUp);
        return;
    }
    // Without this the test would pass without having tried a cap.
    FAIL() << "no random picture needing search found";
}

// ---- hand-made cases ---------------------------------------------------------------------------

TEST(GridSolver, SmallCases) {
    using V = std::vector<std::vector<int>>;
    // Givens are listed row by row: 1 filled, 0 empty, -1 unknown. In the second case the filled
    // corner uses up row 0 and column 0, so the other filled cell must be in row 1, column 1.
    struct Case {
        const char* what;
        int width;
        int height;
        V rows;
        V cols;
        std::vector<int8_t> givens;  // empty: none
        Verdict verdict;
    } cases[] = {
        {"diagonal pair has two solutions", 2, 2, {{1}, {1}}, {{1}, {1}}, {}, Verdict::Multiple},
        {"a given settles the diagonal",
         2,
         2,
         {{1}, {1}},
         {{1}, {1}},
         {1, -1, -1, -1},
         Verdict::LineSolvable},
        {"a given empty settles it too",
         2,
         2,
         {{1}, {1}},
         {{1}, {1}},
         {-1, 0, -1, -1},
         Verdict::LineSolvable},
        {"given against the clues",
         5,
         1,
         {{5}},
         {{1}, {1}, {1}, {1}, {1}},
         {-1, -1, 0, -1, -1},
         Verdict::NoSolution},
        {"rows and columns disagree", 2, 2, {{2}, {0}}, {{0}, {0}}, {}, Verdict::NoSolution},
        {"[] and [0] are both empty lines", 3, 2, {{3}, {}}, {{1}, {0, 1}, {1}}, {}, Verdict::LineSolvable},
        {"clue longer than its line", 3, 3, {{4}, {0}, {0}}, {{1}, {1}, {1}}, {}, Verdict::NoSolution},
        {"negative run", 2, 2, {{-1}, {1}}, {{1}, {1}}, {}, Verdict::NoSolution},
        {"too few row clues", 2, 2, {{1}}, {{1}, {1}}, {}, Verdict::NoSolution},
        {"givens of the wrong size", 2, 2, {{1}, {1}}, {{1}, {1}}, {1, -1, -1}, Verdict::NoSolution},
        {"no cells", 0, 0, {}, {}, {}, Verdict::NoSolution},
        {"wider than a board", 26, 1, {{1}}, V(26, std::vector<int>{}), {}, Verdict::NoSolution},
    };
    for (const Case& c : cases) {
        const SolveReport r =
            analyseClues(c.width, c.height, c.rows, c.cols, c.givens.empty() ? nullptr : &c.givens);
        EXPECT_EQ(r.verdict, c.verdict) << c.what << ": got " << verdictName(r.verdict);
    }
}

TEST(GridSolver, StageGivensComeFromFourAndFive) {
    StageData s{};
    s.width = s.height = 5;
    s.grid[0][0] = s.grid[1][1] = 1;  // the diagonal pair again: ambiguous alone
    EXPECT_EQ(analyseStage(s).verdict, Verdict::Multiple);
    s.grid[0][0] = kCellGivenFilled;  // still filled for the clues, and known from the start
    EXPECT_EQ(analyseStage(s).verdict, Verdict::LineSolvable);
    s.grid[0][0] = 1;
    // An empty cell at row 0, column 1 leaves column 0 for the run of row 0, which settles the
    // rest.
    s.grid[0][1] = kCellGivenEmpty;
    EXPECT_EQ(analyseStage(s).verdict, Verdict::LineSolvable);
    s.width = 0;
    EXPECT_EQ(analyseStage(s).verdict, Verdict::NoSolution);
}

TEST(GridSolver, VerdictNames) {
    EXPECT_STREQ(verdictName(Verdict::LineSolvable), "line-solvable");
    EXPECT_STREQ(verdictName(Verdict::UniqueWithSearch), "unique-with-search");
    EXPECT_STREQ(verdictName(Verdict::Multiple), "multiple");
    EXPECT_STREQ(verdictName(Verdict::NoSolution), "no-solution");
}

}  // namespace
}  // namespace puzzle
