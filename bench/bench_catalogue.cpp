// Catalogue load: the five stage files full (1500 stages each) through GameData::loadStageData, against
// reading the same bytes and counting their lines.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GameData.h"
#include "engine/base/Log.h"
#include "engine/services/FileUtils.h"
#include "engine/services/SettingsStore.h"
#include "puzzle/StageFile.h"

namespace {

// Times GameData::loadStageData on five generated stage files and sets it against a plain read and
// line count of the same files. main checks the benchmark flags, then setUp writes the files under
// gRoot and points the file services at gRoot and gData, so setUp has to come before the
// benchmarks run. The two registered benchmarks report each side alone. main then times both sides
// in turn, prints the two medians with their ratio, and removes both folders.
std::string gRoot;
std::string gData;

// mkdtemp replaces the trailing XXXXXX in place, so the template is copied into a writable buffer
// with its own terminator. An unset or empty TMPDIR falls back to /tmp, and a failed mkdtemp gives
// an empty string.
std::string makeTempDir(const char* tag) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tilvane-bench-" + tag + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

// The empty path that makeTempDir gives on failure is ignored here. FTW_DEPTH visits a folder's
// contents before the folder itself, so each folder is empty when remove reaches it, and FTW_PHYS
// keeps the walk from following symbolic links.
void removeTree(const std::string& path) {
    if (path.empty()) return;
    nftw(
        path.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// Pictures of blocks three cells wide: real stage files have a few runs per line, never more than ten.
std::string fullStageFile(int type) {
    // Type 0 gives a side of 5 and type 4 a side of 25.
    const int side = (type + 1) * 5;
    std::vector<StageData> stages(puzzle::kMaxStages);
    std::vector<uint8_t> open(puzzle::kMaxStages);
    for (int i = 0; i < puzzle::kMaxStages; ++i) {
        StageData& s = stages[static_cast<size_t>(i)];
        s = StageData{};
        s.id = i;
        s.width = side;
        s.height = side;
        s.valueA = std::min(type + 1, 3);
        s.valueB = 800;
        std::snprintf(s.name, sizeof s.name, "Stage %d of type %d", i, type);
        // Cells are grouped in 3 x 3 blocks like a chessboard, and adding i inverts the picture
        // from one stage to the next. At side 25 a line crosses nine blocks, so it holds four or
        // five runs.
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) s.grid[r][c] = ((r / 3 + c / 3 + i) % 2 == 0) ? 1 : 0;
        open[static_cast<size_t>(i)] = i % 50 == 0;
    }
    return puzzle::writeStageFile(stages.data(), open.data(), puzzle::kMaxStages);
}

void setUp() {
    gRoot = makeTempDir("res");
    gData = makeTempDir("data");
    // An ofstream creates a file but not its folder, so the data folder must exist before the loop
    // below writes.
    std::filesystem::create_directories(gRoot + "/data");
    size_t bytes = 0;
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        const std::string text = fullStageFile(t);
        bytes += text.size();
        // The temporary stream closes at the end of the statement, so each file is complete before
        // anything reads it.
        std::ofstream(gRoot + "/" + puzzle::stageFileName(t), std::ios::binary) << text;
    }
    std::printf("five stage files, %zu bytes in all, in %s\n", bytes, gRoot.c_str());
    tv::Log::setQuiet(true);
    tv::FileUtils::getInstance()->setSearchPaths({gRoot});
    tv::FileUtils::getInstance()->setWritablePath(gData);
    // Called once both paths are set and outside the timed loops, so the cost of the first call is
    // not measured.
    GameData::sharedData();
}

// What any reader of these files has to do at least: find them, read them, walk their lines.
size_t readAndCountLines() {
    tv::FileUtils* files = tv::FileUtils::getInstance();
    size_t lines = 0;
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        const std::string text =
            files->getStringFromFile(files->fullPathForFilename(puzzle::stageFileName(t)));
        // The extra one counts the text after the last newline as a line, so even an empty text
        // counts as one.
        lines += static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    }
    return lines;
}

void BM_LoadStageData(benchmark::State& state) {
    GameData* g = GameData::sharedData();
    for (auto _ : state) {
        g->loadStageData();
        benchmark::DoNotOptimize(g->stageCount);
        benchmark::ClobberMemory();
    }
    // Type 4 holds the largest boards. A count below kMaxStages marks the run as failed, so a
    // partial load is not reported as a full one.
    if (g->stageCount[4] != puzzle::kMaxStages) state.SkipWithError("the catalogue did not load in full");
}
BENCHMARK(BM_LoadStageData)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_ReadAndCountLines(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(readAndCountLines());
}
BENCHMARK(BM_ReadAndCountLines)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

template <typename F>
double medianMs(F f, int runs) {
    // runs must be at least 1, since the middle element is read without a check. For an even
    // number of runs the result is the upper of the two middle times.
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Leaving here, before setUp, means a mistyped flag creates no temporary folders.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    setUp();
    benchmark::RunSpecifiedBenchmarks();

    // The two figures side by side, interleaved so both see the same machine state.
    GameData* g = GameData::sharedData();
    std::vector<double> load, read;
    // With runs set to 1, medianMs simply times one call. Fifteen samples a side is an odd number,
    // so index 7 after sorting is the true median.
    for (int i = 0; i < 15; ++i) {
        load.push_back(medianMs([g] { g->loadStageData(); }, 1));
        read.push_back(medianMs([] { benchmark::DoNotOptimize(readAndCountLines()); }, 1));
    }
    std::sort(load.begin(), load.end());
    std::sort(read.begin(), read.end());
    const double loadMs = load[load.size() / 2];
    const double readMs = read[read.size() / 2];
    std::printf(
        "catalogue load: median %.2f ms (target <= 2); read and count lines: median %.2f ms; ratio %.2f "
        "(target < 4)\n",
        loadMs, readMs, loadMs / readMs);

    benchmark::Shutdown();
    tv::SettingsStore::destroyInstance();
    removeTree(gRoot);
    removeTree(gData);
    return 0;
}
