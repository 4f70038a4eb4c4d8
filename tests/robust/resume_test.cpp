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
// exactly what is tapped), fills the given cells (or marks them X) and leaves the board through the
// leave question.
std::string playAndLeave(int slot, const std::vector<std::pair<int, int>>& cells, bool marks = false) {
    std::string s = "tap " + at(screen::mapIcon(slot)) + "\nwait 0.8\n";
    s += "tap " + at(screen::autoFillButton(1)) + "\nwait 0.3\n";
    if (marks) s += "tap " + at(screen::markButton(1)) + "\nwait 0.3\n";
    for (auto [c, r] : cells) s += "tap " + at(screen::cell(5, c, r)) + "\n";
    s += "tap " + at(screen::kLeave) + "\nwait 0.6\ntap " + at(screen::kMsgOk) + "\nwait 1.0\n";
    return s;
}

using Cells = std::vector<std::pair<int, int>>;

// A board the player left: its stage number on 5x5, and its filled (or X-marked) cells.
struct Left {
    int stage;
    Cells cells;
    bool marks = false;
};

struct Case {
    const char* what;
    std::string afterLeaving;    // what the player does on the stage list then
    const char* end;             // how the app ends
    std::vector<Left> expected;  // what may come back: the board left last, or one stored before it
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class ResumeTest : public ::testing::TestWithParam<Case> {};

TEST_P(ResumeTest, ABoardThePlayerLeftComesBackAsItWas) {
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
    auto describe = [](int width, int height, int stage,
                       const int(&cells)[puzzle::kMaxSide][puzzle::kMaxSide]) {
        return std::to_string(width) + "x" + std::to_string(height) + " stage " + std::to_string(stage) +
               "\n" + robust::boardText(cells, width, height);
    };
    const std::string got = describe(shown.width, shown.height, shown.stageNumber, shown.cells);
    std::string wanted;
    bool matched = false;
    for (const Left& l : c.expected) {
        int cells[puzzle::kMaxSide][puzzle::kMaxSide] = {};
        for (auto [col, row] : l.cells) cells[row][col] = l.marks ? 2 : 1;
        const std::string one = describe(5, 5, l.stage, cells);
        matched = matched || one == got;
        wanted += (wanted.empty() ? "" : "or\n") + one;
    }
    EXPECT_TRUE(matched) << "on screen after the title's play button:\n"
                         << got << "the player left:\n"
                         << wanted;
}

const std::string kOtherStage = playAndLeave(1, {{4, 4}});
const std::string kOtherTab = "tap " + at(screen::mapTab(1)) + "\nwait 0.5\n";
// In the editor (its own 2400 x 2500 points): the 10x10 tab, stage 3 into the index field and
// MAKE, which loads that stage for editing; the app then ends while the editor is open.
const std::string kEditor =
    "key f12\nwait 0.3\ntap 300 2460\ntap 240 2380\nkey f3\ntype 3\ntap 1075 2465\nwait 0.2\n";

const Left kFirst{1, {{0, 0}, {1, 0}, {2, 2}}};
const Left kSecond{2, {{4, 4}}};
const Left kSecondMarked{2, {{4, 4}}, true};
// Marks alone do not store a board: the one stored before stays, or the marked board replaces it.
const std::string kOnlyMarks = playAndLeave(1, {{4, 4}}, true);

INSTANTIATE_TEST_SUITE_P(
    Cases, ResumeTest,
    ::testing::Values(
        Case{"another stage, closed", kOtherStage, "quit", {kSecond}},
        Case{"another stage, killed in the background", kOtherStage, "background\nabort", {kSecond}},
        Case{"another tab, closed", kOtherTab, "quit", {kFirst}},
        Case{"another tab, killed in the background", kOtherTab, "background\nabort", {kFirst}},
        Case{"the editor, closed", kEditor, "quit", {kFirst}},
        Case{"the editor, killed in the background", kEditor, "background\nabort", {kFirst}},
        Case{"a board with only marks, closed", kOnlyMarks, "quit", {kFirst, kSecondMarked}},
        Case{"a board with only marks, killed in the background",
             kOnlyMarks,
             "background\nabort",
             {kFirst, kSecondMarked}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
        return name;
    });

}  // namespace
