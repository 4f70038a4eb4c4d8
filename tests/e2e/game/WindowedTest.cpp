// The program in a real window on a virtual X server: resized, fullscreen and back, a click in
// window pixels landing on the cell it was aimed at at every size, and the size kept for the next
// run. Skipped (one line) where Xvfb cannot start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "GameE2e.h"

namespace game {
namespace {

constexpr int kScreenW = 1024, kScreenH = 768;

// An Xvfb on a display number it picks itself (so parallel tests never meet), ended with the test.
class VirtualDisplay {
public:
    ~VirtualDisplay() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    // "" when it started, else why not.
    std::string start() {
        int fds[2];
        if (pipe(fds) != 0) return "no pipe";
        _pid = fork();
        if (_pid < 0) return "no fork";
        if (_pid == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            const std::string screen = std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24";
            // -noreset: an X server resets when its last client leaves, and the program's display
            // probe leaves just before the window connects; a connection made during the reset is
            // refused, which under load happened in most runs.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // Xvfb writes its display number once it accepts clients.
        while (poll(&p, 1, 10000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) return "Xvfb did not start (is it installed? scripts/test.sh installs it)";
        _display = ":" + number;
        return "";
    }
    const std::string& display() const { return _display; }

private:
    pid_t _pid = -1;
    std::string _display;
};

// Where the design point p shows in a window of w x h points: the 720 x 1280 area at the largest
// scale that fits, centred.
Vec2 windowPoint(int w, int h, const Vec2& p) {
    const double s = std::min(w / 720.0, h / 1280.0);
    const int fw = static_cast<int>(std::lround(720 * s)), fh = static_cast<int>(std::lround(1280 * s));
    const double x0 = (w - fw) / 2, y0 = (h - fh) / 2;
    return Vec2(static_cast<float>(x0 + p.x * fw / 720.0),
                static_cast<float>(y0 + (1280 - p.y) * fh / 1280.0));
}

std::string clickLine(int w, int h, int column, int row) {
    const Vec2 p = windowPoint(w, h, cellOnScreen(5, column, row));
    char line[64];
    std::snprintf(line, sizeof line, "click %.1f %.1f", p.x, p.y);
    return line;
}

e2e::RunResult runWindowed(Player& player, const VirtualDisplay& x, const Script& script, const char* name) {
    e2e::writeFile(player.workFile(name), script.text());
    return e2e::runProgram({"--data-dir", player.dataDir(), "--log", player.workFile("game.log"),
                            "--ranking-url", "http://127.0.0.1:1/", "--script", name},
                           player.workFile(""), 60, {},
                           {{"SDL_VIDEODRIVER", ""},
                            {"DISPLAY", x.display()},
                            // Under the sanitizers: SDL's X11 driver leaves libdbus's session
                            // behind at exit, which is not ours to free; the headless runs check
                            // the game's own memory.
                            {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});
}

// Title, the first 5 x 5 stage, automatic filling off so a click changes one cell only.
Script toFirstBoard() {
    Script s;
    s.titleToStageList().tap(stageIcon(0)).wait(0.6).tap(hand(1).autoFill).wait(0.3);
    return s;
}

TEST(Windowed, ClicksLandOnTheirCellAtEverySizeAndTheSizeIsKept) {
    VirtualDisplay x;
    if (std::string why = x.start(); !why.empty()) GTEST_SKIP() << why;
    Player player;
    player.writeSettings(seasonedPlayer());

    Script first = toFirstBoard();
    first.line("window 480 900").line(clickLine(480, 900, 0, 0));
    first.key("f11").wait(0.3).line(clickLine(kScreenW, kScreenH, 1, 1));
    first.key("f11").wait(0.3).line("window 300 700").line(clickLine(300, 700, 2, 2));
    first.dump("first.json").quit();
    e2e::RunResult r = runWindowed(player, x, first, "first.txt");
    ASSERT_TRUE(r.exited && r.status == 0) << r.err << player.log();

    ShownBoard board = shownBoard(player.tree("first.json"), 5);
    ASSERT_TRUE(board.found);
    EXPECT_EQ(board.cells[0][0], 1) << "tall window";
    EXPECT_EQ(board.cells[1][1], 1) << "fullscreen";
    EXPECT_EQ(board.cells[2][2], 1) << "narrow window";
    EXPECT_EQ(board.marks(1), 3) << describe(board.cells, 5);
    Json window;
    ASSERT_TRUE(e2e::parseJson(e2e::readFile(player.dataDir() + "/window.json"), window));
    EXPECT_EQ(intOf(window, "width"), 300);
    EXPECT_EQ(intOf(window, "height"), 700);
    EXPECT_FALSE(boolOf(window, "fullscreen", true));

    // The next run opens at the kept size: its frame is the 300 x 533 that fits 300 x 700.
    Script second;
    second.wait(0.2).shot("second.png").quit();
    r = runWindowed(player, x, second, "second.txt");
    ASSERT_TRUE(r.exited && r.status == 0) << r.err << player.log();
    e2e::Picture shot;
    ASSERT_TRUE(e2e::readPng(player.workFile("second.png"), shot));
    EXPECT_EQ(shot.width, 300);
    EXPECT_EQ(shot.height, 533);
}

TEST(Windowed, WithoutADisplayTheProgramSaysSoAndEnds) {
    Player player;
    // SDL's dummy driver is all there is: no window can show.
    const e2e::RunResult r = e2e::runProgram({"--data-dir", player.dataDir()}, player.workFile(""), 20);
    ASSERT_FALSE(r.timedOut) << "the program waited for a window that cannot come";
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("SDL_VIDEODRIVER=dummy"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless runs without a display"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(player.hasSettings()) << "nothing started, nothing saved";
}

}  // namespace
}  // namespace game
