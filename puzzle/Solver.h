// Nonogram solver: a complete line step, line logic to a fixpoint, and search to prove uniqueness.
#pragma once

#include <atomic>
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

// difficulty = (average over all cells of the line-logic round that decided the cell; givens count
//               0, cells line logic leaves open count one round past the last)
//              + searchNodes
//              + cells the search settled by probing (one value led to a contradiction)
// Line logic starts with every line queued and takes queued lines in order; a round is one pass
// over the lines queued by the round before. A picture whose clues decide everything at a glance
// scores about 1, long chains of line deductions score more (a few rounds), and every board the
// search has to look at or "what if" it has to try adds 1, so any stage that needs guessing scores
// above a line-solvable stage of the same size with short chains.
struct SolveReport {
    Verdict verdict = Verdict::NoSolution;
    double difficulty = 0;
    int lineSteps = 0;    // line-step calls, line logic and search together
    int searchNodes = 0;  // boards the search examined, restarts included (0 when line logic decides)
};

// Clues from the stage's solution (a cell counts as filled when its value is not 0 and not 5),
// givens from the values 4 (known filled) and 5 (known empty).
SolveReport analyseStage(const StageData& s);

// rowClues[r] / colClues[c]: the run lengths of each line; [] and [0] both mean an empty line.
// givens: width * height cells, row-major, -1 unknown, 0 empty, 1 filled. Sides of 1..25 cells.
SolveReport analyseClues(int width, int height, const std::vector<std::vector<int>>& rowClues,
                         const std::vector<std::vector<int>>& colClues,
                         const std::vector<int8_t>* givens = nullptr);

// What the solver found, for tools that want more than the verdict. Cells are row-major,
// -1 unknown, 0 empty, 1 filled.
struct SolveDetail {
    std::vector<int8_t> afterLineLogic;          // the board where line logic alone stalls (or ends)
    std::vector<std::vector<int8_t>> solutions;  // the solutions found, at most two
    long probes = 0;                             // cells the search tried both ways
    long probeFixes = 0;                         // of those, settled because one way contradicted
    bool gaveUp = false;                         // maxSearchNodes ran out before a verdict
};

// The same with details, and with an optional cap on the boards the search may examine, for tools
// that must not wait on a pathological picture (random noise of low density can take minutes).
// maxSearchNodes 0 means no cap. When the cap runs out the verdict is Multiple (one solution was
// not shown) and detail->gaveUp is set.
SolveReport analyseClues(int width, int height, const std::vector<std::vector<int>>& rowClues,
                         const std::vector<std::vector<int>>& colClues, const std::vector<int8_t>* givens,
                         SolveDetail* detail, long maxSearchNodes = 0);
SolveReport analyseStage(const StageData& s, SolveDetail* detail, long maxSearchNodes = 0);

// The same, stopping early once another thread sets `cancel` (checked before every search board):
// the verdict is then Multiple with detail->gaveUp, as when the cap runs out. For a worker whose
// answer nobody waits for any more.
SolveReport analyseStage(const StageData& s, SolveDetail* detail, long maxSearchNodes,
                         const std::atomic<bool>* cancel);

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
