// Nonogram solver: dynamic-programming line step, a queue of changed lines, depth-first search.
#include "puzzle/Solver.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "puzzle/Runs.h"

namespace puzzle {

namespace {

constexpr int kMaxClue = kMaxLineRuns;  // runs that fit in the longest line
constexpr int kMaxLines = 2 * kMaxSide;
static_assert(kMaxLineCells <= 25 && kMaxLines <= 64,
              "the line cache packs a line and two 25-bit masks into 64 bits");

}  // namespace

const char* verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::LineSolvable:
            return "line-solvable";
        case Verdict::UniqueWithSearch:
            return "unique-with-search";
        case Verdict::Multiple:
            return "multiple";
        case Verdict::NoSolution:
            return "no-solution";
    }
    return "unknown";
}

// ---- Line step -------------------------------------------------------------------------------
//
// Bit j of fwd[i]: cells [0, i) can hold exactly the runs 0..j-1 and end with an empty cell before
//                  i (or i == 0), so run j may start at i.
// Bit j of bwd[i]: cells [i, n] can hold exactly the runs j..k-1, starting fresh at i.
// Cell n is a virtual empty cell, so every run can be followed by a gap. A cell can be empty when
// some arrangement leaves it as a plain gap (fwd[i] & bwd[i+1]) or as the gap just after a run; it
// can be filled when some placement of a run that both sides accept covers it.

bool solveLine(const int* clue, int k, int n, uint32_t& filled, uint32_t& empty) {
    if (n < 1 || n > kMaxLineCells || k < 0 || k > kMaxClue) return false;
    const uint32_t all = (1u << n) - 1;
    if ((filled & empty) != 0 || ((filled | empty) & ~all) != 0) return false;
    int need = k > 0 ? k - 1 : 0;
    for (int j = 0; j < k; ++j) {
        if (clue[j] <= 0) return false;
        need += clue[j];
    }
    if (need > n) return false;

    // emptyBefore[i]: known-empty cells among [0, i), so "no known-empty cell in [s, e)" is O(1).
    uint8_t emptyBefore[kMaxLineCells + 2];
    emptyBefore[0] = 0;
    for (int i = 0; i < n; ++i)
        emptyBefore[i + 1] = static_cast<uint8_t>(emptyBefore[i] + ((empty >> i) & 1u));
    const auto canEmpty = [&](int i) { return i >= n || ((filled >> i) & 1u) == 0; };
    // fits[j][s]: run j can stand at s..s+len-1 with the cell after it empty.
    const auto fits = [&](int j, int s) {
        const int e = s + clue[j];
        return e <= n && emptyBefore[e] == emptyBefore[s] && canEmpty(e);
    };

    // Run j can only start between its earliest and latest start, whatever the known cells say.
    int earliest[kMaxClue + 1];
    int latest[kMaxClue + 1];
    {
        int pos = 0;
        for (int j = 0; j < k; ++j) earliest[j] = pos, pos += clue[j] + 1;
        pos = n;
        for (int j = k - 1; j >= 0; --j) pos -= clue[j], latest[j] = pos, pos -= 1;
    }

    // fwd[i] / bwd[i] hold, as bits over j, the run counts for which the state at i is reachable;
    // usually only a few runs can be near a given cell, so the loops visit few bits.
    uint16_t fwd[kMaxLineCells + 2] = {};
    uint16_t bwd[kMaxLineCells + 2] = {};
    const uint16_t lastRun = static_cast<uint16_t>(1u << k);
    fwd[0] = 1;
    for (int i = 0; i <= n; ++i) {
        const uint16_t here = fwd[i];
        if (here == 0) continue;
        if (canEmpty(i)) fwd[i + 1] |= here;
        for (uint32_t m = here & (lastRun - 1u); m != 0; m &= m - 1) {
            const int j = std::countr_zero(m);
            if (i <= latest[j] && fits(j, i)) fwd[i + clue[j] + 1] |= static_cast<uint16_t>(1u << (j + 1));
        }
    }
    if ((fwd[n + 1] & lastRun) == 0) return false;

    bwd[n + 1] = lastRun;
    for (int i = n; i >= 0; --i) {
        uint16_t here = canEmpty(i) ? bwd[i + 1] : 0;
        // Run j may start at i when the rest from its end on can hold runs j+1..k-1.
        for (int j = 0; j < k; ++j) {
            if (i < earliest[j] || i > latest[j]) continue;
            if (((bwd[i + clue[j] + 1] >> (j + 1)) & 1u) && fits(j, i))
                here |= static_cast<uint16_t>(1u << j);
        }
        bwd[i] = here;
    }

    uint32_t canBeEmpty = 0;
    uint32_t canBeFilled = 0;
    for (int i = 0; i < n; ++i)
        if (canEmpty(i) && (fwd[i] & bwd[i + 1]) != 0) canBeEmpty |= 1u << i;
    for (int s = 0; s < n; ++s) {
        for (uint32_t m = fwd[s] & bwd[s] & (lastRun - 1u); m != 0; m &= m - 1) {
            const int j = std::countr_zero(m);
            const int e = s + clue[j];
            if (!fits(j, s) || ((bwd[e + 1] >> (j + 1)) & 1u) == 0) continue;
            canBeFilled |= ((1u << clue[j]) - 1) << s;
            if (e < n) canBeEmpty |= 1u << e;
        }
    }
    filled = all & ~canBeEmpty;
    empty = all & ~canBeFilled;
    return true;
}

bool solveLine(const std::vector<int>& clue, std::vector<int8_t>& cells) {
    const int n = static_cast<int>(cells.size());
    if (n < 1 || n > kMaxLineCells) return false;
    int runs[kMaxClue];
    int k = 0;
    if (!clueRuns(clue, runs, kMaxClue, k)) return false;
    uint32_t filled = 0;
    uint32_t empty = 0;
    for (int i = 0; i < n; ++i) {
        if (cells[i] == 1)
            filled |= 1u << i;
        else if (cells[i] == 0)
            empty |= 1u << i;
    }
    if (!solveLine(runs, k, n, filled, empty)) return false;
    for (int i = 0; i < n; ++i) cells[i] = ((filled >> i) & 1u) ? 1 : ((empty >> i) & 1u) ? 0 : -1;
    return true;
}

// ---- Grid solver -----------------------------------------------------------------------------

namespace {

struct Clues {
    int width = 0;
    int height = 0;
    int rowK[kMaxSide] = {};
    int colK[kMaxSide] = {};
    int row[kMaxSide][kMaxClue] = {};
    int col[kMaxSide][kMaxClue] = {};
};

// Known cells, kept twice (by rows and by columns) so every line step reads its masks directly.
struct Board {
    uint32_t rowFilled[kMaxSide];
    uint32_t rowEmpty[kMaxSide];
    uint32_t colFilled[kMaxSide];
    uint32_t colEmpty[kMaxSide];
    int unknown;
};

// Line results seen during a search, keyed by line and known cells. Probing asks the same lines the
// same questions over and over; a hit costs one multiply and a compare. Entries of earlier solves
// are told apart by a generation number, so the table is never cleared between puzzles.
class LineCache {
public:
    static constexpr int kBits = 16;

    struct Entry {
        uint64_t key;
        uint32_t generation;
        uint32_t filled;
        uint32_t empty;
        bool ok;
    };

    // The calling thread's table, with a fresh generation for one solve.
    static LineCache& forThisSolve() {
        thread_local LineCache cache;
        if (++cache.generation_ == 0) {  // wrapped: old generations could match again
            std::fill(cache.entries_.begin(), cache.entries_.end(), Entry{});
            cache.generation_ = 1;
        }
        return cache;
    }

    Entry& slot(uint64_t key) { return entries_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kBits)]; }
    uint32_t generation() const { return generation_; }

private:
    LineCache() : entries_(std::size_t{1} << kBits, Entry{}) {}
    std::vector<Entry> entries_;
    uint32_t generation_ = 0;
};

class GridSolver {
public:
    explicit GridSolver(const Clues& clues) : c_(clues) {}

    // Line logic before the search runs uncached: most stages never get further, and a cache would
    // only slow them down.
    void startCaching() { cache_ = &LineCache::forThisSolve(); }

    bool solveCached(int line, bool isRow, int idx, uint32_t& f, uint32_t& e) {
        if (!cache_) {
            return isRow ? solveLine(c_.row[idx], c_.rowK[idx], c_.width, f, e)
                         : solveLine(c_.col[idx], c_.colK[idx], c_.height, f, e);
        }
        const uint64_t key = (static_cast<uint64_t>(line) << 50) | (static_cast<uint64_t>(f) << 25) | e;
        LineCache::Entry& entry = cache_->slot(key);
        if (entry.key == key && entry.generation == cache_->generation()) {
            if (entry.ok) f = entry.filled, e = entry.empty;
            return entry.ok;
        }
        const bool ok = isRow ? solveLine(c_.row[idx], c_.rowK[idx], c_.width, f, e)
                              : solveLine(c_.col[idx], c_.colK[idx], c_.height, f, e);
        entry = LineCache::Entry{key, cache_->generation(), f, e, ok};
        return ok;
    }

    // Line logic to a fixpoint from the seed lines; lines 0..h-1 are rows, h..h+w-1 columns. With
    // roundSum, every decided cell adds the number of the round that decided it, and roundCount
    // receives the number of rounds (both for the difficulty figure).
    bool propagate(Board& b, const int* seeds, int seedCount, double* roundSum, int* roundCount) {
        int current[kMaxLines];
        int next[kMaxLines];
        bool queued[kMaxLines] = {};
        int currentCount = 0;
        for (int s = 0; s < seedCount; ++s) {
            if (!queued[seeds[s]]) queued[seeds[s]] = true, current[currentCount++] = seeds[s];
        }
        int round = 0;
        while (currentCount > 0) {
            ++round;
            int nextCount = 0;
            for (int q = 0; q < currentCount; ++q) {
                const int line = current[q];
                queued[line] = false;
                ++lineSteps_;
                const bool isRow = line < c_.height;
                const int idx = isRow ? line : line - c_.height;
                uint32_t& known1 = isRow ? b.rowFilled[idx] : b.colFilled[idx];
                uint32_t& known0 = isRow ? b.rowEmpty[idx] : b.colEmpty[idx];
                uint32_t f = known1;
                uint32_t e = known0;
                const bool ok = solveCached(line, isRow, idx, f, e);
                if (!ok) return false;
                const uint32_t newF = f & ~known1;
                const uint32_t newE = e & ~known0;
                if ((newF | newE) == 0) continue;
                known1 = f;
                known0 = e;
                const int decided = std::popcount(newF | newE);
                b.unknown -= decided;
                if (roundSum) *roundSum += static_cast<double>(decided) * round;
                const int crossBase = isRow ? c_.height : 0;
                for (uint32_t m = newF | newE; m != 0; m &= m - 1) {
                    const int x = std::countr_zero(m);
                    const uint32_t bit = 1u << idx;
                    if (isRow) {
                        if ((newF >> x) & 1u)
                            b.colFilled[x] |= bit;
                        else
                            b.colEmpty[x] |= bit;
                    } else {
                        if ((newF >> x) & 1u)
                            b.rowFilled[x] |= bit;
                        else
                            b.rowEmpty[x] |= bit;
                    }
                    const int cross = crossBase + x;
                    if (!queued[cross]) queued[cross] = true, next[nextCount++] = cross;
                }
            }
            std::copy(next, next + nextCount, current);
            currentCount = nextCount;
        }
        if (roundCount) *roundCount = round;
        return true;
    }

    void setCell(Board& b, int r, int col, bool fill) const {
        if (fill) {
            b.rowFilled[r] |= 1u << col;
            b.colFilled[col] |= 1u << r;
        } else {
            b.rowEmpty[r] |= 1u << col;
            b.colEmpty[col] |= 1u << r;
        }
        --b.unknown;
    }

    static bool sameCells(const Board& a, const Board& b, int height) {
        return std::equal(a.rowFilled, a.rowFilled + height, b.rowFilled);
    }

    void addSolution(const Board& b, std::vector<Board>& solutions) const {
        for (const Board& s : solutions)
            if (sameCells(s, b, c_.height)) return;
        solutions.push_back(b);
    }

    enum class Probe { Dead, Solved, Branch };

    // Tries every unknown cell both ways with line logic. A value that leads to a contradiction fixes
    // the cell to the other value, and cells that both values decide alike are fixed too; when a
    // whole pass fixes nothing, the cell whose weaker value still decides the most cells is the one
    // to branch on. Complete boards met on the way are solutions.
    Probe probe(Board& b, int& bestRow, int& bestCol, std::vector<Board>& solutions) {
        for (;;) {
            bool fixed = false;
            long bestScore = -1;
            for (int r = 0; r < c_.height; ++r) {
                for (int col = 0; col < c_.width; ++col) {
                    if (((b.rowFilled[r] | b.rowEmpty[r]) >> col) & 1u) continue;
                    Board t[2] = {b, b};
                    bool ok[2];
                    const int seeds[2] = {r, c_.height + col};
                    for (int v = 0; v < 2; ++v) {
                        setCell(t[v], r, col, v == 1);
                        ++probes_;
                        ok[v] = propagate(t[v], seeds, 2, nullptr, nullptr);
                        if (ok[v] && t[v].unknown == 0) {
                            addSolution(t[v], solutions);
                            if (solutions.size() >= 2) return Probe::Dead;
                        }
                    }
                    if (!ok[0] && !ok[1]) return Probe::Dead;
                    if (!ok[0] || !ok[1]) {
                        b = ok[1] ? t[1] : t[0];
                        ++probeFixes_;
                        fixed = true;
                        if (b.unknown == 0) return Probe::Solved;
                        continue;
                    }
                    if (applyCommon(b, t[0], t[1])) {
                        fixed = true;
                        if (!propagate(b, changedLines_, changedCount_, nullptr, nullptr)) return Probe::Dead;
                        if (b.unknown == 0) {
                            addSolution(b, solutions);
                            return Probe::Solved;
                        }
                        continue;
                    }
                    const long d0 = b.unknown - t[0].unknown;
                    const long d1 = b.unknown - t[1].unknown;
                    long score = std::min(d0, d1) * 1024 + std::max(d0, d1);
                    if (randomise_)
                        score += static_cast<long>(nextRandom() % static_cast<uint64_t>(score / 2 + 1));
                    if (score > bestScore) bestScore = score, bestRow = r, bestCol = col;
                }
            }
            if (!fixed) return Probe::Branch;
        }
    }

    // Sets in b the cells that boards x and y (both grown from b) decided alike; remembers the lines
    // touched, for the propagation that follows.
    bool applyCommon(Board& b, const Board& x, const Board& y) {
        changedCount_ = 0;
        bool colTouched[kMaxSide] = {};
        for (int r = 0; r < c_.height; ++r) {
            const uint32_t known = b.rowFilled[r] | b.rowEmpty[r];
            const uint32_t f = x.rowFilled[r] & y.rowFilled[r] & ~known;
            const uint32_t e = x.rowEmpty[r] & y.rowEmpty[r] & ~known;
            if ((f | e) == 0) continue;
            changedLines_[changedCount_++] = r;
            for (uint32_t m = f | e; m != 0; m &= m - 1) {
                const int col = std::countr_zero(m);
                setCell(b, r, col, (f >> col) & 1u);
                colTouched[col] = true;
            }
        }
        for (int col = 0; col < c_.width; ++col)
            if (colTouched[col]) changedLines_[changedCount_++] = c_.height + col;
        return changedCount_ > 0;
    }

    // Depth-first search with probing, continuing from the boards on `stack` and giving up after
    // `budget` boards. Returns true when it is done: the stack is exhausted (everything below it was
    // searched) or two solutions are known.
    bool depthFirst(std::vector<Board>& stack, std::vector<Board>& solutions, long budget) {
        for (long examined = 0; !stack.empty() && solutions.size() < 2; ++examined) {
            if (examined >= budget) return false;
            if ((nodeLimit_ > 0 && searchNodes_ >= nodeLimit_) ||
                (cancel_ && cancel_->load(std::memory_order_relaxed))) {
                gaveUp_ = true;
                return true;
            }
            Board b = stack.back();
            stack.pop_back();
            ++searchNodes_;
            int r = 0;
            int col = 0;
            if (probe(b, r, col, solutions) != Probe::Branch) continue;
            const bool fillFirst = !randomise_ || (nextRandom() & 1u);
            for (int v = 0; v < 2; ++v) {
                Board child = b;
                setCell(child, r, col, (v == 0) == fillFirst);
                const int seeds[2] = {r, c_.height + col};
                if (!propagate(child, seeds, 2, nullptr, nullptr)) continue;
                if (child.unknown == 0)
                    addSolution(child, solutions);
                else
                    stack.push_back(child);
            }
        }
        return true;
    }

    // A depth-first search that guesses wrong near the root can spend ages refuting a subtree while
    // solutions sit elsewhere (random boards of low density do this). So the plain search is run in
    // slices, and between slices a fresh search with randomised choices gets an equal slice; slices
    // follow the Luby sequence (1, 1, 2, 1, 1, 2, 4, ... times a unit). Solutions found by either are
    // real and kept; whichever search runs out of boards first has seen everything, so the answer
    // stays exact, and a puzzle the plain search handles well costs at most about twice as much.
    void search(const Board& root, std::vector<Board>& solutions) {
        constexpr long kUnit = 32;
        std::vector<Board> plain{root};
        for (int slice = 1;; ++slice) {
            const long budget = luby(slice) * kUnit;
            randomise_ = false;
            if (depthFirst(plain, solutions, budget)) return;
            randomise_ = true;
            std::vector<Board> shuffled{root};
            if (depthFirst(shuffled, solutions, budget)) return;
        }
    }

    static long luby(int i) {
        // i = 2^k - 1 gives 2^(k-1); otherwise recurse on the part after the last full block.
        for (;;) {
            int k = 1;
            while ((1L << k) - 1 < i) ++k;
            if ((1L << k) - 1 == i) return 1L << (k - 1);
            i -= (1 << (k - 1)) - 1;
        }
    }

    uint64_t nextRandom() {
        random_ ^= random_ << 13;
        random_ ^= random_ >> 7;
        random_ ^= random_ << 17;
        return random_;
    }

    long lineSteps() const { return lineSteps_; }
    long searchNodes() const { return searchNodes_; }
    long probes() const { return probes_; }
    long probeFixes() const { return probeFixes_; }
    bool gaveUp() const { return gaveUp_; }
    void setNodeLimit(long limit) { nodeLimit_ = limit; }
    void setCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

private:
    const Clues& c_;
    LineCache* cache_ = nullptr;
    bool randomise_ = false;
    uint64_t random_ = 0x2545F4914F6CDD1Dull;  // fixed: the same puzzle always gets the same search
    long lineSteps_ = 0;
    long searchNodes_ = 0;
    long probes_ = 0;
    long probeFixes_ = 0;
    long nodeLimit_ = 0;  // 0: search to the end
    const std::atomic<bool>* cancel_ = nullptr;
    bool gaveUp_ = false;
    int changedLines_[kMaxLines] = {};
    int changedCount_ = 0;
};

std::vector<int8_t> boardCells(const Board& b, int width, int height) {
    std::vector<int8_t> cells(static_cast<std::size_t>(width) * height, -1);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            cells[static_cast<std::size_t>(r) * width + c] = ((b.rowFilled[r] >> c) & 1u)  ? 1
                                                             : ((b.rowEmpty[r] >> c) & 1u) ? 0
                                                                                           : -1;
    return cells;
}

int clampToInt(long v) {
    return static_cast<int>(std::min<long>(v, INT_MAX));
}

SolveReport solve(const Clues& clues, const int8_t* givens, SolveDetail* detail, long maxSearchNodes,
                  const std::atomic<bool>* cancel = nullptr) {
    SolveReport report;
    const int w = clues.width;
    const int h = clues.height;
    Board b{};
    b.unknown = w * h;
    GridSolver solver(clues);
    solver.setNodeLimit(maxSearchNodes);
    solver.setCancel(cancel);
    if (givens) {
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                const int8_t g = givens[r * w + c];
                if (g == 0 || g == 1) solver.setCell(b, r, c, g == 1);
            }
        }
    }
    const int givenCount = w * h - b.unknown;
    int seeds[kMaxLines];
    for (int i = 0; i < w + h; ++i) seeds[i] = i;
    double roundSum = 0;
    int rounds = 0;
    const bool consistent = solver.propagate(b, seeds, w + h, &roundSum, &rounds);
    report.lineSteps = clampToInt(solver.lineSteps());
    if (detail) {
        detail->afterLineLogic = boardCells(b, w, h);
        detail->solutions.clear();
    }
    if (!consistent) {
        report.verdict = Verdict::NoSolution;
        return report;
    }
    // Givens count as decided before the first round; cells left open as one round past the last.
    const int cells = w * h;
    roundSum += static_cast<double>(b.unknown) * (rounds + 1);
    const double averageRound = cells > givenCount ? roundSum / cells : 0.0;

    std::vector<Board> solutions;
    if (b.unknown == 0) {
        report.verdict = Verdict::LineSolvable;
        solutions.push_back(b);
    } else {
        solver.startCaching();
        solver.search(b, solutions);
        report.verdict = solver.gaveUp() || solutions.size() >= 2 ? Verdict::Multiple
                         : solutions.empty()                      ? Verdict::NoSolution
                                                                  : Verdict::UniqueWithSearch;
    }
    report.lineSteps = clampToInt(solver.lineSteps());
    report.searchNodes = clampToInt(solver.searchNodes());
    report.difficulty = averageRound + static_cast<double>(solver.searchNodes() + solver.probeFixes());
    if (detail) {
        for (const Board& s : solutions) detail->solutions.push_back(boardCells(s, w, h));
        detail->probes = solver.probes();
        detail->probeFixes = solver.probeFixes();
        detail->gaveUp = solver.gaveUp();
    }
    return report;
}

}  // namespace

SolveReport analyseClues(int width, int height, const std::vector<std::vector<int>>& rowClues,
                         const std::vector<std::vector<int>>& colClues, const std::vector<int8_t>* givens,
                         SolveDetail* detail, long maxSearchNodes) {
    if (detail) *detail = SolveDetail{};
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
        rowClues.size() != static_cast<std::size_t>(height) ||
        colClues.size() != static_cast<std::size_t>(width) ||
        (givens && givens->size() != static_cast<std::size_t>(width) * height))
        return SolveReport{};
    Clues clues;
    clues.width = width;
    clues.height = height;
    for (int r = 0; r < height; ++r)
        if (!clueRuns(rowClues[r], clues.row[r], kMaxClue, clues.rowK[r])) return SolveReport{};
    for (int c = 0; c < width; ++c)
        if (!clueRuns(colClues[c], clues.col[c], kMaxClue, clues.colK[c])) return SolveReport{};
    return solve(clues, givens ? givens->data() : nullptr, detail, maxSearchNodes);
}

SolveReport analyseClues(int width, int height, const std::vector<std::vector<int>>& rowClues,
                         const std::vector<std::vector<int>>& colClues, const std::vector<int8_t>* givens) {
    return analyseClues(width, height, rowClues, colClues, givens, nullptr, 0);
}

SolveReport analyseStage(const StageData& s, SolveDetail* detail, long maxSearchNodes) {
    return analyseStage(s, detail, maxSearchNodes, nullptr);
}

SolveReport analyseStage(const StageData& s, SolveDetail* detail, long maxSearchNodes,
                         const std::atomic<bool>* cancel) {
    if (detail) *detail = SolveDetail{};
    const int w = s.width;
    const int h = s.height;
    if (w < 1 || w > kMaxSide || h < 1 || h > kMaxSide) return SolveReport{};
    Clues clues;
    clues.width = w;
    clues.height = h;
    for (int r = 0; r < h; ++r)
        clues.rowK[r] =
            scanRuns(&s.grid[r][0], w, 1, FillRule::Solution, EmptyLine::None, clues.row[r], kMaxClue);
    for (int c = 0; c < w; ++c)
        clues.colK[c] =
            scanRuns(&s.grid[0][c], h, kMaxSide, FillRule::Solution, EmptyLine::None, clues.col[c], kMaxClue);
    int8_t givens[kMaxSide * kMaxSide];
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            givens[r * w + c] = s.grid[r][c] == kCellGivenFilled  ? 1
                                : s.grid[r][c] == kCellGivenEmpty ? 0
                                                                  : -1;
    return solve(clues, givens, detail, maxSearchNodes, cancel);
}

SolveReport analyseStage(const StageData& s) {
    return analyseStage(s, nullptr, 0);
}

}  // namespace puzzle
