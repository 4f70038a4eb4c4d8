// Benchmarks of the puzzle model: checking the shipped stages, deciding random boards, loading stage files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "puzzle/Solver.h"
#include "puzzle/StageFile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Times the puzzle model on three kinds of input: the shipped stages, seeded random boards, and
// full stage files made for the purpose. The first two go through analyseStage stage by stage,
// with each call timed on its own for the slowest or median figure. The third goes through
// readStageFile and is compared with counting newlines in the same text. The generated files are
// written once, shared through fullFiles, and deleted at exit. Inputs are prepared before the
// timed loops start.
std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Room for what readStageFile fills in from one file: the stages and, at the same index, their
// open flags. At 1500 stages of up to 25 x 25 cells that is 937,500 cells, so the users here keep
// it on the heap.
struct Table {
    puzzle::StageData stages[puzzle::kMaxStages];
    uint8_t open[puzzle::kMaxStages];
};

// The shipped stage files: $TILVANE_RESOURCES/data, else Resources/data beside this source tree.
std::vector<puzzle::StageData> shippedStages() {
    // Order is priority: the environment variable comes first, then the source tree, then a
    // Resources folder under the working directory.
    std::vector<fs::path> roots;
    if (const char* env = std::getenv("TILVANE_RESOURCES")) roots.emplace_back(env);
    roots.push_back(fs::path(TILVANE_SOURCE_DIR) / "Resources");
    roots.emplace_back("Resources");
    std::vector<puzzle::StageData> all;
    auto table = std::make_unique<Table>();
    for (const fs::path& root : roots) {
        // A root is judged by its type 0 file alone. If no root has one, the result is empty and
        // the caller reports an error.
        if (!fs::exists(root / puzzle::stageFileName(0))) continue;
        for (int t = 0; t < puzzle::kStageTypes; ++t) {
            const std::string text = readWhole(root / puzzle::stageFileName(t));
            const int n =
                puzzle::readStageFile(text, puzzle::stageFileName(t), table->stages, table->open, nullptr)
                    .count;
            // The table is reused for the next type, so its stages are copied out now. Only the
            // first n belong to this file; entries beyond them may be left from an earlier one.
            all.insert(all.end(), table->stages, table->stages + n);
        }
        // Stopping at the first root that matches keeps the same stages from being collected
        // twice.
        break;
    }
    return all;
}

// Every shipped stage proved unique (the stage check's work). Target: under 2 s for all of them.
void BM_AnalyseShippedStages(benchmark::State& state) {
    const std::vector<puzzle::StageData> stages = shippedStages();
    if (stages.empty()) {
        state.SkipWithError("no Resources/data/map_*.dat found (set TILVANE_RESOURCES)");
        return;
    }
    int bad = 0;
    double slowestMs = 0;
    for (auto _ : state) {
        // Reset on each pass so the counter describes one pass over the stages, while slowestMs
        // keeps the maximum over all passes.
        bad = 0;
        for (const puzzle::StageData& s : stages) {
            const auto start = Clock::now();
            const puzzle::SolveReport r = puzzle::analyseStage(s);
            slowestMs =
                std::max(slowestMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (r.verdict == puzzle::Verdict::Multiple || r.verdict == puzzle::Verdict::NoSolution) ++bad;
        }
    }
    state.counters["stages"] = static_cast<double>(stages.size());
    state.counters["not_unique"] = bad;
    state.counters["slowest_stage_ms"] = slowestMs;
}
BENCHMARK(BM_AnalyseShippedStages)->Unit(benchmark::kMillisecond);

// 100 seeded random 25x25 boards of density 0.5, each decided unique or not. Reports the median and
// the maximum time of one board; the benchmark time is the whole set.
void BM_RandomBoards25(benchmark::State& state) {
    constexpr int kBoards = 100;
    std::vector<puzzle::StageData> boards(kBoards);
    // The fixed seed gives the same boards in every run, so timings can be compared between
    // builds.
    std::mt19937 rng(20240601);
    for (puzzle::StageData& s : boards) {
        s = puzzle::StageData{};
        s.width = s.height = 25;
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 25; ++c) s.grid[r][c] = static_cast<int>(rng() & 1u);
    }
    // Each pass overwrites these times, so the median and maximum reported below come from the
    // last pass.
    std::vector<double> ms(kBoards);
    int verdicts[4] = {};
    for (auto _ : state) {
        std::fill(std::begin(verdicts), std::end(verdicts), 0);
        for (int i = 0; i < kBoards; ++i) {
            const auto start = Clock::now();
            const puzzle::SolveReport r = puzzle::analyseStage(boards[i]);
            ms[i] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            // The verdict is used as an index, so its values must stay within 0 to 3. The counters
            // below read slots 0 to 2 by position, and reordering the enumerators would mislabel
            // them.
            ++verdicts[static_cast<int>(r.verdict)];
            benchmark::DoNotOptimize(r);
        }
    }
    std::sort(ms.begin(), ms.end());
    // With 100 boards there is no single middle value, so the sorted entries 49 and 50 are
    // averaged.
    state.counters["median_ms"] = (ms[kBoards / 2 - 1] + ms[kBoards / 2]) / 2;
    state.counters["max_ms"] = ms.back();
    state.counters["line_solvable"] = verdicts[0];
    state.counters["unique_search"] = verdicts[1];
    state.counters["multiple"] = verdicts[2];
}
BENCHMARK(BM_RandomBoards25)->Unit(benchmark::kMillisecond)->Iterations(3);

// Five full stage files (1500 stages each, sizes 5 to 25) in a temporary folder, made once.
class FullFiles {
public:
    FullFiles() {
        // The process id in the folder name keeps runs going on at the same time from sharing
        // files.
        dir_ = fs::temp_directory_path() / ("tilvane_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        std::mt19937 rng(7);
        std::vector<puzzle::StageData> stages(puzzle::kMaxStages);
        std::vector<uint8_t> open(puzzle::kMaxStages);
        for (int t = 0; t < puzzle::kStageTypes; ++t) {
            const int side = puzzle::sideForType(t);
            for (int i = 0; i < puzzle::kMaxStages; ++i) {
                puzzle::StageData& s = stages[i];
                s = puzzle::StageData{};
                s.id = i;
                s.width = s.height = side;
                // Gives 1, 2, 3, 3, 3 for types 0 to 4.
                s.valueA = std::min(t + 1, 3);
                s.valueB = 800;
                std::snprintf(s.name, sizeof s.name, "Stage %d of %d", i, side);
                // Blocky pictures, so no line has more than ten runs (the reader would log it).
                for (int r = 0; r < side; ++r)
                    for (int c = 0; c < side; ++c)
                        s.grid[r][c] = ((r / 3 + c / 3 + static_cast<int>(rng() % 3)) % 2);
                open[i] = (i % 17) == 0;
            }
            // filename() drops the folder part of the stage file name, because the files lie
            // directly in dir_. The file() method must build its path the same way.
            std::ofstream(dir_ / fs::path(puzzle::stageFileName(t)).filename(), std::ios::binary)
                << puzzle::writeStageFile(stages.data(), open.data(), puzzle::kMaxStages);
        }
    }
    ~FullFiles() {
        // With an error code remove_all reports a failed deletion through ec instead of throwing,
        // which would end the program if it escaped a destructor.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path file(int t) const { return dir_ / fs::path(puzzle::stageFileName(t)).filename(); }

private:
    fs::path dir_;
};

// The static is built on the first call and destroyed at program exit, so the files are written
// only if a benchmark that needs them runs.
const FullFiles& fullFiles() {
    static const FullFiles files;
    return files;
}

// tables must point to kStageTypes entries, one per type. Reading the files is part of the
// measured work, and five full files give a total of 7500.
int loadAll(Table* tables) {
    int loaded = 0;
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        const std::string text = readWhole(fullFiles().file(t));
        loaded += puzzle::readStageFile(text, "bench", tables[t].stages, tables[t].open, nullptr).count;
    }
    return loaded;
}

long readAndCountLines() {
    long lines = 0;
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        const std::string text = readWhole(fullFiles().file(t));
        lines += std::count(text.begin(), text.end(), '\n');
    }
    return lines;
}

// Loading the five full files into the catalogue tables, as the game does at start-up. Target:
// under 20 ms, and under 4 times the cost of reading the same bytes and counting their lines
// (the "ratio" counter, from interleaved runs of both).
void BM_LoadFullStageFiles(benchmark::State& state) {
    // Allocated once and overwritten by each iteration, so the allocation is not timed.
    auto tables = std::make_unique<Table[]>(puzzle::kStageTypes);
    // The result is ignored: the call makes sure the files are written before the timed loop
    // starts.
    fullFiles();
    std::vector<double> load;
    std::vector<double> baseline;
    int loaded = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        loaded = loadAll(tables.get());
        load.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // The floor is measured right after each load, so both see similar conditions, and pausing
        // keeps it out of the benchmark's own time. The separate clock readings feed the medians
        // and the ratio.
        state.PauseTiming();
        start = Clock::now();
        benchmark::DoNotOptimize(readAndCountLines());
        baseline.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        state.ResumeTiming();
    }
    std::sort(load.begin(), load.end());
    std::sort(baseline.begin(), baseline.end());
    // The loop adds one sample to each list per iteration, so neither is empty here. For an even
    // count this takes the upper middle value.
    const double loadMedian = load[load.size() / 2];
    const double baseMedian = baseline[baseline.size() / 2];
    state.counters["stages"] = loaded;
    state.counters["median_ms"] = loadMedian;
    state.counters["read_count_ms"] = baseMedian;
    state.counters["ratio"] = baseMedian > 0 ? loadMedian / baseMedian : 0;
}
BENCHMARK(BM_LoadFullStageFiles)->Unit(benchmark::kMillisecond);

void BM_ReadAndCountLines(benchmark::State& state) {
    // Creates the files ahead of the loop, in case this benchmark is the only one selected.
    fullFiles();
    for (auto _ : state) benchmark::DoNotOptimize(readAndCountLines());
}
BENCHMARK(BM_ReadAndCountLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
