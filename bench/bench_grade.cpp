// Benchmarks of the grade: the editor's frame-thread check of a 25 x 25 drawing by single lines, and
// the tool's grade of every shipped stage.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "puzzle/Grade.h"
#include "puzzle/Runs.h"
#include "puzzle/StageFile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Table {
    puzzle::StageData stages[puzzle::kMaxStages];
    uint8_t open[puzzle::kMaxStages];
};

std::vector<puzzle::StageData> shippedStages(int onlyType = -1) {
    std::vector<fs::path> roots;
    if (const char* env = std::getenv("TILVANE_RESOURCES")) roots.emplace_back(env);
    roots.push_back(fs::path(TILVANE_SOURCE_DIR) / "Resources");
    std::vector<puzzle::StageData> all;
    auto table = std::make_unique<Table>();
    for (const fs::path& root : roots) {
        if (!fs::exists(root / puzzle::stageFileName(0))) continue;
        for (int t = 0; t < puzzle::kStageTypes; ++t) {
            if (onlyType >= 0 && t != onlyType) continue;
            std::ifstream in(root / puzzle::stageFileName(t), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            const int n =
                puzzle::readStageFile(s.str(), puzzle::stageFileName(t), table->stages, table->open, nullptr)
                    .count;
            all.insert(all.end(), table->stages, table->stages + n);
        }
        break;
    }
    return all;
}

double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// What the editor does on the frame thread when a stroke ends on a 25 x 25 grid: single lines,
// and the grade when they decide. Target: the slowest well inside one frame (16.7 ms at 60 Hz).
// Floor: counting the runs of every line of the same pictures, the least any check must do.
void BM_EditorLineCheck25(benchmark::State& state) {
    std::vector<puzzle::StageData> pictures = shippedStages(4);
    std::mt19937 rng(1);
    for (int i = 0; i < 80; ++i) {  // drawings halfway through: noise of every density
        puzzle::StageData s{};
        s.width = s.height = 25;
        const unsigned density = 10 + static_cast<unsigned>(i);
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 25; ++c) s.grid[r][c] = rng() % 100 < density ? 1 : 0;
        pictures.push_back(s);
    }
    double slowest = 0, total = 0, floorTotal = 0;
    int decided = 0;
    long sink = 0;
    for (auto _ : state) {
        decided = 0;
        for (const puzzle::StageData& s : pictures) {
            const auto a = Clock::now();
            puzzle::GradeReport g;
            decided += puzzle::gradeByLines(s, g) ? 1 : 0;
            const auto b = Clock::now();
            int runs[puzzle::kMaxLineRuns];
            for (int r = 0; r < 25; ++r)
                sink += puzzle::scanRuns(&s.grid[r][0], 25, 1, puzzle::FillRule::Solution,
                                         puzzle::EmptyLine::None, runs, puzzle::kMaxLineRuns);
            for (int c = 0; c < 25; ++c)
                sink += puzzle::scanRuns(&s.grid[0][c], 25, puzzle::kMaxSide, puzzle::FillRule::Solution,
                                         puzzle::EmptyLine::None, runs, puzzle::kMaxLineRuns);
            const auto f = Clock::now();
            slowest = std::max(slowest, ms(a, b));
            total += ms(a, b);
            floorTotal += ms(b, f);
        }
    }
    benchmark::DoNotOptimize(sink);
    state.counters["pictures"] = static_cast<double>(pictures.size());
    state.counters["decided_by_lines"] = decided;
    state.counters["slowest_ms"] = slowest;
    std::printf(
        "editor line check, 25x25: slowest %.3f ms (target < 16.7), mean %.3f ms; ratio to counting runs "
        "%.1f\n",
        slowest, total / static_cast<double>(state.iterations() * pictures.size()),
        floorTotal > 0 ? total / floorTotal : 0.0);
}
BENCHMARK(BM_EditorLineCheck25)->Iterations(5)->Unit(benchmark::kMillisecond);

// stagetool grade over every shipped stage. Floor: the solver's verdict alone (the stage check).
void BM_GradeShippedStages(benchmark::State& state) {
    const std::vector<puzzle::StageData> stages = shippedStages();
    if (stages.empty()) {
        state.SkipWithError("no Resources/data/map_*.dat found (set TILVANE_RESOURCES)");
        return;
    }
    double grade = 0, verdict = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        for (const puzzle::StageData& s : stages) benchmark::DoNotOptimize(puzzle::gradeStage(s).grade);
        const auto b = Clock::now();
        for (const puzzle::StageData& s : stages) benchmark::DoNotOptimize(puzzle::analyseStage(s).verdict);
        const auto c = Clock::now();
        grade += ms(a, b);
        verdict += ms(b, c);
    }
    state.counters["stages"] = static_cast<double>(stages.size());
    std::printf("grade of %zu shipped stages: %.1f ms; the verdict alone %.1f ms; ratio %.2f\n",
                stages.size(), grade / static_cast<double>(state.iterations()),
                verdict / static_cast<double>(state.iterations()), verdict > 0 ? grade / verdict : 0.0);
}
BENCHMARK(BM_GradeShippedStages)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
