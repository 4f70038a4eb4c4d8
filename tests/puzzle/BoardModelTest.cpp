// The board model's rules as text-grid tables, the faults found where two rules meet, and random play checked
// after every move.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "BoardChecks.h"
#include "puzzle/Board.h"

namespace {

using boardcheck::gridText;
using puzzle::Board;
using puzzle::CellPos;
using puzzle::Move;

// A stage from text rows: '#' filled, '.' empty, 'O' given filled, 'X' given X.
puzzle::StageData stageOf(const std::vector<std::string>& rows) {
    puzzle::StageData s{};
    s.height = static_cast<int>(rows.size());
    s.width = static_cast<int>(rows[0].size());
    for (int r = 0; r < s.height; ++r)
        for (int c = 0; c < s.width; ++c) {
            const char ch = rows[r][c];
            s.grid[r][c] = ch == '#' ? 1 : ch == 'O' ? 4 : ch == 'X' ? 5 : 0;
        }
    return s;
}

// A board of the stage with its given cells, then the cells drawn as '.#x' rows joined by '/'
// placed on it (no undo step), as a saved board comes back.
Board boardOf(const std::vector<std::string>& solution, const std::string& cells = "") {
    const puzzle::StageData stage = stageOf(solution);
    Board b(stage);
    b.place(boardcheck::givenCells(stage));
    std::vector<std::pair<CellPos, int>> placed;
    int r = 0, c = 0;
    for (char ch : cells) {
        if (ch == '/') {
            ++r;
            c = 0;
            continue;
        }
        placed.push_back({{c, r}, ch == '#' ? 1 : ch == 'x' ? 2 : 0});
        ++c;
    }
    b.place(placed);
    return b;
}

// The met numbers of every line that has one: "r0:(2) 1" is row 0's clue [2, 1] with its 2 met.
std::string metText(const Board& b) {
    std::string out;
    for (int pass = 0; pass < 2; ++pass) {
        const bool row = pass == 0;
        for (int i = 0; i < (row ? b.height() : b.width()); ++i) {
            const puzzle::Runs& clue = row ? b.rowClue(i) : b.columnClue(i);
            const uint16_t met = row ? b.rowMet(i) : b.columnMet(i);
            if (!met) continue;
            if (!out.empty()) out += " | ";
            out += (row ? "r" : "c") + std::to_string(i) + ":";
            for (int k = 0; k < clue.count; ++k) {
                if (k) out += ' ';
                const std::string n = std::to_string(clue.nums[k]);
                out += (met >> k) & 1u ? "(" + n + ")" : n;
            }
        }
    }
    return out;
}

Move tap(int tool, int c, int r) {
    return Move::tap(tool, {c, r});
}
Move drag(int tool, int c1, int r1, int c2, int r2) {
    return Move::drag(tool, {c1, r1}, {c2, r2});
}

// ---------------------------------------------------------------------------------------------
// The rule of met numbers

TEST(BoardRules, MetNumbersByTheLeftAndRightMatch) {
    struct Case {
        std::vector<int> clue, runs;
        const char* met;  // one character per number: '1' met
    };
    const Case cases[] = {
        {{2, 1}, {2}, "10"},
        {{2, 1}, {2, 1}, "11"},
        {{2, 1}, {3, 1}, "01"},
        {{1, 2, 3, 4}, {5, 2, 9, 4}, "0101"},
        {{2}, {2, 1}, "1"},
        {{12, 3}, {}, "00"},
        {{0}, {}, "0"},
        {{3, 3}, {3, 3, 3}, "11"},                  // the left match runs out of clue
        {{1, 1, 1}, {2, 1, 1, 1, 1, 1, 1}, "011"},  // the right match compares only as far as it may
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "1111111111"},
    };
    for (const Case& c : cases) {
        const uint16_t mask = puzzle::metNumbers(c.clue.data(), static_cast<int>(c.clue.size()),
                                                 c.runs.data(), static_cast<int>(c.runs.size()));
        std::string got;
        for (size_t k = 0; k < c.clue.size(); ++k) got += (mask >> k) & 1u ? '1' : '0';
        EXPECT_EQ(got, c.met) << "clue " << puzzle::formatRuns(c.clue.data(), static_cast<int>(c.clue.size()))
                              << " runs "
                              << puzzle::formatRuns(c.runs.data(), static_cast<int>(c.runs.size()));
    }
}

// ---------------------------------------------------------------------------------------------
// Moves as tables: a board drawn as text, one or more moves, and everything a player sees after.

struct MoveCase {
    const char* name;
    std::vector<std::string> solution;
    std::string before;
    std::vector<Move> moves;
    bool autoFill;
    std::string grid;
    int counter;
    std::string met;
    bool solved;
};

void runCases(const std::vector<MoveCase>& cases) {
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        Board b = boardOf(c.solution, c.before);
        for (const Move& m : c.moves) b.apply(m, c.autoFill);
        EXPECT_EQ(gridText(b), c.grid);
        EXPECT_EQ(b.filledCount(), c.counter);
        EXPECT_EQ(metText(b), c.met);
        EXPECT_EQ(b.solved(), c.solved);
        EXPECT_EQ(boardcheck::invariants(b), "");
    }
}

const std::vector<std::string> kCross = {"#.#", "...", "#.#"};  // rows and columns [1,1] [0] [1,1]

TEST(BoardMoves, TapsAndDrags) {
    runCases({
        {"a tap fills", kCross, "", {tap(1, 0, 0)}, false, "#../.../...", 1, "r0:(1) 1 | c0:(1) 1", false},
        {"a second tap clears", kCross, "", {tap(1, 0, 0), tap(1, 0, 0)}, false, ".../.../...", 0, "", false},
        {"X on a filled cell", kCross, "#../.../...", {tap(2, 0, 0)}, false, "x../.../...", 0, "", false},
        {"a drag over filled, filled, X fills all",
         kCross,
         "##x/.../...",
         {drag(1, 0, 0, 2, 0)},
         false,
         "###/.../...",
         3,
         "c0:(1) 1 | c2:(1) 1",
         false},
        {"a drag over filled cells clears them",
         kCross,
         "##./.../...",
         {drag(1, 0, 0, 1, 0)},
         false,
         ".../.../...",
         0,
         "",
         false},
        {"a drag goes either way", kCross, "", {drag(2, 2, 2, 2, 0)}, false, "..x/..x/..x", 0, "", false},
        {"from the clue band onto the grid: never a clear",
         kCross,
         "#../.../...",
         {drag(1, -1, 0, 0, 0)},
         false,
         "#../.../...",
         1,
         "r0:(1) 1 | c0:(1) 1",
         false},
        {"wholly off the grid: nothing",
         kCross,
         "",
         {drag(1, -1, -1, 2, -1)},
         false,
         ".../.../...",
         0,
         "",
         false},
        {"a tool that is no tool changes nothing",
         kCross,
         "",
         {tap(0, 1, 1), tap(7, 1, 1)},
         false,
         ".../.../...",
         0,
         "",
         false},
        {"a cancel changes nothing",
         kCross,
         "#../.../...",
         {Move::cancel()},
         true,
         "#../.../...",
         1,
         "r0:(1) 1 | c0:(1) 1",
         false},
        {"the last cell solves",
         kCross,
         "#.#/.../#..",
         {tap(1, 2, 2)},
         false,
         "#.#/.../#.#",
         4,
         "r0:(1) (1) | r2:(1) (1) | c0:(1) (1) | c2:(1) (1)",
         true},
        {"a solved board takes no more moves",
         kCross,
         "#.#/.../#..",
         {tap(1, 2, 2), tap(1, 1, 1)},
         false,
         "#.#/.../#.#",
         4,
         "r0:(1) (1) | r2:(1) (1) | c0:(1) (1) | c2:(1) (1)",
         true},
        {"X marks play no part in solving",
         kCross,
         "#x#/xxx/#x.",
         {tap(1, 2, 2)},
         false,
         "#x#/xxx/#x#",
         4,
         "r0:(1) (1) | r2:(1) (1) | c0:(1) (1) | c2:(1) (1)",
         true},
        {"another answer to the same clues solves",
         {"#.", ".#"},
         ".#/..",
         {tap(1, 0, 1)},
         false,
         ".#/#.",
         2,
         "r0:(1) | r1:(1) | c0:(1) | c1:(1)",
         true},
    });
}

TEST(BoardMoves, AutomaticFilling) {
    const std::vector<std::string> fullRow = {"#####", "#....", "..#..", "....#", "#...#"};
    const std::vector<std::string> zeroRow = {"#.#..", ".....", "#.#..", "..#..", "#...."};
    runCases({
        // The row of full length is filled by the first touch elsewhere, and everything a player
        // reads follows: the counter counts it, its clue and the numbers it met in the columns are
        // pink, and columns 1 and 3, met by it, have the rest of their cells X-marked.
        {"a full-length row on the first touch",
         fullRow,
         "",
         {tap(2, 2, 3)},
         true,
         "#####/.x.x./.x.x./.xxx./.x.x.",
         5,
         "r0:(5) | c0:2 (1) | c1:(1) | c2:(1) 1 | c3:(1) | c4:(1) 2",
         false},
        // Column 0 [1,1,1] was met in part by the fill at (0,1) in the row of clue 0. The same
        // pass X-marks that row (and the columns of clue 0), and column 0, with no filled cell
        // left, is judged afresh: nothing is met, and its solution cells stay empty.
        {"a line judged after the lines before it",
         zeroRow,
         "",
         {tap(1, 0, 1)},
         true,
         ".x.xx/xxxxx/.x.xx/.x.xx/.x.xx",
         0,
         "",
         false},
        {"automatic filling that completes the board solves it",
         {"###", "#..", "#.."},
         "...",
         {tap(1, 0, 1)},
         true,
         "###/#xx/#xx",
         5,
         "r0:(3) | r1:(1) | r2:(1) | c0:(3) | c1:(1) | c2:(1)",
         true},
        {"the rest of a met row is X-marked",
         {"##.#."},
         "",
         {tap(1, 0, 0), tap(1, 1, 0), tap(1, 3, 0)},
         true,
         "##x#x",
         3,
         "r0:(2) (1) | c0:(1) | c1:(1) | c3:(1)",
         true},
        // Row 0 is met by the player's cell in the wrong place, so its other cells are X-marked;
        // column 0, of full length, then fills one of them. The step holds that cell once.
        {"a cell two lines settle is set once",
         {"#..", "#..", "#.."},
         ".#./.../...",
         {tap(1, 9, 9)},
         true,
         "#xx/#xx/#xx",
         3,
         "r0:(1) | r1:(1) | r2:(1) | c0:(3)",
         true},
    });
}

// ---------------------------------------------------------------------------------------------
// Steps: undo, redo, and what automatic filling and hints do to them

TEST(BoardSteps, AutomaticFillingJoinsTheTouchAndNeverGrowsAStep) {
    const std::vector<std::string> stage = {"#####", "#....", "..#..", "....#", "#...#"};
    Board b = boardOf(stage);
    b.apply(tap(1, 0, 4), true);
    ASSERT_EQ(b.undoSteps().size(), 1u);
    const size_t first = b.undoSteps().back().size();
    // The tap, the full row, and the rest of columns 1 and 3, which the row met.
    EXPECT_EQ(first, 1u + 5u + 8u);
    // A thousand touches on the clue band: nothing changes, so nothing is recorded.
    for (int i = 0; i < 1000; ++i) b.apply(tap(1, -1, 2), true);
    EXPECT_EQ(b.undoSteps().size(), 1u);
    EXPECT_EQ(b.undoSteps().back().size(), first);
    // Undo takes the touch and what it caused back together.
    b.undo();
    EXPECT_EQ(gridText(b), "...../...../...../...../.....");
    EXPECT_FALSE(b.canUndo());
}

TEST(BoardSteps, ATouchThatChangesNoCellStillGivesAutomaticFillingAnUndoStep) {
    Board b = boardOf({"...", "###", "#.#"});
    const puzzle::Change change = b.apply(tap(1, 5, 5), true);  // off the grid
    EXPECT_EQ(gridText(b), "xxx/###/.x.");  // row [0], row [3], and column 1's [1] met by it
    EXPECT_TRUE(change.canUndo);
    EXPECT_TRUE(b.canUndo());
    b.undo();
    EXPECT_EQ(gridText(b), ".../.../...");
}

TEST(BoardSteps, UndoKeepsFiftyOneStepsAndRedoMakesThemAgain) {
    Board b = boardOf(std::vector<std::string>(10, "#.#.#.#.#."));
    for (int i = 0; i < 52; ++i) b.apply(tap(2, i % 10, i / 10), false);
    EXPECT_EQ(b.undoSteps().size(), 51u);
    EXPECT_EQ(b.undoSteps().front().front().cell, (CellPos{1, 0}));  // the first tap was dropped
    const std::string all = gridText(b);
    b.undo();
    b.undo();
    const std::string twoBack = gridText(b);
    EXPECT_TRUE(b.canRedo());
    b.redo();
    b.redo();
    EXPECT_EQ(gridText(b), all);
    EXPECT_FALSE(b.canRedo());
    // A new move ends what can be made again.
    b.undo();
    b.undo();
    EXPECT_EQ(gridText(b), twoBack);
    b.apply(tap(1, 9, 9), false);
    EXPECT_FALSE(b.canRedo());
    b.redo();
    EXPECT_EQ(b.cell(0, 5), puzzle::CellState::Empty);  // tap 50 stays undone
}

TEST(BoardSteps, AHintIsNoStepAndIsNeverUndone) {
    Board b = boardOf({"##.", "...", "..."});
    b.apply(tap(2, 0, 0), false);  // an X on a solution cell
    b.apply(tap(1, 2, 2), false);
    ASSERT_EQ(b.hintCandidates(), (std::vector<CellPos>{{0, 0}, {1, 0}}));
    b.hint({0, 0});
    EXPECT_EQ(b.undoSteps().size(), 1u);  // the X's step held only that cell: it is gone
    b.undo();
    b.undo();
    EXPECT_EQ(gridText(b), "#../.../...");
    EXPECT_EQ(b.filledCount(), 1);
    // Anything but a candidate changes nothing.
    EXPECT_TRUE(b.hint({0, 0}).cells.empty());
    EXPECT_TRUE(b.hint({2, 2}).cells.empty());
    EXPECT_TRUE(b.hint({-1, 0}).cells.empty());
}

TEST(BoardSteps, AHintThatCompletesTheBoardSolvesIt) {
    Board b = boardOf({"#.", ".#"}, "#./.x");
    const puzzle::Change change = b.hint({1, 1});
    EXPECT_TRUE(change.solvedNow);
    EXPECT_TRUE(b.solved());
    EXPECT_TRUE(b.hint({1, 1}).cells.empty());
}

TEST(BoardSteps, UndoThatLeavesTheBoardSolvedSolvesIt) {
    // A hint takes its cell out of every step, so undo can reach a board never seen before.
    Board b = boardOf({"#.", ".#"}, "#./..");
    b.apply(tap(1, 1, 0), false);  // an extra cell
    b.apply(tap(2, 1, 1), false);  // an X on the last solution cell
    b.hint({1, 1});
    EXPECT_FALSE(b.solved());  // the extra cell is still there
    const puzzle::Change change = b.undo();
    EXPECT_EQ(gridText(b), "#./.#");
    EXPECT_TRUE(change.solvedNow);
    EXPECT_TRUE(b.solved());

    Board c = boardOf({"#.", ".#"}, "##/..");
    c.apply(tap(1, 1, 1), false);
    c.apply(tap(2, 1, 0), false);
    EXPECT_TRUE(c.solved());
    EXPECT_FALSE(c.undo().solvedNow);  // a solved board is over: undo does nothing
    EXPECT_EQ(gridText(c), "#x/.#");

    Board d = boardOf({"#.", ".#"}, "#./..");
    d.apply(tap(1, 1, 0), false);
    d.apply(tap(1, 1, 1), false);
    d.undo();  // back to one cell
    d.apply(tap(1, 1, 1), false);
    EXPECT_FALSE(d.solved());
    d.undo();
    d.undo();  // the extra cell goes, the last one stays
    EXPECT_EQ(gridText(d), "#./..");
    d.redo();
    EXPECT_EQ(gridText(d), "##/..");
}

TEST(BoardSteps, AStageWithNoFilledCellIsSolvedAsItOpens) {
    Board b(stageOf({"..X", "...", "..."}));
    EXPECT_FALSE(b.solved());  // nothing has looked yet
    const puzzle::Change change = b.place(boardcheck::givenCells(stageOf({"..X", "...", "..."})));
    EXPECT_TRUE(change.solvedNow);
    EXPECT_TRUE(b.apply(tap(1, 0, 0), false).cells.empty());
}

TEST(BoardSteps, PlacedCellsAreNoStepAndOddStatesLeaveTheCell) {
    Board b = boardOf({"O.X", "...", "..."});
    EXPECT_EQ(gridText(b), "#.x/.../...");
    EXPECT_TRUE(b.isGiven(0, 0));
    EXPECT_TRUE(b.isGiven(2, 0));
    EXPECT_FALSE(b.isGiven(1, 0));
    EXPECT_FALSE(b.canUndo());
    const puzzle::Change change = b.place({{{1, 1}, 9}, {{5, 5}, 1}, {{1, 2}, 2}});
    ASSERT_EQ(change.cells.size(), 2u);  // the odd state is reported, unchanged; off the grid is skipped
    EXPECT_EQ(change.cells[0].before, change.cells[0].after);
    EXPECT_EQ(gridText(b), "#.x/.../.x.");
    EXPECT_EQ(b.solutionCount(), 1);
}

TEST(BoardSteps, ThePreviewIsExactlyWhatTheLiftChanges) {
    Board b = boardOf(std::vector<std::string>(5, "#.#.#"));
    // Not straight: along the longer side, and down the column on a tie.
    EXPECT_EQ(b.strokeCells(drag(1, 1, 1, 3, 2)), (std::vector<CellPos>{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(b.strokeCells(drag(1, 1, 1, 3, 3)), (std::vector<CellPos>{{1, 1}, {1, 2}, {1, 3}}));
    EXPECT_EQ(b.strokeCells(drag(1, 4, 0, -9, 0)),
              (std::vector<CellPos>{{4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}}));
    EXPECT_TRUE(b.strokeCells(Move::cancel()).empty());
    const puzzle::Change change = b.apply(drag(1, 4, 0, -9, 0), false);
    ASSERT_EQ(change.cells.size(), 5u);
    EXPECT_EQ(change.cells.back().cell, (CellPos{0, 0}));
}

// ---------------------------------------------------------------------------------------------
// Random play on random stages of every size, checked after every move.

uint64_t seedFromEnvironment() {
    if (const char* s = std::getenv("TILVANE_SEED"); s && *s) return std::strtoull(s, nullptr, 10);
    return static_cast<uint64_t>(std::time(nullptr));
}

TEST(BoardProperties, RandomMovesKeepEveryRule) {
    const uint64_t seed = seedFromEnvironment();
    std::printf("BoardProperties seed %llu (replay with TILVANE_SEED=%llu)\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
    RecordProperty("seed", std::to_string(seed));
    boardcheck::Rng rng(seed);
    int solvedBoards = 0;
    for (int round = 0; round < 150; ++round) {
        const int side = 5 * (1 + round % 5);
        const puzzle::StageData stage = boardcheck::randomStage(rng, side, 25 + rng.below(50));
        Board b(stage);
        b.place(boardcheck::givenCells(stage));
        bool autoFill = rng.below(2) == 0;
        std::string history;
        for (int step = 0; step < 400; ++step) {
            std::string did;
            std::string err = boardcheck::randomAction(b, rng, autoFill, did);
            history += did + "\n";
            if (err.empty()) err = boardcheck::invariants(b);
            ASSERT_EQ(err, "") << "seed " << seed << ", round " << round << ", side " << side << ", after:\n"
                               << history << "grid " << gridText(b);
            // Solving on purpose now and then: the solution's cells, one tap each.
            if (step == 200 && round % 3 == 0)
                for (int r = 0; r < side; ++r)
                    for (int c = 0; c < side; ++c) {
                        const bool want =
                            puzzle::countsAsFilled(stage.grid[r][c], puzzle::FillRule::Solution);
                        if (want != (b.cell(c, r) == puzzle::CellState::Filled)) b.apply(tap(1, c, r), false);
                    }
        }
        solvedBoards += b.solved();
    }
    // Some boards were solved along the way, so the checks of a solved board ran too.
    EXPECT_GT(solvedBoards, 0) << "seed " << seed;
}

}  // namespace
