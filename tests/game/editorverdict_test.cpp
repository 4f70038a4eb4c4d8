// Tests of the editor's worker check: the verdict and the cells two solutions disagree on, and a
// worker that answers only for the newest drawing.
#include "EditorVerdict.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

puzzle::StageData picture(const std::vector<std::string>& rows) {
    puzzle::StageData s{};
    s.width = static_cast<int>(rows.at(0).size());
    s.height = static_cast<int>(rows.size());
    for (int r = 0; r < s.height; ++r)
        for (int c = 0; c < s.width; ++c) s.grid[r][c] = rows[r][c] == '#' ? 1 : 0;
    return s;
}

// Waits for the worker's next verdict; the ctest time-out catches a worker that never answers.
PictureVerdict next(EditorVerdict& worker) {
    PictureVerdict v;
    while (!worker.take(v)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return v;
}

TEST(EditorVerdict, TheCellsTwoSolutionsDisagreeOn) {
    struct Case {
        const char* why;
        std::vector<std::string> rows;
        puzzle::Verdict verdict;
        std::vector<int> differ;  // row-major cell indices
    };
    const std::vector<Case> cases = {
        {"two cells on a diagonal: the 2 x 2 square they span",
         {"#....", ".#...", ".....", ".....", "....."},
         puzzle::Verdict::Multiple,
         {0, 1, 5, 6}},
        {"the same square inside the grid",
         {".....", ".#...", "..#..", ".....", "....."},
         puzzle::Verdict::Multiple,
         {6, 7, 11, 12}},
        {"one solution", {"..#..", "..#..", "#####", "..#..", "..#.."}, puzzle::Verdict::LineSolvable, {}},
        {"needs guessing",
         {".#.#.", "..##.", "#....", "##..#", ".##.."},
         puzzle::Verdict::UniqueWithSearch,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const puzzle::StageData s = picture(c.rows);
        const PictureVerdict v = EditorVerdict::check(s, 7);
        EXPECT_EQ(v.generation, 7);
        EXPECT_EQ(v.grade.solve.verdict, c.verdict);
        if (c.verdict != puzzle::Verdict::Multiple) {
            EXPECT_TRUE(v.differ.empty());
            EXPECT_GT(v.grade.grade, 0);
            continue;
        }
        ASSERT_EQ(v.differ.size(), 25u);
        std::vector<int> differ;
        for (int i = 0; i < 25; ++i)
            if (v.differ[static_cast<size_t>(i)]) differ.push_back(i);
        EXPECT_EQ(differ, c.differ);
    }
}

TEST(EditorVerdict, OnlyTheNewestDrawingIsAnswered) {
    EditorVerdict worker;
    PictureVerdict v;
    EXPECT_FALSE(worker.take(v));
    worker.submit(picture({"#....", ".#...", ".....", ".....", "....."}), 1);
    v = next(worker);
    EXPECT_EQ(v.generation, 1);
    EXPECT_EQ(v.grade.solve.verdict, puzzle::Verdict::Multiple);
    EXPECT_FALSE(worker.take(v)) << "a verdict is handed out once";

    // A 25 x 25 picture of sparse noise keeps the search busy; the drawing after it must not wait
    // for that search, and is the last thing the worker says.
    std::mt19937 rng(5);
    puzzle::StageData noise{};
    noise.width = noise.height = 25;
    for (auto& row : noise.grid)
        for (int& cell : row) cell = rng() % 100 < 22 ? 1 : 0;
    worker.submit(noise, 2);
    worker.submit(picture({"..#..", "..#..", "#####", "..#..", "..#.."}), 3);
    do v = next(worker);
    while (v.generation != 3);
    EXPECT_EQ(v.grade.solve.verdict, puzzle::Verdict::LineSolvable);
    EXPECT_EQ(v.grade.grade, 1);
    // Left with a search running: the destructor stops it rather than waiting it out.
    worker.submit(noise, 4);
}

}  // namespace
