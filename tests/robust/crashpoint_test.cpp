// Crash points of the saved progress: the real program plays one scenario through every save moment
// (play, leave, resume, restart, solve, next stage, background, close), once to list each write,
// fsync, close and rename it makes in its data directory, then once ended just before each of them;
// after every end the next start must show the progress of the last moment that completed (or of
// the one before). The same scenario is also ended by SIGKILL at random moments, and kills in play
// and in the background may lose at most the last two seconds of moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RobustSupport.h"
#include "engine/base/Json.h"

#ifndef TILVANE_EXE
#error "TILVANE_EXE names the desktop program"
#endif
#ifndef TILVANE_CRASH_SHIM
#error "TILVANE_CRASH_SHIM names the preloaded library that ends the program at a chosen call"
#endif

namespace {

using puzzle::kMaxSide;
using robust::Point;
using robust::SavedState;
namespace screen = robust::screen;

constexpr int kShards = 4;
constexpr int kCrashStatus = 86;  // the shim's _exit status
constexpr int kRandomKillsPerShard = 6;
// Past the tutorial, sound off: the scenario starts on boards directly.
const char* const kInitialSettings = "{\"PLAY_CNT\": 10}\n";

std::string at(Point p) {
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

struct Cell {
    int column, row;
};

// The filled cells of a stored state's board, as a set of row * 25 + column.
std::set<int> filledOf(const SavedState& s) {
    std::set<int> out;
    for (int r = 0; r < kMaxSide; ++r)
        for (int c = 0; c < kMaxSide; ++c)
            if (s.board[r][c] == 1) out.insert(r * kMaxSide + c);
    return out;
}

std::set<int> cellSet(const std::vector<Cell>& cells) {
    std::set<int> out;
    for (const Cell& c : cells) out.insert(c.row * kMaxSide + c.column);
    return out;
}

bool subset(const std::set<int>& a, const std::set<int>& b) {
    return std::includes(b.begin(), b.end(), a.begin(), a.end());
}

class CrashPoints : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(catalogue.load({TILVANE_SOURCE_RESOURCES}, error)) << error;
        rankingUrl = "http://127.0.0.1:" + std::to_string(robust::closedPort()) + "/";
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c) {
                const int v0 = catalogue.stage(0, 0)->grid[r][c];
                const int v1 = catalogue.stage(0, 1)->grid[r][c];
                if (v0 == puzzle::kCellFilled) solution0.push_back({c, r});
                if (v1 == puzzle::kCellFilled) solution1.push_back({c, r});
            }
        ASSERT_GE(solution0.size(), 3u);
        ASSERT_GE(solution1.size(), 2u);
        a = solution0[0];
        b = solution0[1];
        c = solution1[0];
        d = solution1[1];
    }

    std::string tapCell(Cell cell) const {
        return "tap " + at(screen::cell(5, cell.column, cell.row)) + "\n";
    }

    // Every save moment in turn: a board opened from the list and played, left, resumed from the
    // title, restarted, solved, the next stage, the background and back, then the app closed.
    std::string scenario() const {
        std::string s = "wait 0.2\ntap " + at(screen::kTitlePlay) + "\nwait 0.8\n";
        s += "tap " + at(screen::mapIcon(0)) + "\nwait 0.8\n";
        s += "tap " + at(screen::autoFillButton(1)) + "\nwait 0.2\n";
        s += tapCell(a) + "wait 0.8\n";
        s += "tap " + at(screen::kLeave) + "\nwait 0.8\ntap " + at(screen::kMsgOk) + "\nwait 0.8\n";
        s += "key back\nwait 0.8\ntap " + at(screen::kTitlePlay) + "\nwait 1.0\n";
        s += "tap " + at(screen::autoFillButton(1)) + "\nwait 0.2\n";
        s += tapCell(b) + "wait 0.8\n";
        s += "tap " + at(screen::kRestart) + "\nwait 0.8\ntap " + at(screen::kMsgOk) + "\nwait 0.8\n";
        for (const Cell& cell : solution0) s += tapCell(cell) + "wait 0.1\n";
        s += "wait 2.8\ntap " + at(screen::kSuccNext) + "\nwait 1.0\n";
        s += tapCell(c) + "wait 0.8\n";
        s += "background\nwait 0.5\nforeground\nwait 0.3\n";
        s += tapCell(d) + "wait 0.8\nquit\n";
        return s;
    }

    // The moments in order, as what the file may hold after each: a state no moment can leave
    // (a flag with another moment's board) is a fault. Returns the first phase from `from` on that
    // accepts the state, or -1.
    int phaseOf(const SavedState& s, int from) const {
        const std::set<int> filled = filledOf(s);
        const bool clear0 = !s.cleared[0].empty() && s.cleared[0][0];
        const std::set<int> A = cellSet({a}), AB = cellSet({a, b}), CD = cellSet({c, d});
        const std::set<int> solved = cellSet(solution0);
        auto board = [&](int stage) {
            return s.saveFlag && s.hasSavedData && s.savedType == 0 && s.savedStage == stage;
        };
        const bool phases[] = {
            // 0: as the test put it there
            !s.saveFlag && !s.hasSavedData && s.playCount == 10 && !clear0,
            // 1: the board opened from the list, stored in play and when left
            board(0) && filled == A && !clear0 && s.curStage[0] == 0,
            // 2: resumed from the title and played on
            board(0) && subset(A, filled) && subset(filled, AB) && !clear0,
            // 3: restarted
            !s.saveFlag && !clear0 && s.curStage[0] == 0,
            // 4: the fresh board solved cell by cell, stored in play
            board(0) && !filled.empty() && subset(filled, solved) && !clear0,
            // 5: solved
            !s.saveFlag && clear0 && s.curStage[0] == 1,
            // 6: the next stage, played, sent to the background, closed
            board(1) && subset(filled, CD) && clear0 && s.curStage[0] == 1,
        };
        for (int p = std::max(from, 0); p < static_cast<int>(std::size(phases)); ++p)
            if (phases[p]) return p;
        return -1;
    }

    // What the next start shows: the title's play button, then the screen dumped. With a board
    // to resume it must be that board, exactly; without, no board at all.
    bool nextStartShows(const robust::TempDir& dir, const std::string& data, const SavedState& state,
                        std::string& why) const {
        const std::string script = dir.file("resume.txt"), dump = dir.file("resume.json");
        std::filesystem::remove(dump);
        robust::writeFile(
            script, "wait 0.2\ntap " + at(screen::kTitlePlay) + "\nwait 1.2\ndump " + dump + "\nabort\n");
        const robust::RunResult r = robust::runProgram(TILVANE_EXE,
                                                       {"--headless", "--frame", "72x128", "--data-dir", data,
                                                        "--ranking-url", rankingUrl, "--script", script},
                                                       dir.file("resume.log"), 60);
        if (!r.exited || r.status != 134) {
            why = "the next start did not run its script to the end";
            return false;
        }
        const robust::ScreenBoard shown = robust::readScreenBoard(robust::readFile(dump));
        if (!shown.problems.empty()) {
            why = "the resumed board: " + shown.problems.front();
            return false;
        }
        const puzzle::StageData* stage =
            state.saveFlag ? catalogue.stage(state.savedType, state.savedStage) : nullptr;
        if (!stage) {
            if (shown.boards != 0) why = "nothing was stored to resume, yet a board came back";
            return shown.boards == 0;
        }
        if (!shown.found || shown.stageNumber != state.savedStage + 1) {
            why = "the stored board of stage " + std::to_string(state.savedStage + 1) + " did not come back";
            return false;
        }
        for (int r = 0; r < stage->height; ++r)
            for (int col = 0; col < stage->width; ++col) {
                const int given = stage->grid[r][col];
                const int expected = given == puzzle::kCellGivenFilled  ? 1
                                     : given == puzzle::kCellGivenEmpty ? 2
                                                                        : state.board[r][col];
                if (shown.cells[r][col] != expected) {
                    why = "the resumed board differs from the stored one at column " + std::to_string(col) +
                          ", row " + std::to_string(r);
                    return false;
                }
            }
        return true;
    }

    robust::RunResult play(const robust::TempDir& dir, const std::string& data,
                           const std::vector<std::string>& env, double killAfter = -1) const {
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        robust::writeFile(data + "/settings.json", kInitialSettings);
        robust::writeFile(dir.file("scenario.txt"), scenario());
        return robust::runProgram(TILVANE_EXE,
                                  {"--headless", "--frame", "72x128", "--data-dir", data, "--ranking-url",
                                   rankingUrl, "--script", dir.file("scenario.txt")},
                                  dir.file("run.log"), 120, env, killAfter);
    }

    robust::Catalogue catalogue;
    std::string rankingUrl;
    std::vector<Cell> solution0, solution1;
    Cell a{}, b{}, c{}, d{};
};

// One call the shim listed: its number, what it was, and how many settings files a rename had
// put in place before it.
struct Call {
    long number = 0;
    std::string what;
    long before = 0;
};

std::vector<Call> readCalls(const std::string& text) {
    std::vector<Call> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        Call call;
        std::istringstream fields(line);
        if (fields >> call.number >> call.what >> call.before) out.push_back(call);
    }
    return out;
}

tv::Json parsed(const std::string& text) {
    tv::Json j;
    tv::Json::parse(text, j);
    return j;
}

TEST_P(CrashPoints, EveryCallOfEverySaveLeavesTheLastMomentOrTheOneBefore) {
    const int shard = GetParam();
    const uint64_t seed = robust::seedFromEnvironment();
    std::printf("crash points: seed %llu (TILVANE_SEED=%llu replays), shard %d of %d\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed), shard, kShards);
    robust::TempDir dir("tilvane-crash");
    const std::string data = dir.file("data");
    const std::string snapshots = dir.file("snapshots");
    std::filesystem::create_directories(snapshots);
    const std::string shim = std::string("LD_PRELOAD=") + TILVANE_CRASH_SHIM;
    const std::string crashDir = "TILVANE_CRASH_DIR=" + data;

    // The run without a crash: every call listed, every settings file kept.
    const robust::RunResult whole = play(dir, data,
                                         {shim, crashDir, "TILVANE_CRASH_LOG=" + dir.file("calls.txt"),
                                          "TILVANE_CRASH_SNAPSHOTS=" + snapshots});
    ASSERT_TRUE(whole.exited && whole.status == 0) << robust::readFile(dir.file("run.log"));
    const std::vector<Call> calls = readCalls(robust::readFile(dir.file("calls.txt")));
    std::vector<std::string> states{kInitialSettings};
    for (long n = 0; std::filesystem::exists(snapshots + "/" + std::to_string(n) + ".json"); ++n)
        states.push_back(robust::readFile(snapshots + "/" + std::to_string(n) + ".json"));
    ASSERT_GT(calls.size(), 20u) << "the scenario reached too few saves";

    // Every state the file went through is one a moment leaves, in the moments' order; and the
    // scenario went through all of them.
    int phase = 0;
    for (size_t i = 0; i < states.size(); ++i) {
        robust::writeFile(dir.file("state.json"), states[i]);
        const SavedState state = SavedState::read(dir.file("state.json"));
        const int p = phaseOf(state, phase);
        ASSERT_GE(p, 0) << "state " << i << " of the file belongs to no save moment (after moment " << phase
                        << "):\n"
                        << states[i];
        phase = p;
    }
    EXPECT_EQ(phase, 6) << "the scenario did not reach its last moment";

    // Ended before each call in turn (this shard's share of them). The board in play is written
    // by the store's own thread, so a run may order its calls a little differently from the run
    // above: each run keeps its own settings files, and the file left must be its last or the one
    // before it.
    int tried = 0, lost = 0;
    std::set<std::string> seen;
    const std::string ownStates = dir.file("own");
    for (const Call& call : calls) {
        if (call.number % kShards != shard) continue;
        ++tried;
        std::filesystem::remove_all(ownStates);
        std::filesystem::create_directories(ownStates);
        const robust::RunResult r = play(dir, data,
                                         {shim, crashDir, "TILVANE_CRASH_AT=" + std::to_string(call.number),
                                          "TILVANE_CRASH_SNAPSHOTS=" + ownStates});
        ASSERT_TRUE(r.exited && (r.status == kCrashStatus || r.status == 0))
            << "ended before call " << call.number << " (" << call.what << "): status " << r.status;
        std::vector<std::string> written{kInitialSettings};
        for (long n = 0; std::filesystem::exists(ownStates + "/" + std::to_string(n) + ".json"); ++n)
            written.push_back(robust::readFile(ownStates + "/" + std::to_string(n) + ".json"));
        int p = 0;
        for (size_t i = 0; i < written.size(); ++i) {
            robust::writeFile(dir.file("state.json"), written[i]);
            p = phaseOf(SavedState::read(dir.file("state.json")), p);
            ASSERT_GE(p, 0) << "ended before call " << call.number << ": state " << i
                            << " belongs to no save moment:\n"
                            << written[i];
        }
        const std::string onDisk = robust::readFile(data + "/settings.json");
        const tv::Json disk = parsed(onDisk);
        const size_t last = written.size() - 1;
        const bool isLast = disk == parsed(written[last]);
        const bool isBefore = last > 0 && disk == parsed(written[last - 1]);
        ASSERT_TRUE(isLast || isBefore) << "ended before call " << call.number << " (" << call.what
                                        << "), the file holds neither the last state written nor the one "
                                           "before:\n"
                                        << onDisk;
        if (!isLast) ++lost;
        seen.insert(onDisk);
        const SavedState state = SavedState::read(data + "/settings.json");
        std::string why;
        ASSERT_TRUE(nextStartShows(dir, data, state, why))
            << why << "\n  ended before call " << call.number << " (" << call.what << ")\n"
            << onDisk;
    }

    // Killed from outside at random moments of the same scenario.
    robust::Rng rng(seed * 7919ull + static_cast<uint64_t>(shard));
    int killed = 0;
    for (int i = 0; i < kRandomKillsPerShard; ++i) {
        const double after = rng.uniform(0.0f, static_cast<float>(whole.seconds));
        const robust::RunResult r = play(dir, data, {}, after);
        if (r.signal == SIGKILL) ++killed;
        const std::string onDisk = robust::readFile(data + "/settings.json");
        const SavedState state = SavedState::read(data + "/settings.json");
        ASSERT_GE(phaseOf(state, 0), 0)
            << "killed after " << after << " s, the file holds a state of no moment:\n"
            << onDisk;
        seen.insert(onDisk);
        std::string why;
        ASSERT_TRUE(nextStartShows(dir, data, state, why)) << why << "\n  killed after " << after << " s\n"
                                                           << onDisk;
    }
    std::printf(
        "crash points: %zu calls in the scenario, %d kill points tried here, %d random kills (%d landed "
        "before "
        "the end), %zu different states seen (the scenario writes %zu), %d lost\n",
        calls.size(), tried, kRandomKillsPerShard, killed, seen.size(), states.size(), lost);
    EXPECT_EQ(lost, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, CrashPoints, ::testing::Range(0, kShards));

// A kill in play or in the background loses at most the moves of the last two seconds: the
// board in play is stored a moment after each move, and as it is when the app leaves the screen.
TEST_F(CrashPoints, AKillInPlayOrInTheBackgroundLosesAtMostTheLastTwoSeconds) {
    struct Case {
        const char* what;
        std::string end;             // after the first cell
        std::vector<Cell> expected;  // must be stored
    };
    const std::string toBoard = "wait 0.2\ntap " + at(screen::kTitlePlay) + "\nwait 0.8\ntap " +
                                at(screen::mapIcon(0)) + "\nwait 0.8\ntap " + at(screen::autoFillButton(1)) +
                                "\nwait 0.2\n";
    const Case cases[] = {
        {"2 s after a move", "wait 2.0\nabort\n", {a}},
        {"1 s after a move", "wait 1.0\nabort\n", {a}},
        {"two moves, the last 2 s before", "wait 0.3\n" + tapCell(b) + "wait 2.0\nabort\n", {a, b}},
        {"in the background at once", "background\nabort\n", {a}},
        {"in the background, a move before",
         "wait 0.1\n" + tapCell(b) + "background\nwait 5\nabort\n",
         {a, b}},
    };
    robust::TempDir dir("tilvane-bound");
    const std::string data = dir.file("data");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        robust::writeFile(data + "/settings.json", kInitialSettings);
        robust::writeFile(dir.file("run.txt"), toBoard + tapCell(a) + k.end);
        const robust::RunResult r =
            robust::runProgram(TILVANE_EXE,
                               {"--headless", "--frame", "72x128", "--data-dir", data, "--ranking-url",
                                rankingUrl, "--script", dir.file("run.txt")},
                               dir.file("run.log"), 60);
        ASSERT_TRUE(r.exited && r.status == 134) << robust::readFile(dir.file("run.log"));
        const SavedState state = SavedState::read(data + "/settings.json");
        EXPECT_TRUE(state.saveFlag);
        EXPECT_EQ(state.savedType, 0);
        EXPECT_EQ(state.savedStage, 0);
        EXPECT_EQ(filledOf(state), cellSet(k.expected));
        std::string why;
        EXPECT_TRUE(nextStartShows(dir, data, state, why)) << why;
    }
}

}  // namespace
