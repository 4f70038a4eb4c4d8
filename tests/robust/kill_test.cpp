// Kill-at-any-moment progress test: the real `tilvane` program plays random scripts headless and is
// ended at random moments (mostly by `abort`, a crash that saves nothing), restarted on the same data
// directory each time; after every run the settings file must load, cleared stages must still be
// cleared, and a board saved for resuming must come back on screen exactly as saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "PlayScript.h"
#include "ProgramRun.h"
#include "RobustSupport.h"
#include "engine/base/Json.h"
#include "puzzle/StageFile.h"

#ifndef TILVANE_EXE
#error "TILVANE_EXE names the desktop program"
#endif

namespace {

using puzzle::kMaxSide;
using puzzle::kStageTypes;
using robust::PlayScript;
using robust::SavedState;

// The runs are split over a few CTest tests so that two cores share them and none runs long.
constexpr int kShards = 8;
constexpr int kRunsPerSequence = 5;
constexpr long kDefaultRuns = 200;

struct Config {
    uint64_t seed = 0;
    long runs = kDefaultRuns;
};

const Config& config() {
    static const Config c = [] {
        Config k;
        k.seed = robust::seedFromEnvironment();
        k.runs = robust::envCount("TILVANE_KILL_RUNS", kDefaultRuns);
        return k;
    }();
    return c;
}

// --- one sequence: a fresh data directory, several runs one after another

struct Stats {
    int runs = 0, aborts = 0, quits = 0, backKeys = 0;
    int resumeChecks = 0, resumedWithMarks = 0, solveAttempts = 0;
    int cleared = 0;  // stages cleared at the end of each sequence, summed
    double seconds = 0;
};

// The 5x5 file of some sequences: the shipped stages with a few of them open (cleared by a touch
// in the list, and passed over after a solved stage) and a few cells given at the start. Those
// sequences also get a 15x15 file of 83 stages, whose last one leads to the all-clear popup.
std::string variantStageFile(const robust::Catalogue& shipped) {
    std::vector<puzzle::StageData> stages(shipped.stages[0].begin(),
                                          shipped.stages[0].begin() + shipped.count[0]);
    std::vector<uint8_t> open(stages.size(), 0);
    for (int i : {2, 3, 4, 9, 78, 79})
        if (i < static_cast<int>(open.size())) open[static_cast<size_t>(i)] = 1;
    for (int i : {0, 1, 6}) {
        if (i >= static_cast<int>(stages.size())) continue;
        auto& g = stages[static_cast<size_t>(i)].grid;
        bool givenFilled = false, givenEmpty = false;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c) {
                if (!givenFilled && g[r][c] == puzzle::kCellFilled && (r + c) % 2 == 0) {
                    g[r][c] = puzzle::kCellGivenFilled;
                    givenFilled = true;
                } else if (!givenEmpty && g[r][c] == puzzle::kCellEmpty) {
                    g[r][c] = puzzle::kCellGivenEmpty;
                    givenEmpty = true;
                }
            }
    }
    return puzzle::writeStageFile(stages.data(), open.data(), static_cast<int>(stages.size()));
}

class KillTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(shipped.load({TILVANE_SOURCE_RESOURCES}, error)) << error;
        rankingUrl = "http://127.0.0.1:" + std::to_string(robust::closedPort()) + "/";
        sourceBefore = robust::treeFingerprint(TILVANE_SOURCE_RESOURCES);
    }

    // Runs one sequence; false (with the failure reported) when a check failed.
    bool runSequence(uint64_t seed, int runs, bool variant, Stats& stats);
    bool checkRun(const robust::TempDir& dir, int run, const robust::PlayScript& script,
                  const robust::RunResult& result, const SavedState& before, const SavedState& after,
                  const std::string& log, std::vector<uint8_t> (&everCleared)[kStageTypes],
                  const robust::Catalogue& catalogue, Stats& stats, std::string& why);

    robust::Catalogue shipped;
    std::string rankingUrl;
    std::vector<std::string> sourceBefore;
};

bool KillTest::runSequence(uint64_t seed, int runs, bool variant, Stats& stats) {
    robust::Rng rng(seed);
    robust::TempDir dir("tilvane-kill");
    const std::string data = dir.file("data");
    std::filesystem::create_directories(data);
    robust::Catalogue catalogue = shipped;
    if (variant) {
        robust::writeFile(data + "/" + puzzle::stageFileName(0), variantStageFile(shipped));
        robust::writeFile(data + "/" + puzzle::stageFileName(2), shipped.fileWithExtraStages(2, 3));
        std::string error;
        if (!catalogue.load({data, TILVANE_SOURCE_RESOURCES}, error)) {
            ADD_FAILURE() << error;
            return false;
        }
    }
    std::vector<uint8_t> everCleared[kStageTypes];
    for (auto& c : everCleared) c.assign(puzzle::kMaxStages, 0);

    int lastCleared = 0;
    for (int run = 0; run < runs; ++run) {
        const SavedState before = SavedState::read(data + "/settings.json");
        PlayScript script(catalogue, before, rng);
        const std::string dumpPath = dir.file("resume-" + std::to_string(run) + ".json");
        const std::string scriptPath = dir.file("run-" + std::to_string(run) + ".txt");
        // The first run of a sequence always leaves a board to resume; later ones now and then.
        robust::writeFile(scriptPath, script.build(dumpPath, run == 0 || rng.chance(0.15)));
        if (before.exists)
            robust::writeFile(dir.file("settings-before-" + std::to_string(run) + ".json"),
                              robust::readFile(data + "/settings.json"));
        const std::string logPath = dir.file("log-" + std::to_string(run) + ".txt");
        // A tiny off-screen frame: the same drawing code, a fraction of the pixels.
        const robust::RunResult result =
            robust::runProgram(TILVANE_EXE,
                               {"--headless", "--frame", "72x128", "--data-dir", data, "--ranking-url",
                                rankingUrl, "--script", scriptPath},
                               logPath, 120);
        stats.seconds += result.seconds;
        ++stats.runs;
        stats.solveAttempts += script.solveAttempts();
        const SavedState after = SavedState::read(data + "/settings.json");
        lastCleared = after.clearedCount();
        std::string why;
        if (!checkRun(dir, run, script, result, before, after, robust::readFile(logPath), everCleared,
                      catalogue, stats, why)) {
            dir.keep();
            ADD_FAILURE() << why << "\n  sequence seed " << seed << ", run " << run << " of " << runs
                          << (variant ? " (stage files with open stages, given cells, 83 15x15 stages)" : "")
                          << "\n  scripts, logs and settings kept in " << dir.path()
                          << "\n  replay the same runs: TILVANE_SEED=" << config().seed
                          << " TILVANE_KILL_RUNS=" << config().runs;
            return false;
        }
    }
    stats.cleared += lastCleared;
    return true;
}

bool KillTest::checkRun(const robust::TempDir& dir, int run, const robust::PlayScript& script,
                        const robust::RunResult& result, const SavedState& before, const SavedState& after,
                        const std::string& log, std::vector<uint8_t> (&everCleared)[kStageTypes],
                        const robust::Catalogue& catalogue, Stats& stats, std::string& why) {
    // How the program ended: `abort` is exit status 134 with no shutdown; `quit` and the back key
    // on the title end normally. Anything else (a signal, a sanitizer's status, a script error) is
    // a fault of its own.
    const bool aborted = result.exited && result.status == 134;
    const bool clean = result.exited && result.status == 0;
    if (result.timedOut) {
        why = "the program did not end within its time";
        return false;
    }
    if (!aborted && !clean) {
        why = result.exited ? "the program ended with status " + std::to_string(result.status)
                            : "the program was killed by signal " + std::to_string(result.signal);
        return false;
    }
    for (const char* bad : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        if (log.find(bad) != std::string::npos) {
            why = std::string("the log reports '") + bad + "'";
            return false;
        }
    if (aborted)
        ++stats.aborts;
    else if (script.ending() == PlayScript::Ending::BackKey)
        ++stats.backKeys;
    else
        ++stats.quits;

    // The settings file loads: a JSON object, never set aside as corrupt.
    for (const auto& e : std::filesystem::directory_iterator(dir.file("data")))
        if (e.path().filename().string().rfind("settings.json.corrupt", 0) == 0) {
            why = "the settings file was set aside as corrupt: " + e.path().string();
            return false;
        }
    if (log.find("is unusable") != std::string::npos) {
        why = "the game found its settings file unusable";
        return false;
    }
    if (before.exists && !after.exists) {
        why = "settings.json disappeared";
        return false;
    }
    if (after.exists && !after.valid) {
        why = "settings.json does not load: " + after.error;
        return false;
    }
    // The shutdown save always leaves a board to resume.
    if (clean && after.exists && !after.saveFlag) {
        why = "after a normal end SAVE_FLAG is false";
        return false;
    }

    // Cleared stages stay cleared, across every run of the sequence.
    for (int t = 0; t < kStageTypes; ++t)
        for (size_t i = 0; i < everCleared[t].size(); ++i) {
            if (everCleared[t][i] && !after.cleared[t][i]) {
                why = "stage " + std::to_string(i) + " of type " + std::to_string(t) +
                      " was cleared and is no longer (BREAK_INFO_" + std::to_string(t) + ")";
                return false;
            }
            if (after.cleared[t][i]) everCleared[t][i] = 1;
        }

    // The board that was saved for resuming is the one on screen after the title's play button.
    if (script.resumesFirst()) {
        ++stats.resumeChecks;
        const std::string dumpText = robust::readFile(dir.file("resume-" + std::to_string(run) + ".json"));
        if (dumpText.empty()) {
            why = "the resume dump was not written (the program ended before it?)";
            return false;
        }
        const robust::ScreenBoard shown = robust::readScreenBoard(dumpText);
        if (!shown.problems.empty()) {
            why = "the resumed board: " + shown.problems.front();
            return false;
        }
        if (!shown.found) {
            why = "SAVE_FLAG was true but the play screen shows " + std::to_string(shown.boards) +
                  " boards after the title's play button";
            return false;
        }
        const int side = puzzle::sideForType(before.savedType);
        const puzzle::StageData* stage = catalogue.stage(before.savedType, before.savedStage);
        if (!stage || shown.width != side || shown.height != side ||
            shown.stageNumber != before.savedStage + 1) {
            why = "the resumed board is a " + std::to_string(shown.width) + "x" +
                  std::to_string(shown.height) + " board labelled (" + std::to_string(shown.stageNumber) +
                  "), the saved one is stage " + std::to_string(before.savedStage + 1) + " of size " +
                  std::to_string(side);
            return false;
        }
        int expected[kMaxSide][kMaxSide] = {};
        bool marks = false;
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                const int given = stage->grid[r][c];
                expected[r][c] = given == puzzle::kCellGivenFilled  ? 1
                                 : given == puzzle::kCellGivenEmpty ? 2
                                                                    : before.board[r][c];
                marks = marks || before.board[r][c] != 0;
            }
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                if (expected[r][c] != shown.cells[r][c]) {
                    why = "the resumed board differs from SAVED_DATA at column " + std::to_string(c) +
                          ", row " + std::to_string(r) + "\n  saved:\n" +
                          robust::boardText(expected, side, side) + "  on screen:\n" +
                          robust::boardText(shown.cells, side, side);
                    return false;
                }
        if (marks) ++stats.resumedWithMarks;
    }
    return true;
}

TEST_P(KillTest, RandomPlayEndedAtRandomMoments) {
    const int shard = GetParam();
    const Config& cfg = config();
    const long perShard = (cfg.runs + kShards - 1) / kShards;
    const uint64_t shardSeed = robust::Rng(cfg.seed * 1000003ull + static_cast<uint64_t>(shard)).next();
    std::printf("kill test: seed %llu (TILVANE_SEED=%llu replays), shard %d of %d, %ld runs\n",
                static_cast<unsigned long long>(cfg.seed), static_cast<unsigned long long>(cfg.seed), shard,
                kShards, perShard);
    Stats stats;
    robust::Rng seeds(shardSeed);
    long done = 0;
    for (int sequence = 0; done < perShard; ++sequence) {
        const int runs = static_cast<int>(std::min<long>(kRunsPerSequence, perShard - done));
        const bool variant = (shard + sequence) % 3 == 2;
        if (!runSequence(seeds.next(), runs, variant, stats)) break;
        done += runs;
    }
    std::printf(
        "kill test: %d runs (%d aborted, %d quit, %d back key) in %.1f s; %d resumed boards compared "
        "(%d with marks), %d solve attempts, %d stages cleared\n",
        stats.runs, stats.aborts, stats.quits, stats.backKeys, stats.seconds, stats.resumeChecks,
        stats.resumedWithMarks, stats.solveAttempts, stats.cleared);
    EXPECT_EQ(robust::treeFingerprint(TILVANE_SOURCE_RESOURCES), sourceBefore)
        << "a run wrote into the source Resources/";
    if (!HasFailure() && stats.runs >= 20) {
        // The runs must reach what they are meant to prove; a generator that lost its way
        // would pass every check above without testing anything.
        EXPECT_GT(stats.resumedWithMarks, 0) << "no run resumed a board with marks on it";
        EXPECT_GT(stats.cleared, 0) << "no run cleared a stage";
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, KillTest, ::testing::Range(0, kShards));

}  // namespace
