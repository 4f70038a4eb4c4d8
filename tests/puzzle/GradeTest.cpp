// Tests of the difficulty grade: the simple line rules against the complete line step, and the grade
// of pictures built to be easy and hard.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "puzzle/Grade.h"

namespace puzzle {
namespace {

// Every clue of up to n cells and every partial state of its line.
TEST(SimpleLine, SoundAndWeakerThanTheCompleteStep) {
    long weaker = 0;
    for (int n = 1; n <= 8; ++n) {
        const uint32_t all = (1u << n) - 1;
        std::vector<std::vector<int>> clues;
        for (uint32_t m = 0; m <= all; ++m) {
            std::vector<int> clue;
            int run = 0;
            for (int i = 0; i <= n; ++i) {
                if (i < n && ((m >> i) & 1u)) {
                    ++run;
                } else if (run) {
                    clue.push_back(run);
                    run = 0;
                }
            }
            if (std::find(clues.begin(), clues.end(), clue) == clues.end()) clues.push_back(clue);
        }
        for (const auto& clue : clues) {
            for (uint32_t f = 0; f <= all; ++f) {
                for (uint32_t e = 0; e <= all; ++e) {
                    if (f & e) continue;
                    uint32_t cf = f, ce = e, sf = f, se = e;
                    const int k = static_cast<int>(clue.size());
                    const bool complete = solveLine(clue.data(), k, n, cf, ce);
                    const bool simple = simpleLine(clue.data(), k, n, sf, se);
                    ASSERT_EQ(simple, complete) << "n " << n << " filled " << f << " empty " << e;
                    if (!complete) continue;
                    ASSERT_EQ(sf & ~cf, 0u) << "n " << n << " filled " << f << " empty " << e;
                    ASSERT_EQ(se & ~ce, 0u) << "n " << n << " filled " << f << " empty " << e;
                    ASSERT_EQ(sf & f, f);
                    ASSERT_EQ(se & e, e);
                    weaker += (sf != cf || se != ce) ? 1 : 0;
                }
            }
        }
    }
    EXPECT_GT(weaker, 0) << "the simple rules must miss something the complete step finds";
    // The textbook overlap: a run of 4 in 6 empty cells fills the middle two.
    const int four[] = {4};
    uint32_t f = 0, e = 0;
    ASSERT_TRUE(simpleLine(four, 1, 6, f, e));
    EXPECT_EQ(f, 0b001100u);
    EXPECT_EQ(e, 0u);
}

StageData picture(const std::vector<std::string>& rows) {
    StageData s{};
    s.width = static_cast<int>(rows.at(0).size());
    s.height = static_cast<int>(rows.size());
    for (int r = 0; r < s.height; ++r)
        for (int c = 0; c < s.width; ++c)
            s.grid[r][c] = rows[r][c] == '#' ? 1 : rows[r][c] == '4' ? 4 : rows[r][c] == 'x' ? 5 : 0;
    return s;
}

// From easy to hard; each picture was built for its row (a cross, then pictures found by searching
// random ones for the technique they need).
TEST(Grade, PicturesBuiltEasyToHardGradeInOrder) {
    struct Case {
        const char* why;
        std::vector<std::string> rows;
        int grade;
        bool simple;  // the simple overlap rules alone decide it
    };
    const std::vector<Case> cases = {
        {"a cross: full lines and their overlaps", {"..#..", "..#..", "#####", "..#..", "..#.."}, 1, true},
        {"simple overlaps, a few rounds", {".....", "#..##", "#..##", "##.##", "...##"}, 1, true},
        {"simple overlaps in a long chain", {"...#.", "#.#..", "#.#..", "#.#..", "##.#."}, 2, true},
        {"needs the complete line step", {"###..", "###..", "#####", "..#.#", "..###"}, 2, false},
        {"the complete step in a long chain", {"###..", ".#.#.", "#...#", "..#.#", "..###"}, 3, false},
        {"line logic stalls; one cell tried each way settles it",
         {".#.#.", "..##.", "#....", "##..#", ".##.."},
         4,
         false},
        {"the search has to branch",
         {"#.#..#....", "..#..#..##", "###..#...#", "....#..##.", "...#.###..", "###.....##", "...##..##.",
          ".#..####..", "#...#.##..", "##..#....#"},
         5,
         false},
    };
    int previous = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const GradeReport g = gradeStage(picture(c.rows));
        EXPECT_EQ(g.grade, c.grade) << "rounds " << g.rounds << ", search boards " << g.solve.searchNodes;
        EXPECT_GE(g.grade, previous);
        previous = g.grade;
        EXPECT_EQ(g.simpleSolves, c.simple);
        EXPECT_EQ(g.solve.verdict, c.grade <= 3 ? Verdict::LineSolvable : Verdict::UniqueWithSearch);
        if (c.grade >= 4) {
            EXPECT_EQ(g.solve.searchNodes > 1, c.grade == 5);
        }
        // Single lines alone answer exactly for the pictures they decide, and leave the rest.
        GradeReport lines;
        ASSERT_EQ(gradeByLines(picture(c.rows), lines), c.grade <= 3);
        if (c.grade <= 3) {
            EXPECT_EQ(lines.grade, g.grade);
            EXPECT_EQ(lines.rounds, g.rounds);
            EXPECT_EQ(lines.simpleSolves, g.simpleSolves);
            EXPECT_EQ(lines.solve.verdict, Verdict::LineSolvable);
        }
    }
}

TEST(Grade, NoGradeWithoutExactlyOneSolutionAndGivensCount) {
    const StageData twoWays = picture({"#....", ".#...", ".....", ".....", "....."});
    EXPECT_EQ(gradeStage(twoWays).grade, 0);
    EXPECT_EQ(gradeStage(twoWays).solve.verdict, Verdict::Multiple);
    // One given filled cell leaves one solution, which single lines then find.
    const StageData given = picture({"4....", ".#...", ".....", ".....", "....."});
    EXPECT_EQ(gradeStage(given).solve.verdict, Verdict::LineSolvable);
    EXPECT_EQ(gradeStage(given).grade, 1);
    // The same through the clue interface, and clues that contradict.
    const std::vector<std::vector<int>> rows = {{5}, {}, {}, {}, {}};
    const std::vector<std::vector<int>> none = {{}, {}, {}, {}, {}};
    EXPECT_EQ(gradeClues(5, 5, rows, none).grade, 0);
    EXPECT_EQ(gradeClues(5, 5, rows, none).solve.verdict, Verdict::NoSolution);
    std::vector<int8_t> givens(25, -1);
    givens[0] = 1;
    const std::vector<std::vector<int>> diag = {{1}, {1}, {}, {}, {}};
    EXPECT_EQ(gradeClues(5, 5, diag, diag).grade, 0);
    EXPECT_EQ(gradeClues(5, 5, diag, diag, &givens).grade, 1);
    // A search cap that runs out gives no grade either.
    const StageData hard = picture({"#.#..#....", "..#..#..##", "###..#...#", "....#..##.", "...#.###..",
                                    "###.....##", "...##..##.", ".#..####..", "#...#.##..", "##..#....#"});
    const GradeReport capped = gradeStage(hard, 1);
    EXPECT_TRUE(capped.gaveUp);
    EXPECT_EQ(capped.grade, 0);
    // So does a search told to stop, and one told nothing finishes.
    std::atomic<bool> stop{true};
    const GradeReport stopped = gradeStage(hard, 0, nullptr, &stop);
    EXPECT_TRUE(stopped.gaveUp);
    EXPECT_EQ(stopped.solve.verdict, Verdict::Multiple);
    EXPECT_EQ(stopped.grade, 0);
    stop = false;
    EXPECT_EQ(gradeStage(hard, 0, nullptr, &stop).grade, 5);
}

}  // namespace
}  // namespace puzzle
