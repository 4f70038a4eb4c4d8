// The board's rules: every change of a cell goes through Board::set, so counts, met numbers and completion
// never lag.
#include "puzzle/Board.h"

#include <algorithm>
#include <cstdlib>

namespace puzzle {

namespace {

int toInt(CellState s) {
    return static_cast<int>(s);
}

// A clue of two numbers is met in full when mask is 0b11. A count of 0 answers false, since the
// expected mask would be 0 too and an untouched line would pass as met.
bool allMet(uint16_t mask, const Runs& clue) {
    return clue.count > 0 && mask == static_cast<uint16_t>((1u << clue.count) - 1u);
}

// Keeps a run's ends near the grid, so a wild point cannot make a long walk; an end off the grid
// stays off it.
int nearGrid(int i) {
    return std::clamp(i, -1, kMaxSide);
}

}  // namespace

// Here s is the count of clue numbers and p the count of runs. Runs beyond a fully matched clue
// leave the mask full: clue [1,2] on runs [1,2,1] gives 0b11. A full mask therefore does not prove
// that the line equals its clue; finish compares the runs themselves.
uint16_t metNumbers(const int* clue, int s, const int* runs, int p) {
    uint16_t mask = 0;
    if (p <= 0 || s <= 0) return 0;
    int i = 0;
    for (;; ++i) {
        if (i >= p || i >= s) return mask;
        if (clue[i] != runs[i]) break;
        mask |= static_cast<uint16_t>(1u << i);
    }
    // Number i has just failed, so the right match covers only the numbers after it and the runs
    // from i on, and no run counts from both sides. Clue [3,1,2] on runs [1,2] breaks at i = 0, m
    // is min(2, 2), and the far end matches 2 and then 1: mask 0b110.
    const int m = std::min(s - i - 1, p - i);
    for (int t = 0; t < m; ++t)
        if (clue[s - 1 - t] == runs[p - 1 - t]) mask |= static_cast<uint16_t>(1u << (s - 1 - t));
    return mask;
}

void Board::reset(const StageData& stage) {
    *this = Board();
    // A size outside 0 to kMaxSide is cut to fit, since the loops below index fixed arrays by it.
    _width = std::clamp(stage.width, 0, kMaxSide);
    _height = std::clamp(stage.height, 0, kMaxSide);
    for (int r = 0; r < _height; ++r)
        for (int c = 0; c < _width; ++c) {
            _solution[r][c] = stage.grid[r][c];
            if (countsAsFilled(stage.grid[r][c], FillRule::Solution)) _solutionCells.push_back({c, r});
        }
    // The clues are derived from the solution, so the whole grid must be copied first: a column's
    // runs need every row. The met masks stay 0 until set evaluates a line.
    for (int r = 0; r < _height; ++r)
        _rowClues[r] = rowRuns(_solution, r, _width, FillRule::Solution, EmptyLine::Zero);
    for (int c = 0; c < _width; ++c)
        _columnClues[c] = columnRuns(_solution, c, _height, FillRule::Solution, EmptyLine::Zero);
}

bool Board::isGiven(int column, int row) const {
    const int v = solutionValue(column, row);
    return v == kCellGivenFilled || v == kCellGivenEmpty;
}

// EmptyLine::Zero is the form reset gives the clues, so sameRuns can match a line with no run
// against a clue of [0].
Runs Board::boardRowRuns(int row) const {
    return rowRuns(_cells, row, _width, FillRule::Board, EmptyLine::Zero);
}

Runs Board::boardColumnRuns(int column) const {
    return columnRuns(_cells, column, _height, FillRule::Board, EmptyLine::Zero);
}

bool Board::runsMatchClues() const {
    for (int r = 0; r < _height; ++r)
        if (!sameRuns(boardRowRuns(r), _rowClues[r])) return false;
    for (int c = 0; c < _width; ++c)
        if (!sameRuns(boardColumnRuns(c), _columnClues[c])) return false;
    return true;
}

// Unlike the completion test, this scan uses EmptyLine::None: a line without runs gives p = 0 and
// metNumbers returns 0, so a clue of [0] never shows as met. The min keeps metNumbers inside the
// runs array.
void Board::evaluateRow(int row) {
    int runs[kMaxLineRuns];
    const int p = scanRuns(&_cells[row][0], _width, 1, FillRule::Board, EmptyLine::None, runs, kMaxLineRuns);
    _rowMet[row] = metNumbers(_rowClues[row].nums, _rowClues[row].count, runs, std::min(p, kMaxLineRuns));
}

void Board::evaluateColumn(int column) {
    int runs[kMaxLineRuns];
    // Neighbours in a column lie kMaxSide ints apart in _cells whatever the board's own height or
    // width, hence the stride.
    const int p =
        scanRuns(&_cells[0][column], _height, kMaxSide, FillRule::Board, EmptyLine::None, runs, kMaxLineRuns);
    _columnMet[column] =
        metNumbers(_columnClues[column].nums, _columnClues[column].count, runs, std::min(p, kMaxLineRuns));
}

// The cell must be on the grid: nothing is checked here, and the callers filter first. An edit is
// recorded and both lines are evaluated even when the state stays the same.
void Board::set(Change& change, const CellPos& cell, CellState state) {
    int& slot = _cells[cell.row][cell.column];
    const CellState before = static_cast<CellState>(slot);
    // Each comparison counts as 0 or 1: Empty to Filled adds 1, Filled to Cross takes 1 away,
    // Filled to Filled changes nothing.
    _filled += (state == CellState::Filled) - (before == CellState::Filled);
    slot = toInt(state);
    change.cells.push_back({cell, before, state});
    evaluateRow(cell.row);
    evaluateColumn(cell.column);
    change.rows |= 1u << cell.row;
    change.columns |= 1u << cell.column;
}

// Must run after the steps are pushed or popped, because canUndo and canRedo are copied here.
// _solved stays set until reset, so solvedNow is reported once. Comparing the filled count first
// spares most changes the scan of every line.
void Board::finish(Change& change) {
    // Any change can find the board solved, one that changed nothing too: a stage with no filled
    // cell is solved as it opens.
    if (!_solved && _filled == solutionCount() && runsMatchClues()) {
        _solved = true;
        change.solvedNow = true;
    }
    change.filledCount = _filled;
    change.canUndo = canUndo();
    change.canRedo = canRedo();
}

// A new step makes the undone ones unreachable, so they go. At kUndoDepth steps the oldest is
// dropped to make room.
void Board::pushStep(Step&& step) {
    _redo.clear();
    if (static_cast<int>(_undo.size()) >= kUndoDepth) _undo.pop_front();
    _undo.push_back(std::move(step));
}

// Only `after` is replaced, so one undo returns to the state before the touch. A touch that fills
// a cell in a row with clue 0 records Empty to Filled; automatic filling then crosses it, and the
// merged edit reads Empty to Cross.
void Board::mergeInto(Step& step, const CellEdit& edit) {
    for (CellEdit& e : step)
        if (e.cell == edit.cell) {
            e.after = edit.after;
            return;
        }
    step.push_back(edit);
}

std::vector<CellPos> Board::strokeCells(const Move& move) const {
    std::vector<CellPos> out;
    if (move.kind == Move::Kind::Cancel) return out;
    // With column -40, row 2 to column 3, row 4, the start becomes column -1. The column distance
    // 4 beats the row distance 2, so the run stays on row 2 and yields columns 0 to 3.
    CellPos from{nearGrid(move.from.column), nearGrid(move.from.row)};
    CellPos to{nearGrid(move.to.column), nearGrid(move.to.row)};
    // A run that is not straight goes along its longer side, through its start (on a tie: down
    // the column, as the touch itself decides).
    const bool horizontal = std::abs(to.column - from.column) > std::abs(to.row - from.row);
    if (horizontal)
        to.row = from.row;
    else
        to.column = from.column;
    const int dc = to.column > from.column ? 1 : (to.column < from.column ? -1 : 0);
    const int dr = to.row > from.row ? 1 : (to.row < from.row ? -1 : 0);
    // The end test comes after the push, so a tap, where dc and dr are both 0, still yields its
    // one cell. The walk reaches `to` because the run was made straight above.
    for (CellPos p = from;; p.column += dc, p.row += dr) {
        if (inGrid(p)) out.push_back(p);
        if (p == to) break;
    }
    return out;
}

Change Board::place(const std::vector<std::pair<CellPos, int>>& cells) {
    Change change;
    for (const auto& [pos, state] : cells) {
        if (!inGrid(pos)) continue;
        if (state >= 0 && state <= 2) {
            set(change, pos, static_cast<CellState>(state));
        } else {
            // The cell goes out as an edit from its state to the same state, so the receiver can
            // show it again, but no line is evaluated and no row or column bit is set.
            const CellState now = cell(pos.column, pos.row);
            change.cells.push_back({pos, now, now});
        }
    }
    finish(change);
    return change;
}

Change Board::apply(const Move& move, bool autoFill) {
    Change change;
    // finish still runs, so the returned change carries the current count and flags.
    if (_solved || move.kind == Move::Kind::Cancel) {
        finish(change);
        return change;
    }
    const std::vector<CellPos> run = strokeCells(move);
    // This tests the raw ends of the move, not the clipped run: a drag that begins or ends off the
    // grid always paints and never toggles to Empty.
    const bool wholeRunOnGrid = inGrid(move.from) && inGrid(move.to) && !run.empty();
    bool madeStep = false;
    if (move.tool == kToolFill || move.tool == kToolCross) {
        CellState target = static_cast<CellState>(move.tool);
        if (wholeRunOnGrid && std::all_of(run.begin(), run.end(),
                                          [&](const CellPos& p) { return cell(p.column, p.row) == target; }))
            target = CellState::Empty;
        if (!run.empty()) {
            for (const CellPos& p : run) set(change, p, target);
            pushStep(Step(change.cells.begin(), change.cells.end()));
            madeStep = true;
        }
    } else if (move.tool == kToolClear) {
        // Cells already empty are skipped, so a sweep over nothing pushes no step and leaves the
        // redo steps alone.
        for (const CellPos& p : run)
            if (cell(p.column, p.row) != CellState::Empty) set(change, p, CellState::Empty);
        if (!change.cells.empty()) {
            pushStep(Step(change.cells.begin(), change.cells.end()));
            madeStep = true;
        }
    }
    finish(change);
    if (autoFill && !_solved) {
        const std::vector<CellEdit> proposal = proposeAutoFill();
        if (!proposal.empty()) {
            // The automatic edits are collected apart from the touch's own, so that only they are
            // merged into the step just pushed.
            Change filled;
            for (const CellEdit& e : proposal) set(filled, e.cell, e.after);
            if (madeStep) {
                for (const CellEdit& e : filled.cells) mergeInto(_undo.back(), e);
            } else {
                pushStep(Step(filled.cells.begin(), filled.cells.end()));
            }
            change.cells.insert(change.cells.end(), filled.cells.begin(), filled.cells.end());
            change.rows |= filled.rows;
            change.columns |= filled.columns;
            finish(change);
        }
    }
    return change;
}

std::vector<CellEdit> Board::proposeAutoFill() const {
    std::vector<CellEdit> out;
    int work[kMaxSide][kMaxSide];
    // The pass works on a copy, so the board is untouched and each line sees what earlier lines
    // proposed.
    std::copy(&_cells[0][0], &_cells[0][0] + kMaxSide * kMaxSide, &work[0][0]);
    // A cell the row pass set can be set again by the column pass (a row met by the player's
    // runs X-marks a cell that a full-length column then fills): it is proposed once, with its
    // last state.
    int proposed[kMaxSide][kMaxSide];
    std::fill(&proposed[0][0], &proposed[0][0] + kMaxSide * kMaxSide, -1);
    // Here onlyEmpty protects the player's marks on a line that is met, while a clue of 0 or of
    // the full length overwrites whatever mark disagrees.
    auto settle = [&](const Runs& clue, int length, const int* first, int stride, auto at) {
        int runs[kMaxLineRuns];
        const int p = scanRuns(first, length, stride, FillRule::Board, EmptyLine::None, runs, kMaxLineRuns);
        const uint16_t met = metNumbers(clue.nums, clue.count, runs, std::min(p, kMaxLineRuns));
        CellState target;
        bool onlyEmpty = false;
        if (allMet(met, clue)) {
            target = CellState::Cross;
            onlyEmpty = true;
        } else if (clue.count == 1 && clue.nums[0] == 0) {
            target = CellState::Cross;
        } else if (clue.count == 1 && clue.nums[0] == length) {
            target = CellState::Filled;
        } else {
            return;
        }
        for (int i = 0; i < length; ++i) {
            const CellPos pos = at(i);
            int& v = work[pos.row][pos.column];
            if (v == toInt(target) || (onlyEmpty && v != toInt(CellState::Empty))) continue;
            int& slot = proposed[pos.row][pos.column];
            if (slot < 0) {
                slot = static_cast<int>(out.size());
                // The first proposal for a cell takes `before` from the board's own state;
                // `proposed` keeps its index in out, so a later line changes only `after`.
                out.push_back({pos, static_cast<CellState>(v), target});
            } else {
                out[static_cast<size_t>(slot)].after = target;
            }
            v = toInt(target);
        }
    };
    // Rows go first and are not visited again after the columns, so what the columns set can open
    // further proposals only on the next call.
    for (int r = 0; r < _height; ++r)
        settle(_rowClues[r], _width, &work[r][0], 1, [r](int i) { return CellPos{i, r}; });
    for (int c = 0; c < _width; ++c)
        settle(_columnClues[c], _height, &work[0][c], kMaxSide, [c](int i) { return CellPos{c, i}; });
    return out;
}

Change Board::fillAutomatically() {
    Change change;
    if (!_solved) {
        for (const CellEdit& e : proposeAutoFill()) set(change, e.cell, e.after);
        if (!change.cells.empty()) pushStep(Step(change.cells.begin(), change.cells.end()));
    }
    finish(change);
    return change;
}

std::vector<CellPos> Board::hintCandidates() const {
    std::vector<CellPos> out;
    for (const CellPos& p : _solutionCells)
        if (cell(p.column, p.row) != CellState::Filled) out.push_back(p);
    return out;
}

Change Board::hint(const CellPos& pos) {
    Change change;
    const bool candidate = inGrid(pos) &&
                           countsAsFilled(_solution[pos.row][pos.column], FillRule::Solution) &&
                           cell(pos.column, pos.row) != CellState::Filled;
    if (_solved || !candidate) {
        finish(change);
        return change;
    }
    set(change, pos, CellState::Filled);
    // An old edit of the hinted cell would let undo or redo overwrite the hint. Steps left without
    // edits are removed as well, or an undo would appear to do nothing.
    auto forget = [&pos](auto& steps) {
        for (Step& step : steps)
            step.erase(
                std::remove_if(step.begin(), step.end(), [&pos](const CellEdit& e) { return e.cell == pos; }),
                step.end());
        steps.erase(std::remove_if(steps.begin(), steps.end(), [](const Step& step) { return step.empty(); }),
                    steps.end());
    };
    forget(_undo);
    forget(_redo);
    finish(change);
    return change;
}

Change Board::undo() {
    Change change;
    if (!_solved && !_undo.empty()) {
        Step step = std::move(_undo.back());
        _undo.pop_back();
        // The step moves to _redo directly, not through pushStep, which would clear the other
        // undone steps.
        for (auto it = step.rbegin(); it != step.rend(); ++it) set(change, it->cell, it->before);
        _redo.push_back(std::move(step));
    }
    finish(change);
    return change;
}

Change Board::redo() {
    Change change;
    if (!_solved && !_redo.empty()) {
        Step step = std::move(_redo.back());
        _redo.pop_back();
        for (const CellEdit& e : step) set(change, e.cell, e.after);
        // The same depth limit as in pushStep, kept here by hand because the remaining redo steps
        // must survive.
        if (static_cast<int>(_undo.size()) >= kUndoDepth) _undo.pop_front();
        _undo.push_back(std::move(step));
    }
    finish(change);
    return change;
}

}  // namespace puzzle
