// Shared helpers of the game tests: a fresh world per test (temporary resource root and data
// directory, reset services, a fresh GameData), log capture, frame pumping and loopback servers.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GameData.h"
#include "engine/base/Log.h"
#include "engine/core/AppConfig.h"
#include "engine/core/Director.h"
#include "engine/services/AdPlugin.h"
#include "engine/services/AnalyticsPlugin.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/services/HttpClient.h"
#include "engine/services/JavaBridge.h"
#include "engine/services/SettingsStore.h"
#include "engine/services/SocialPlugin.h"
#include "puzzle/StageFile.h"

extern char** environ;

#ifndef TILVANE_RANKING_SERVER
#define TILVANE_RANKING_SERVER ""  // built without the tool: the tests that need it skip
#endif

namespace gametest {

namespace fs = std::filesystem;

// The build tree the test program lives in (the one whose resources target made the pictures
// and sounds), found from the program upwards; empty when there is none.
inline fs::path buildTree() {
    std::error_code ec;
    for (fs::path p = fs::read_symlink("/proc/self/exe", ec).parent_path(); !p.empty() && p != p.root_path();
         p = p.parent_path())
        if (fs::exists(p / "Resources/Image/nemo_sheet2.plist")) return p;
    return {};
}

// Its generated resource root, or "" when there is none.
inline std::string builtResources() {
    const fs::path build = buildTree();
    return build.empty() ? std::string() : (build / "Resources").string();
}

inline std::string fixturePath(const std::string& name) {
    return std::string(TILVANE_GAME_FIXTURES) + "/" + name;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tilvane-game-XXXXXX";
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
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

// Every log line, in order, with the thread that wrote it.
class LogCapture {
public:
    LogCapture() {
        tv::Log::setSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(_mutex);
            _lines.push_back(line);
            _threads.push_back(std::this_thread::get_id());
            if (_hook) _hook(line);
        });
    }
    ~LogCapture() { tv::Log::setSink({}); }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lines;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _threads;
    }
    bool contains(const std::string& part) const {
        for (const auto& l : lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    int count(const std::string& part) const {
        int n = 0;
        for (const auto& l : lines())
            if (l.find(part) != std::string::npos) ++n;
        return n;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(_mutex);
        _lines.clear();
        _threads.clear();
    }
    // Called with each line as it is written (on the writer's thread).
    void setHook(std::function<void(const std::string&)> hook) {
        std::lock_guard<std::mutex> lock(_mutex);
        _hook = std::move(hook);
    }
    std::string all() const {
        std::string s;
        for (const auto& l : lines()) s += l + "\n";
        return s;
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
    std::vector<std::thread::id> _threads;
    std::function<void(const std::string&)> _hook;
};

inline double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Real frames until `done` holds or `timeout` seconds of wall time have passed.
inline bool pumpUntil(const std::function<bool()>& done, double timeout) {
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (secondsSince(start) > timeout) return false;
        tv::Director::getInstance()->mainLoop(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline void pumpFor(double seconds) {
    pumpUntil([] { return false; }, seconds);
}

// A loopback port that refuses connections. The socket stays bound (never listening) for the life
// of the test process: a port merely closed again could be taken by a server of a test running
// beside this one, which would then receive this process's requests.
inline int closedPort() {
    static const int port = [] {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        return static_cast<int>(ntohs(addr.sin_port));
    }();
    return port;
}

// One stage record for generated files: `name`, a side, a solution with one filled cell per row.
inline StageData makeStage(int id, int side, const std::string& name) {
    StageData s{};
    s.id = id;
    s.width = side;
    s.height = side;
    s.valueA = 1;
    s.valueB = 800;
    std::snprintf(s.name, sizeof s.name, "%s", name.c_str());
    for (int r = 0; r < side; ++r) s.grid[r][(r + id) % side] = 1;
    return s;
}

// The text of a stage file of `count` stages named "S<index>", open where `open` says.
inline std::string stageFileText(int count, int side, const std::function<bool(int)>& open = {}) {
    std::vector<StageData> stages;
    std::vector<uint8_t> flags;
    for (int i = 0; i < count; ++i) {
        stages.push_back(makeStage(i, side, "S" + std::to_string(i)));
        flags.push_back(open && open(i) ? 1 : 0);
    }
    return puzzle::writeStageFile(stages.data(), flags.data(), count);
}

// A fresh world for one test: temporary resource root and data directory, every service back to
// its first state, the ranking service pointed at a port that refuses (no test reaches out by
// accident), and a GameData built anew by fresh() once the test has put its files in place.
class GameEnv : public ::testing::Test {
protected:
    void SetUp() override {
        tv::HttpClient::destroyInstance();
        tv::FileUtils::destroyInstance();
        tv::FileUtils* files = tv::FileUtils::getInstance();
        files->setSearchPaths({resources.path()});
        files->setWritablePath(data.path());
        tv::SettingsStore::destroyInstance();
        tv::AudioEngine::getInstance()->setSilent(true);
        tv::AudioEngine::getInstance()->clearPlayRecord();
        tv::AdPlugin::reset();
        tv::AnalyticsPlugin::reset();
        tv::SocialPlugin::reset();
        tv::JavaBridge::clear();
        tv::AppConfig::clear();
        unsetenv("TILVANE_RANKING_URL");
        tv::AppConfig::set("ranking-url", "http://127.0.0.1:" + std::to_string(closedPort()) + "/");
        isAdFlag = true;
        // Settings and stage files as the test leaves them: none yet. Tests that put files in
        // place call fresh() again.
        GameData::resetForTests();
    }
    void TearDown() override {
        tv::HttpClient::destroyInstance();
        tv::AdPlugin::reset();
        tv::JavaBridge::clear();
        tv::Director::destroyInstance();
        tv::AppConfig::clear();
        isAdFlag = true;
        // The folders go with the test: nothing after it may keep reading or writing them.
        tv::SettingsStore::destroyInstance();
        tv::FileUtils::destroyInstance();
        tv::AudioEngine::getInstance()->clearPlayRecord();
    }

    // Puts a stage file for `type` into the resource root.
    void putStageFile(int type, const std::string& text) {
        writeFile(resources.file(puzzle::stageFileName(type)), text);
    }
    void putFixtureStageFile(int type, const std::string& fixture) {
        putStageFile(type, readFile(fixturePath("stages/" + fixture)));
    }
    // Writes settings.json into the data directory; the store reads it on its next start.
    void putSettings(const std::string& json) {
        writeFile(data.file("settings.json"), json);
        tv::SettingsStore::destroyInstance();
    }
    // A GameData made as at start-up from what is in place now.
    GameData* fresh() {
        GameData::resetForTests();
        return GameData::sharedData();
    }
    // Starts the settings store again from the file, as the next launch would.
    void relaunchStore() { tv::SettingsStore::destroyInstance(); }

    TempDir resources;
    TempDir data;
    LogCapture logs;
};

// A loopback HTTP server that keeps the raw bytes of every request head and answers each with the
// status and body set at the moment the request arrives.
class RecordingServer {
public:
    RecordingServer() {
        _fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(_fd, 8) == 0 &&
            getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            _port = ntohs(addr.sin_port);
        _thread = std::thread([this] { run(); });
    }
    ~RecordingServer() {
        _stop = true;
        _thread.join();
        close(_fd);
    }
    int port() const { return _port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/"; }
    void answer(int status, const std::string& body) {
        std::lock_guard<std::mutex> lock(_mutex);
        _status = status;
        _body = body;
    }
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _requests;
    }

private:
    void run() {
        while (!_stop) {
            pollfd p{_fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int c = accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string head;
            auto start = std::chrono::steady_clock::now();
            while (head.find("\r\n\r\n") == std::string::npos && secondsSince(start) < 5) {
                pollfd q{c, POLLIN, 0};
                if (poll(&q, 1, 20) <= 0) continue;
                char buf[4096];
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            int status;
            std::string body;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _requests.push_back(head);
                status = _status;
                body = _body;
            }
            std::string r = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
                            "\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body;
            send(c, r.data(), r.size(), MSG_NOSIGNAL);
            close(c);
        }
    }

    int _fd = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    std::thread _thread;
    mutable std::mutex _mutex;
    std::vector<std::string> _requests;
    int _status = 200;
    std::string _body = "0";
};

// tools/ranking-server as a child process on a free loopback port, logging what it receives.
class RankingServer {
public:
    explicit RankingServer(const std::string& logPath) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {TILVANE_RANKING_SERVER, "--port", "0", "--log", logPath,
                                         "--update-rate",        "0"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int err = posix_spawn(&_pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        if (err != 0) {
            close(fds[0]);
            _pid = -1;
            return;
        }
        // "listening on 127.0.0.1:PORT"
        std::string line;
        auto start = std::chrono::steady_clock::now();
        while (secondsSince(start) < 10) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        close(fds[0]);
        const std::string prefix = "listening on 127.0.0.1:";
        if (line.rfind(prefix, 0) == 0) _port = std::atoi(line.c_str() + prefix.size());
    }
    ~RankingServer() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            int status = 0;
            waitpid(_pid, &status, 0);
        }
    }
    int port() const { return _port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/"; }

private:
    pid_t _pid = -1;
    int _port = 0;
};

}  // namespace gametest
