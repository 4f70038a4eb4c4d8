// The rules of one board, with no drawing: cells, clues, moves, met clue numbers, automatic filling,
// completion, hints, undo and redo.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "puzzle/Runs.h"
#include "puzzle/StageData.h"

namespace puzzle {

// What a cell of the board holds. Given cells (stage values 4 and 5) start Filled or Cross and
// are told apart by Board::isGiven, not by a state of their own.
enum class CellState : int { Empty = 0, Filled = 1, Cross = 2 };

// The two tools of the play screen; any other value changes no cell.
inline constexpr int kToolFill = 1;
inline constexpr int kToolCross = 2;
// The desktop's clearing stroke (the middle button, Shift with the left, Backspace): every cell
// of the run empties. It is no tool of the play screen's buttons.
inline constexpr int kToolClear = 3;

struct CellPos {
    int column = 0;
    int row = 0;
    friend bool operator==(const CellPos&, const CellPos&) = default;
};

// One cell a change set: what it held before and what it holds after.
struct CellEdit {
    CellPos cell;
    CellState before = CellState::Empty;
    CellState after = CellState::Empty;
};

// A player's stroke. A tap is one cell; a drag a straight run on one row or one column, from
// `from` to `to`; either end may lie off the grid (a drag that starts over the clue band), and
// only the run's cells on the grid change. A cancel is a touch the system took back.
struct Move {
    enum class Kind { Tap, Drag, Cancel };
    Kind kind = Kind::Tap;
    int tool = 0;
    CellPos from, to;

    static Move tap(int tool, CellPos cell) { return {Kind::Tap, tool, cell, cell}; }
    static Move drag(int tool, CellPos from, CellPos to) { return {Kind::Drag, tool, from, to}; }
    static Move cancel() { return {Kind::Cancel, 0, {}, {}}; }
};

// What one change did, for whoever shows the board: every cell it set (in order; the same cell
// may come twice when automatic filling follows a touch), the lines whose met numbers were
// evaluated again, and the counts and flags after it.
struct Change {
    std::vector<CellEdit> cells;
    uint32_t rows = 0;     // bit r: row r was evaluated again
    uint32_t columns = 0;  // bit c: column c
    int filledCount = 0;
    bool solvedNow = false;  // this change completed the board (reported once)
    bool canUndo = false;
    bool canRedo = false;

    bool touched(const CellPos& c) const {
        for (const CellEdit& e : cells)
            if (e.cell == c) return true;
        return false;
    }
};

// The cells one undo step changed, each once, with the state it had before the step.
using Step = std::vector<CellEdit>;

class Board {
public:
    static constexpr int kUndoDepth = 51;

    Board() = default;
    explicit Board(const StageData& stage) { reset(stage); }
    // A fresh, empty board of the stage: no cell set yet (see place for given and saved cells).
    void reset(const StageData& stage);

    int width() const { return _width; }
    int height() const { return _height; }
    bool inGrid(int column, int row) const {
        return column >= 0 && column < _width && row >= 0 && row < _height;
    }
    bool inGrid(const CellPos& c) const { return inGrid(c.column, c.row); }
    // Empty for anything off the grid.
    CellState cell(int column, int row) const {
        return inGrid(column, row) ? static_cast<CellState>(_cells[row][column]) : CellState::Empty;
    }
    // The stage gave this cell (value 4 or 5).
    bool isGiven(int column, int row) const;
    int solutionValue(int column, int row) const { return inGrid(column, row) ? _solution[row][column] : 0; }

    const Runs& rowClue(int row) const { return _rowClues[clampLine(row)]; }
    const Runs& columnClue(int column) const { return _columnClues[clampLine(column)]; }
    // Whether number k of a line's clue is met by the runs now on the line (shown pink).
    bool rowNumberMet(int row, int k) const { return (_rowMet[clampLine(row)] >> k) & 1u; }
    bool columnNumberMet(int column, int k) const { return (_columnMet[clampLine(column)] >> k) & 1u; }
    // Bit k set: number k of the clue is met.
    uint16_t rowMet(int row) const { return _rowMet[clampLine(row)]; }
    uint16_t columnMet(int column) const { return _columnMet[clampLine(column)]; }
    // The runs now on a line as the completion test reads them (an empty line is [0]; a line with
    // more runs than a clue holds is marked overflow and matches nothing).
    Runs boardRowRuns(int row) const;
    Runs boardColumnRuns(int column) const;

    int filledCount() const { return _filled; }
    // The solution's filled cells, row-major.
    const std::vector<CellPos>& solutionCells() const { return _solutionCells; }
    int solutionCount() const { return static_cast<int>(_solutionCells.size()); }
    bool solved() const { return _solved; }
    // Every row's and column's runs equal its clue (the cells filled need not be the stored
    // solution's: a stage with two answers is solved by either).
    bool runsMatchClues() const;

    bool canUndo() const { return !_undo.empty(); }
    bool canRedo() const { return !_redo.empty(); }
    const std::deque<Step>& undoSteps() const { return _undo; }
    const std::vector<Step>& redoSteps() const { return _redo; }

    // The cells a move would change, from its start, on the grid only: the drag preview.
    std::vector<CellPos> strokeCells(const Move& move) const;

    // Sets cells without an undo step (a saved board coming back, the given cells, a direct
    // set). A state outside 0 to 2 leaves its cell as it is but still reports it, and cells off
    // the grid are skipped.
    Change place(const std::vector<std::pair<CellPos, int>>& cells);
    // A player's touch. The run takes the tool, or is cleared when every cell of it already holds
    // that tool's mark (kToolClear: the run's marked cells empty, and a run with none makes no
    // step); the cells it changes are one undo step. With `autoFill`, what automatic
    // filling then proposes joins that step (or makes its own when the touch changed nothing).
    // A cancel changes nothing. A solved board takes no more moves.
    Change apply(const Move& move, bool autoFill);
    // What automatic filling would set now: the empty cells of every line whose numbers are all
    // met become X; a line whose clue is 0 becomes all X and one whose clue is its full length all
    // filled. Only cells that would really change are proposed, each line judged on the cells as
    // the lines before it in the pass left them.
    std::vector<CellEdit> proposeAutoFill() const;
    // Applies that proposal as an undo step of its own.
    Change fillAutomatically();
    // The solution cells a hint can reveal: every one not filled, row-major.
    std::vector<CellPos> hintCandidates() const;
    // Fills a hint candidate. It is no undo step, and like a given cell it is never undone: the
    // cell leaves every recorded step. Anything but a candidate changes nothing.
    Change hint(const CellPos& cell);
    Change undo();
    // Makes the last undone step again; possible until the next new step.
    Change redo();

private:
    static int clampLine(int i) { return i < 0 ? 0 : (i >= kMaxSide ? kMaxSide - 1 : i); }
    // The one path every change takes: sets the cells, evaluates the lines they lie on, counts,
    // and tests for completion.
    void set(Change& change, const CellPos& cell, CellState state);
    void finish(Change& change);
    void evaluateRow(int row);
    void evaluateColumn(int column);
    void pushStep(Step&& step);
    static void mergeInto(Step& step, const CellEdit& edit);

    int _width = 0;
    int _height = 0;
    int _solution[kMaxSide][kMaxSide] = {};
    int _cells[kMaxSide][kMaxSide] = {};  // CellState values, kept as int for the run scanner
    Runs _rowClues[kMaxSide];
    Runs _columnClues[kMaxSide];
    uint16_t _rowMet[kMaxSide] = {};
    uint16_t _columnMet[kMaxSide] = {};
    std::vector<CellPos> _solutionCells;
    int _filled = 0;
    bool _solved = false;
    std::deque<Step> _undo;
    std::vector<Step> _redo;
};

// Which numbers of a clue the runs on its line meet: the left match from the first number as
// far as they agree, then, past the first difference, the right match from the far end, which
// compares position by position and stops at nothing. Bit k of the result is number k.
uint16_t metNumbers(const int* clue, int clueCount, const int* runs, int runCount);

}  // namespace puzzle
