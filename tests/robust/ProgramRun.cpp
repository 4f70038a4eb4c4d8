// The headless program as a child process, and the board read back from its tree dumps.
#include "ProgramRun.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "engine/base/Json.h"

namespace robust {

using puzzle::kMaxSide;

// Starts a program as a child process, polls it until it ends or a time limit kills it, and
// separately turns the text of a tree dump into a grid of marks. The parent side of the run loop
// sorts the ending into exit status, signal or timeout. The dump reader first collects board nodes
// from the JSON tree, then derives columns and rows from the tile positions, and only then places
// the marks on them. The two halves share no state; the caller carries the dump text from one to
// the other.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port is still zero here, so the kernel picks a free one, and getsockname has to follow
    // the bind to learn which. The socket never listens and is closed before the number is
    // returned.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& logPath, double timeout, const std::vector<std::string>& env,
                     double killAfter) {
    RunResult r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    // A failed fork returns the defaults: not exited, status -1, signal 0 and not timed out.
    if (pid < 0) return r;
    if (pid == 0) {
        int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDONLY);
        // Status 120 means the redirection failed and 122 below means the exec failed; the parent
        // sees both as ordinary exits. _exit keeps the child from running exit handlers and
        // flushing stdio buffers it inherited through the fork.
        if (fd < 0 || null < 0 || dup2(null, 0) < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(120);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Nothing of the player's desktop: no browser for the comment button, no real ranking service.
        unsetenv("TILVANE_COMMENT_URL");
        unsetenv("TILVANE_RANKING_URL");
        // Applied after the settings above, so an entry can replace a driver or set one of the
        // removed URLs again. The split is at the first '=', so "A=b=c" sets A to "b=c"; an entry
        // without '=' is skipped.
        for (const std::string& e : env) {
            const size_t eq = e.find('=');
            if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<std::string> copy = args;
        std::string exe = program;
        // The pointers lead into `exe` and `copy`, so neither may change before execv, which also
        // needs the closing null.
        std::vector<char*> argv{exe.data()};
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(122);
    }
    const auto deadline = start + std::chrono::duration<double>(timeout);
    const auto killAt = start + std::chrono::duration<double>(killAfter);
    bool killed = false;
    int ws = 0;
    for (;;) {
        pid_t w = waitpid(pid, &ws, WNOHANG);
        if (w == pid) break;
        // This kill only sets a flag and lets the loop go on, so the next polls reap the child and
        // its signal is reported. With killAfter 0.5 and timeout 10, a child still running at 0.5
        // s normally ends with signal SIGKILL and timedOut false.
        if (killAfter >= 0 && !killed && std::chrono::steady_clock::now() >= killAt) {
            kill(pid, SIGKILL);
            killed = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Blocks until the killed child is reaped, so that no zombie stays behind.
            waitpid(pid, &ws, 0);
            r.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r.timedOut) return r;
    if (WIFEXITED(ws)) {
        r.exited = true;
        r.status = WEXITSTATUS(ws);
    } else if (WIFSIGNALED(ws)) {
        r.signal = WTERMSIG(ws);
    }
    return r;
}

namespace {

bool endsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Walks the tree depth first. The collected pointers lead into the parsed tree, so the root must
// outlive them. The last matching label decides the stage number: "(12)" gives 12, while "(12/30)"
// is passed over because the character after the number is not ')'.
void findBoards(const tv::Json& node, std::vector<const tv::Json*>& boards, int& stageNumber) {
    const tv::Json* type = node.find("type");
    if (type && type->asString() == "BoardLayer") boards.push_back(&node);
    if (type && type->asString() == "Label")
        if (const tv::Json* text = node.find("text")) {
            const std::string& t = text->asString();
            int n = 0;
            char close = 0;
            if (t.size() >= 3 && t.front() == '(' && std::sscanf(t.c_str(), "(%d%c", &n, &close) == 2 &&
                close == ')')
                stageNumber = n;
        }
    if (const tv::Json* kids = node.find("children"))
        for (size_t i = 0; i < kids->size(); ++i) findBoards(kids->at(i), boards, stageNumber);
}

// Rank of `v` among the sorted distinct values, matched within half a board unit.
int rankOf(const std::vector<float>& sorted, float v) {
    for (size_t i = 0; i < sorted.size(); ++i)
        if (std::fabs(sorted[i] - v) < 0.5f) return static_cast<int>(i);
    return -1;
}

// Values closer than 0.5 to a kept one count as the same, so all tiles of one column add a single
// x even if their floats differ slightly.
void addDistinct(std::vector<float>& values, float v) {
    if (rankOf(values, v) < 0) values.push_back(v);
}

}  // namespace

// The cells of the board on screen: each cell has a tile (the block cover) and, when it is
// marked, a mark sprite at the same place, showing one of the O or X pictures.
ScreenBoard readScreenBoard(const std::string& dumpText) {
    ScreenBoard out;
    tv::Json root;
    std::string error;
    if (!tv::Json::parse(dumpText, root, &error)) {
        out.problems.push_back("the dump is no JSON: " + error);
        return out;
    }
    std::vector<const tv::Json*> boards;
    findBoards(root, boards, out.stageNumber);
    out.boards = static_cast<int>(boards.size());
    // With no board or several, `found` stays false, but the board count and stage number are
    // already filled in.
    if (boards.size() != 1) return out;
    out.found = true;
    const tv::Json* kids = boards[0]->find("children");
    std::vector<float> xs, ys;
    struct Mark {
        float x, y;
        int state;
    };
    std::vector<Mark> marks;
    for (size_t i = 0; kids && i < kids->size(); ++i) {
        const tv::Json& k = kids->at(i);
        const tv::Json* frame = k.find("frame");
        const tv::Json* z = k.find("z");
        const tv::Json* pos = k.find("position");
        if (!frame || !z || !pos) continue;
        int zv = 0;
        z->getInt(zv);
        const float x = static_cast<float>(pos->find("x")->asNumber());
        const float y = static_cast<float>(pos->find("y")->asNumber());
        const std::string& f = frame->asString();
        // Tiles define the grid and marks are only collected, since a mark's column and row are
        // unknown until all tile positions are sorted.
        if (zv == 6 && f == "block_cover_new.png") {
            addDistinct(xs, x);
            addDistinct(ys, y);
        } else if (zv == 7 && (endsWith(f, "_omark.png") || endsWith(f, "_xmark.png"))) {
            marks.push_back({x, y, endsWith(f, "_omark.png") ? 1 : 2});
        }
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end(), std::greater<float>());  // row 0 at the top
    out.width = static_cast<int>(xs.size());
    out.height = static_cast<int>(ys.size());
    // Has to come before the marks are placed, because the ranks index the fixed kMaxSide square
    // array.
    if (out.width > kMaxSide || out.height > kMaxSide) {
        out.problems.push_back("more tiles than a board has");
        return out;
    }
    for (const Mark& m : marks) {
        // With tile columns at 245, 335 and 425, a mark at x 335.2 gets column 1.
        const int c = rankOf(xs, m.x), r = rankOf(ys, m.y);
        if (c < 0 || r < 0) {
            out.problems.push_back("a mark at (" + std::to_string(m.x) + ", " + std::to_string(m.y) +
                                   ") is on no cell");
            continue;
        }
        // A second mark is reported and then overwrites the first.
        if (out.cells[r][c] != 0)
            out.problems.push_back("two marks on cell (" + std::to_string(c) + ", " + std::to_string(r) +
                                   ")");
        out.cells[r][c] = m.state;
    }
    return out;
}

}  // namespace robust
