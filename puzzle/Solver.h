// Nonogram solver: a complete line step, line logic to a fixpoint, and search to prove uniqueness.
#pragma once

#include <cstdint>
#include <vector>

#include "puzzle/StageData.h"

namespace puzzle {

enum class Verdict {
    LineSolvable,      // line logic alone decides every cell: one solution, no guessing
    UniqueWithSearch,  // one solution, but line logic stalls and guessing is needed
    Multiple,          // two or more solutions (the search stops at the second)
    NoSolution,        // the clues contradict each other or the givens (or the input is malformed)
};
const char* verdictName(Verdict verdict);

// difficulty = (average over all cells of the line-logic round that decided the cell, a cell left
//               open by line logic counting as one round past the last)
//              + searchNodes
// A round processes every line that changed in the round before (the first round: every line), so
// a puzzle whose clues decide everything at a glance scores about 1, one that needs long chains of
// line deductions scores higher, and every guess the search has to make adds 1.
struct SolveReport {
    Verdict verdict = Verdict::NoSolution;
    double difficulty = 0;
    int lineSteps = 0;    // line-step calls, line logic and search together
    int searchNodes = 0;  // guesses: cells the search fixed by assumption
};

// Clues from the stage's solution (a cell counts as filled when its value is not 0 and not 5),
// givens from the values 4 (known filled) and 5 (known empty).
SolveReport analyseStage(const StageData& s);

// rowClues[r] / colClues[c]: the run lengths of each line; [] and [0] both mean an empty line.
// givens: width * height cells, row-major, -1 unknown, 0 empty, 1 filled. Sides of 1..25 cells.
SolveReport analyseClues(int width, int height, const std::vector<std::vector<int>>& rowClues,
                         const std::vector<std::vector<int>>& colClues, const std::vector<int8_t>* givens = nullptr);

// What the solver found, for tools that want more than the verdict. Cells are row-major,
// -1 unknown, 0 empty, 1 filled.
struct SolveDetail {
    std::vector<int8_t> afterLineLogic;  // the board where line logic alone stalls (or finishes)
    std::vector<std::vector<int8_t>> solutions;  // up to two solutions found by the search
};
SolveReport analyseClues(int width, int height, const std::vector<std::vector<int>>& rowClues,
                         const std::vector<std::vector<int>>& colClues, const std::vector<int8_t>* givens,
                         SolveDetail* detail);
SolveReport analyseStage(const StageData& s, SolveDetail* detail);

// ---- Line step -------------------------------------------------------------------------------

inline constexpr int kMaxLineCells = kMaxSide;

// The complete line step. A line of n cells (1..kMaxLineCells) is given as bit masks: bit i of
// `filled` / `empty` set when cell i is known filled / known empty. clue holds the k run lengths
// (all positive; k = 0 for an empty line). On return the masks hold every cell that is filled /
// empty in all arrangements of the clue that agree with the known cells. Returns false, leaving
// the masks as they were, when no arrangement agrees (a contradiction).
bool solveLine(const int* clue, int k, int n, uint32_t& filled, uint32_t& empty);

// The same on a cell vector (-1 unknown, 0 empty, 1 filled); a clue of [0] means an empty line.
bool solveLine(const std::vector<int>& clue, std::vector<int8_t>& cells);

}  // namespace puzzle
