// Start-up: from starting the process to the end of the first drawn title frame at 720 x 1280
// (headless, software renderer), against a minimal SDL program that makes the same renderer and
// presents one frame. Both run in turns in the same benchmark, so both see the same machine; the
// ratio is what counts. The game's run ends on `abort` right after that frame: no shutdown save.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/testing/ScriptRunner.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Setup {
    fs::path dir;
    std::string script, dataDir;
    std::vector<std::string> extraResources;  // --resources roots (a full catalogue), or none
};

Setup& setup() {
    static Setup s = [] {
        Setup out;
        char tmpl[] = "/tmp/tilvane-bench-startup-XXXXXX";
        out.dir = mkdtemp(tmpl) ? fs::path(tmpl) : fs::temp_directory_path();
        out.script = (out.dir / "first-frame.txt").string();
        // One frame of 1/60 s is drawn, then the process ends at once.
        std::ofstream(out.script) << "wait 0.017\nabort\n";
        out.dataDir = (out.dir / "data").string();
        if (const char* full = std::getenv("TILVANE_BENCH_CATALOGUE"); full && *full)
            out.extraResources = {full, TILVANE_SOURCE_DIR "/Resources", TILVANE_BUILD_RESOURCES};
        return out;
    }();
    return s;
}

// Runs the program to its end; the seconds it took, or a negative number when it failed.
double runOnce(const std::vector<std::string>& args, int expectedStatus) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    const auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expectedStatus) return -1;
    return std::chrono::duration<double>(t1 - t0).count();
}

std::vector<std::string> gameArgs() {
    Setup& s = setup();
    std::vector<std::string> a = {
        TILVANE_PROGRAM, "--headless", "--frame", "720x1280",      "--data-dir",
        s.dataDir,       "--script",   s.script,  "--ranking-url", "http://127.0.0.1:9/"};
    for (const std::string& r : s.extraResources) {
        a.push_back("--resources");
        a.push_back(r);
    }
    return a;
}

std::vector<double> gameTimes, minimalTimes;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each iteration runs the minimal program and then the game, so a busy moment of the machine
// falls on both; the iteration's time is the game's.
void BM_StartupFirstTitleFrame(benchmark::State& state) {
    const std::vector<std::string> game = gameArgs(), minimal = {MINIMAL_PROGRAM};
    for (auto _ : state) {
        // A new player each time: no settings, nothing cached in the data directory.
        std::error_code ec;
        fs::remove_all(setup().dataDir, ec);
        const double m = runOnce(minimal, 0);
        const double g = runOnce(game, tv::ScriptRunner::kAbortStatus);
        if (m < 0 || g < 0) {
            state.SkipWithError(m < 0 ? "the minimal SDL program failed" : "the game's run failed");
            return;
        }
        state.SetIterationTime(g);
        gameTimes.push_back(g * 1000);
        minimalTimes.push_back(m * 1000);
    }
    state.counters["minimal_ms"] = median(minimalTimes);
    state.counters["ratio"] = median(gameTimes) / median(minimalTimes);
}
BENCHMARK(BM_StartupFirstTitleFrame)->UseManualTime()->Iterations(31)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    const double game = median(gameTimes), minimal = median(minimalTimes);
    if (game > 0 && minimal > 0)
        std::printf(
            "start-up to the first drawn title frame: median %.1f ms over %zu runs; minimal SDL "
            "program %.1f ms; ratio %.2f (target <= 3)\n",
            game, gameTimes.size(), minimal, minimal > 0 ? game / minimal : 0.0);
    std::error_code ec;
    fs::remove_all(setup().dir, ec);
    benchmark::Shutdown();
    return 0;
}
