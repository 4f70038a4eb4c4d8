// Shared helpers of the service tests: temporary folders, frame pumping, child processes.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Director.h"

extern char** environ;

namespace svctest {

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tilvane-svc-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) _path = buf.data();
    }
    ~TempDir() {
        if (_path.empty()) return;
        nftw(
            _path.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

inline double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Runs real frames until `done` holds or `timeout` seconds of wall time have passed; the
// sleep keeps the loop from spinning while a worker thread does its part.
inline bool pumpUntil(const std::function<bool()>& done, double timeout, int* frames = nullptr) {
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (secondsSince(start) > timeout) return false;
        tv::Director::getInstance()->mainLoop(1.0f / 60);
        if (frames) ++*frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline void pumpFrames(int n) {
    for (int i = 0; i < n; ++i) tv::Director::getInstance()->mainLoop(1.0f / 60);
}

// A child process whose stdout we read through a pipe; stderr goes to /dev/null.
struct Child {
    pid_t pid = -1;
    int out = -1;  // read end of the child's stdout

    bool start(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        int err = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        if (err != 0) {
            close(fds[0]);
            pid = -1;
            return false;
        }
        out = fds[0];
        return true;
    }
    // Everything the child wrote until it closed its stdout.
    std::string readAll() {
        std::string s;
        char buf[4096];
        ssize_t n;
        while ((n = read(out, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
        return s;
    }
    // One line, waiting at most `timeout` seconds.
    std::string readLine(double timeout) {
        std::string s;
        auto start = std::chrono::steady_clock::now();
        while (secondsSince(start) < timeout) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char c;
            if (read(out, &c, 1) != 1) break;
            if (c == '\n') return s;
            s += c;
        }
        return s;
    }
    int wait() {
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
        pid = -1;
        if (out >= 0) close(out);
        out = -1;
        return status;
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            wait();
        }
        if (out >= 0) close(out);
    }
};

}  // namespace svctest
