// The ways a player's unfinished board has been lost, replayed through the real program: a board is
// left for resuming, the player moves on (another stage, another tab, the editor), the app ends (closed,
// or sent away and killed), and the next start must show that board again, exactly.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RobustSupport.h"

#ifndef TILVANE_EXE
#error "TILVANE_EXE names the desktop program"
#endif

namespace {

using robust::Point;
namespace screen = robust::screen;

std::string at(Point p) {
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

// Opens slot `slot` of the list's first 5x5 page, switches automatic filling off (so the board holds
// exactly what is tapped), fills the given cells and leaves the board through the leave question.
std::string playAndLeave(int slot, const std::vector<std::pair<int, int>>& cells) {
    std::string s = "tap " + at(screen::mapIcon(slot)) + "\nwait 0.8\n";
    s += "tap " + at(screen::autoFillButton(1)) + "\nwait 0.3\n";
    for (auto [c, r] : cells) s += "tap " + at(screen::cell(5, c, r)) + "\n";
    s += "tap " + at(screen::kLeave) + "\nwait 0.6\ntap " + at(screen::kMsgOk) + "\nwait 1.0\n";
    return s;
}

struct Case {
    const char* what;
    std::string afterLeaving;  // what the player does on the stage list then
    const char* end;           // how the app ends
    int stage;                 // the board expected back: stage number on 5x5, and its filled cells
    std::vector<std::pair<int, int>> cells;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class ResumeTest : public ::testing::TestWithParam<Case> {};

TEST_P(ResumeTest, TheBoardLeftLastComesBackAsItWas) {
    const Case& c = GetParam();
    robust::TempDir dir("tilvane-resume");
    const std::string data = dir.file("data");
    // Past the first boards: no gesture tutorial in the way.
    ASSERT_TRUE(robust::writeFile(data + "/settings.json", "{\"PLAY_CNT\": 5}\n"));
    const std::string url = "http://127.0.0.1:" + std::to_string(robust::closedPort()) + "/";
    auto run = [&](const std::string& name, const std::string& script) {
        robust::writeFile(dir.file(name + ".txt"), script);
        return robust::runProgram(TILVANE_EXE,
                                  {"--headless", "--frame", "72x128", "--data-dir", data, "--ranking-url",
                                   url, "--script", dir.file(name + ".txt")},
                                  dir.file(name + ".log"), 60);
    };

    const std::string first = "wait 0.1\ntap " + at(screen::kTitlePlay) + "\nwait 1.0\n" +
                              playAndLeave(0, {{0, 0}, {1, 0}, {2, 2}}) + c.afterLeaving + c.end + "\n";
    const robust::RunResult played = run("play", first);
    ASSERT_TRUE(played.exited) << "see " << dir.file("play.log");

    const std::string dump = dir.file("resumed.json");
    const robust::RunResult resumed =
        run("resume", "wait 0.1\ntap " + at(screen::kTitlePlay) + "\nwait 1.5\ndump " + dump + "\nquit\n");
    ASSERT_TRUE(resumed.exited && resumed.status == 0) << "see " << dir.file("resume.log");

    const robust::ScreenBoard shown = robust::readScreenBoard(robust::readFile(dump));
    ASSERT_TRUE(shown.found) << "no board on the play screen after the title's play button";
    int expected[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    for (auto [col, row] : c.cells) expected[row][col] = 1;
    auto describe = [](int width, int height, int stage,
                       const int(&cells)[puzzle::kMaxSide][puzzle::kMaxSide]) {
        return std::to_string(width) + "x" + std::to_string(height) + " stage " + std::to_string(stage) +
               "\n" + robust::boardText(cells, width, height);
    };
    EXPECT_EQ(describe(shown.width, shown.height, shown.stageNumber, shown.cells),
              describe(5, 5, c.stage, expected))
        << "the board on screen after the title's play button, and the one the player left";
}

const std::string kOtherStage = playAndLeave(1, {{4, 4}});
const std::string kOtherTab = "tap " + at(screen::mapTab(1)) + "\nwait 0.5\n";
// In the editor (its own 2400 x 2500 points): the 10x10 tab, stage 3 into the index field and
// MAKE, which loads that stage for editing; the app then ends while the editor is open.
const std::string kEditor =
    "key f12\nwait 0.3\ntap 300 2460\ntap 240 2380\nkey f3\ntype 3\ntap 1075 2465\nwait 0.2\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ResumeTest,
    ::testing::Values(
        Case{"another stage, closed", kOtherStage, "quit", 2, {{4, 4}}},
        Case{"another stage, killed in the background", kOtherStage, "background\nabort", 2, {{4, 4}}},
        Case{"another tab, closed", kOtherTab, "quit", 1, {{0, 0}, {1, 0}, {2, 2}}},
        Case{"another tab, killed in the background",
             kOtherTab,
             "background\nabort",
             1,
             {{0, 0}, {1, 0}, {2, 2}}},
        Case{"the editor, closed", kEditor, "quit", 1, {{0, 0}, {1, 0}, {2, 2}}},
        Case{"the editor, killed in the background",
             kEditor,
             "background\nabort",
             1,
             {{0, 0}, {1, 0}, {2, 2}}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
        return name;
    });

}  // namespace
