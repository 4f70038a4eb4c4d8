// Running the desktop program headless and reading what its tree dumps show of a board.
#pragma once

#include <string>
#include <vector>

#include "puzzle/StageData.h"

namespace robust {

struct RunResult {
    bool exited = false;  // ended through exit or _exit
    int status = -1;
    int signal = 0;  // the signal that ended it, when it did not exit
    bool timedOut = false;
    double seconds = 0;
};

// Runs `program` with `args`, stdout and stderr into `logPath`, killed after `timeout` seconds.
// The child gets the dummy SDL drivers and none of the player's comment page or ranking service,
// and `env` ("NAME=value" each) on top. With `killAfter` >= 0 it is sent SIGKILL that many
// seconds after it started, unless it ended before.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& logPath, double timeout, const std::vector<std::string>& env = {},
                     double killAfter = -1);

// A loopback port nobody listens on, so that requests to it fail at once.
int closedPort();

// The board on screen, from a tree dump: every cell has a tile (the block cover) and, when it is
// marked, a mark sprite at the same place showing one of the O or X pictures.
struct ScreenBoard {
    bool found = false;
    int boards = 0;  // BoardLayer nodes in the dump
    int width = 0, height = 0;
    int cells[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    int stageNumber = -1;  // from the play screen's "(N)" label
    std::vector<std::string> problems;
};
ScreenBoard readScreenBoard(const std::string& dumpText);

}  // namespace robust
