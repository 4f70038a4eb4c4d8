// The difficulty grade of a stage, 1 (simple overlaps) to 5 (guessing), from what the solver had to do.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "puzzle/Solver.h"
#include "puzzle/StageData.h"

namespace puzzle {

// What it takes to solve a picture, in the order a player meets it:
//  1  every cell follows from single lines with the simple overlap rules (a cell covered by a run
//     in both its leftmost and its rightmost placement is filled, a cell no run can reach is
//     empty), in a short chain of rounds;
//  2  the simple rules in a long chain (many rounds, each waiting on cells the round before
//     decided), or some line needs the complete line step (all placements of its runs weighed
//     against each other) in a short chain;
//  3  the complete line step in a long chain;
//  4  single lines stall; trying one cell each way and meeting a contradiction at once finishes it;
//  5  the search must branch: guessing, or contradictions deeper than one cell.
// 0 means no grade: the clues have no solution, several, or the search gave up.
struct GradeReport {
    int grade = 0;
    SolveReport solve;
    int rounds = 0;             // rounds of the line logic that graded it (simple or complete)
    bool simpleSolves = false;  // the simple overlap rules alone decide every cell
    bool gaveUp = false;        // the search cap ran out
};

// A chain is long above 2 + 2 rounds per 5 cells of side (6 for 10 x 10): more than most shipped
// stages of the size need.
constexpr int longChainRounds(int side) {
    return 2 + 2 * ((side + 4) / 5);
}

// Grades a stage (clues from its solution, givens from the values 4 and 5) or a set of clues
// (givens as for analyseClues). maxSearchNodes as for analyseStage; 0 means no cap.
// `cancel` as for analyseStage: a worker's way to stop a search nobody waits for any more.
GradeReport gradeStage(const StageData& s, long maxSearchNodes = 0, SolveDetail* detail = nullptr,
                       const std::atomic<bool>* cancel = nullptr);
GradeReport gradeClues(int width, int height, const std::vector<std::vector<int>>& rowClues,
                       const std::vector<std::vector<int>>& colClues,
                       const std::vector<int8_t>* givens = nullptr, long maxSearchNodes = 0,
                       SolveDetail* detail = nullptr);

// Single lines alone, for a caller that must answer within a frame (a 25 x 25 picture takes well
// under a millisecond): true when they decide the stage, with `out` holding its grade 1..3 and the
// verdict LineSolvable, or prove that it has no solution (grade 0, NoSolution); false when they
// stall and only the search can tell.
bool gradeByLines(const StageData& s, GradeReport& out);

// The simple overlap rules on one line (masks as for solveLine): the leftmost and the rightmost
// placement of the runs that agree with the known cells, then the cells they settle. False when no
// placement agrees. Weaker than solveLine by design: it is what a beginner does with a line.
bool simpleLine(const int* clue, int k, int n, uint32_t& filled, uint32_t& empty);

}  // namespace puzzle
