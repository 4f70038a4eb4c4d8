// What must hold of a board model after any move, and random play that drives it; shared by the property test
// and the fuzz target.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "puzzle/Board.h"

namespace boardcheck {

// The runs of a line of board states, written here without the puzzle library's scanner so the
// checks do not lean on the code they check. Empty lines give no runs.
inline std::vector<int> runsOf(const puzzle::Board& b, bool row, int line) {
    std::vector<int> runs;
    const int n = row ? b.width() : b.height();
    int run = 0;
    for (int i = 0; i <= n; ++i) {
        const bool filled = i < n && (row ? b.cell(i, line) : b.cell(line, i)) == puzzle::CellState::Filled;
        if (filled) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    return runs;
}

inline std::vector<int> clueOf(const puzzle::Board& b, bool row, int line) {
    const puzzle::Runs& r = row ? b.rowClue(line) : b.columnClue(line);
    return std::vector<int>(r.nums, r.nums + r.count);
}

inline std::string gridText(const puzzle::Board& b) {
    std::string s;
    for (int r = 0; r < b.height(); ++r) {
        if (r) s += '/';
        for (int c = 0; c < b.width(); ++c) s += ".#x"[static_cast<int>(b.cell(c, r))];
    }
    return s;
}

// Every line's runs equal its clue (a clue [0] asks for an empty line).
inline bool allLinesMatch(const puzzle::Board& b) {
    for (int pass = 0; pass < 2; ++pass) {
        const bool row = pass == 0;
        for (int i = 0; i < (row ? b.height() : b.width()); ++i) {
            std::vector<int> runs = runsOf(b, row, i);
            if (runs.empty()) runs.push_back(0);
            if (runs != clueOf(b, row, i)) return false;
        }
    }
    return true;
}

// The checks that hold after every move; an empty string when all hold.
inline std::string invariants(const puzzle::Board& b) {
    std::ostringstream err;
    int filled = 0;
    for (int r = 0; r < b.height(); ++r)
        for (int c = 0; c < b.width(); ++c) filled += b.cell(c, r) == puzzle::CellState::Filled;
    if (filled != b.filledCount()) err << "counter " << b.filledCount() << " but " << filled << " filled; ";
    for (int pass = 0; pass < 2; ++pass) {
        const bool row = pass == 0;
        for (int i = 0; i < (row ? b.height() : b.width()); ++i) {
            const std::vector<int> clue = clueOf(b, row, i);
            const std::vector<int> runs = runsOf(b, row, i);
            const uint16_t met = row ? b.rowMet(i) : b.columnMet(i);
            const int s = static_cast<int>(clue.size()), p = static_cast<int>(runs.size());
            if (met >> s) err << (row ? "row " : "column ") << i << " has a met number past its clue; ";
            if (runs == clue && met != (1u << s) - 1u)
                err << (row ? "row " : "column ") << i << " matches its clue but not every number is met; ";
            for (int k = 0; k < s; ++k) {
                if (!((met >> k) & 1u)) continue;
                // A met number is the run at its place counted from the line's start or from its end.
                const bool fromStart = k < p && runs[k] == clue[k];
                const int j = p - s + k;
                const bool fromEnd = j >= 0 && j < p && runs[j] == clue[k];
                if (!fromStart && !fromEnd)
                    err << (row ? "row " : "column ") << i << " number " << k << " is met by no run; ";
            }
        }
    }
    if (b.solved() != allLinesMatch(b))
        err << "solved is " << b.solved() << " but the lines " << (allLinesMatch(b) ? "match" : "differ")
            << "; ";
    if (static_cast<int>(b.undoSteps().size()) > puzzle::Board::kUndoDepth)
        err << "more undo steps than kept; ";
    auto unique = [&err](const puzzle::Step& step) {
        bool seen[puzzle::kMaxSide][puzzle::kMaxSide] = {};
        for (const puzzle::CellEdit& e : step) {
            bool& s = seen[e.cell.row][e.cell.column];
            if (s) {
                err << "a step lists a cell twice; ";
                return;
            }
            s = true;
        }
    };
    for (const puzzle::Step& s : b.undoSteps()) unique(s);
    for (const puzzle::Step& s : b.redoSteps()) unique(s);
    return err.str();
}

// A small deterministic generator, so a seed means the same play on every machine. Anything with
// below(n) can drive the play instead (the fuzz target reads its choices from its input).
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed * 2654435761u + 0x9E3779B97F4A7C15ull) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 11);
    }
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// A random stage of the side: cells filled with the given density in percent, a few of them
// given (4 and 5), and no line of more than ten runs, as the stage files promise.
template <typename Source>
puzzle::StageData randomStage(Source& rng, int side, int density) {
    for (;;) {
        puzzle::StageData s{};
        s.width = s.height = side;
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                const bool filled = rng.below(100) < density;
                const bool given = rng.below(40) == 0;
                s.grid[r][c] = filled ? (given ? puzzle::kCellGivenFilled : puzzle::kCellFilled)
                                      : (given ? puzzle::kCellGivenEmpty : puzzle::kCellEmpty);
            }
        puzzle::Board probe(s);
        bool fits = true;
        for (int i = 0; i < side; ++i)
            fits = fits && !probe.rowClue(i).overflow && !probe.columnClue(i).overflow;
        if (fits) return s;
    }
}

// The given cells as the board opens with them.
inline std::vector<std::pair<puzzle::CellPos, int>> givenCells(const puzzle::StageData& s) {
    std::vector<std::pair<puzzle::CellPos, int>> out;
    for (int r = 0; r < s.height; ++r)
        for (int c = 0; c < s.width; ++c) {
            if (s.grid[r][c] == puzzle::kCellGivenFilled) out.push_back({{c, r}, 1});
            if (s.grid[r][c] == puzzle::kCellGivenEmpty) out.push_back({{c, r}, 2});
        }
    return out;
}

// One random action on the board, checked on its own terms (the preview is the lift, undo
// takes a move back exactly, redo makes it again). Returns what went wrong, or "".
template <typename Source>
std::string randomAction(puzzle::Board& b, Source& rng, bool& autoFill, std::string& did) {
    std::ostringstream err;
    const int kind = rng.below(20);
    auto randomCell = [&] {
        // Mostly on the grid, sometimes just off it (the clue bands, past the far edge).
        return puzzle::CellPos{rng.below(b.width() + 2) - 1, rng.below(b.height() + 2) - 1};
    };
    if (kind < 12) {
        const int tool = rng.below(10) == 0 ? 0 : 1 + rng.below(2);
        puzzle::CellPos from = randomCell(), to = from;
        if (kind >= 5) {
            if (rng.below(2))
                to.column = rng.below(b.width() + 2) - 1;
            else
                to.row = rng.below(b.height() + 2) - 1;
        }
        const puzzle::Move move =
            from == to ? puzzle::Move::tap(tool, from) : puzzle::Move::drag(tool, from, to);
        did = "move tool " + std::to_string(tool) + " (" + std::to_string(from.column) + "," +
              std::to_string(from.row) + ")-(" + std::to_string(to.column) + "," + std::to_string(to.row) +
              ")" + (autoFill ? " autofill" : "");
        const std::vector<puzzle::CellPos> preview = b.strokeCells(move);
        const std::string before = gridText(b);
        const bool wasSolved = b.solved();
        const puzzle::Change change = b.apply(move, autoFill);
        if (!wasSolved && (tool == 1 || tool == 2)) {
            bool same = change.cells.size() >= preview.size();
            for (size_t i = 0; same && i < preview.size(); ++i) same = change.cells[i].cell == preview[i];
            if (!same) err << "the lift changed other cells than the preview showed; ";
        }
        if (!change.cells.empty() && !b.solved()) {
            // Undo and redo on the board itself: it ends as it was, with the move made.
            const std::string after = gridText(b);
            b.undo();
            if (gridText(b) != before) err << "undo after the move gave " << gridText(b) << "; ";
            b.redo();
            if (gridText(b) != after) err << "redo after undo gave " << gridText(b) << "; ";
        }
    } else if (kind < 13) {
        did = "cancel";
        const std::string before = gridText(b);
        const puzzle::Change change = b.apply(puzzle::Move::cancel(), autoFill);
        if (!change.cells.empty() || gridText(b) != before) err << "a cancel changed cells; ";
    } else if (kind < 15) {
        did = "undo";
        b.undo();
    } else if (kind < 17) {
        did = "redo";
        b.redo();
    } else if (kind < 18) {
        did = "hint";
        const std::vector<puzzle::CellPos> candidates = b.hintCandidates();
        if (!candidates.empty()) {
            const puzzle::CellPos pick =
                candidates[static_cast<size_t>(rng.below(static_cast<int>(candidates.size())))];
            const puzzle::Change change = b.hint(pick);
            // Like a given cell, the hint's cell stays filled through every undo.
            puzzle::Board back = b;
            while (!change.cells.empty() && back.canUndo() && !back.solved()) back.undo();
            if (!change.cells.empty() && back.cell(pick.column, pick.row) != puzzle::CellState::Filled)
                err << "undo took a hint's cell back; ";
        }
    } else {
        autoFill = !autoFill;
        did = autoFill ? "auto-fill on" : "auto-fill off";
    }
    return err.str();
}

}  // namespace boardcheck
