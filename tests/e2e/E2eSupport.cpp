// Temporary directories, child processes, PNG decoding and the recording scene of the e2e tests.
#include "E2eSupport.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"

namespace e2e {

// `mkdtemp` fills in the `XXXXXX` inside the buffer it is given, so the template is copied into a
// writable, null-terminated vector first. When the directory can't be created `_path` stays empty,
// and the destructor tests for that.
TempDir::TempDir() {
    std::string base = std::filesystem::temp_directory_path().string() + "/tilvane-e2e-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back(0);
    if (mkdtemp(buf.data())) _path = buf.data();
}

TempDir::~TempDir() {
    // The overload taking an `error_code` reports failure through `ec` instead of throwing, which
    // matters because an exception leaving a destructor would end the test program.
    std::error_code ec;
    if (!_path.empty()) std::filesystem::remove_all(_path, ec);
}

// Returns an empty string for a file that can't be opened, so a caller can't tell a missing file
// from an empty one.
std::string readFile(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

void writeFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// The child writes stdout and stderr to files in a temporary directory instead of pipes, so large
// output can't fill a pipe and block it while the parent only polls. `io` removes that directory
// on return, so both files are read into the result first.
RunResult runProgram(const std::vector<std::string>& args, const std::string& workDir, double timeoutSeconds,
                     const std::function<void(int pid)>& whileRunning,
                     const std::vector<std::pair<std::string, std::string>>& env) {
    RunResult r;
    TempDir io;
    std::string outPath = io.file("stdout"), errPath = io.file("stderr");
    pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child leaves through `_exit` so that it doesn't run the test program's exit handlers
        // or flush its copied stdio buffers. The statuses 120, 121 and 122 tell failed
        // redirection, a failed `chdir` and a failed `execv` apart.
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(120);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(121);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Applied after the two SDL settings above, so a caller can replace or unset those as
        // well.
        for (const auto& [name, value] : env) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        // `execv` takes mutable pointers and a closing null. The pointers refer into `exe` and
        // `copy`, so both strings must stay alive and unchanged until the call, which returns only
        // on failure.
        std::vector<char*> argv;
        std::string exe = TILVANE_EXE;
        argv.push_back(exe.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(122);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int wstatus = 0;
    for (;;) {
        // `WNOHANG` keeps the wait from blocking, which leaves room for the deadline and the
        // callback. The child is checked before the clock, so one that has already ended counts as
        // ended even if the deadline has just passed.
        pid_t w = waitpid(pid, &wstatus, WNOHANG);
        if (w == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child, which would otherwise remain as a zombie process.
            waitpid(pid, &wstatus, 0);
            r.timedOut = true;
            break;
        }
        if (whileRunning) whileRunning(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal leaves `exited` false and `status` at -1.
    if (!r.timedOut && WIFEXITED(wstatus)) {
        r.exited = true;
        r.status = WEXITSTATUS(wstatus);
    }
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

tv::Color4B Picture::at(int x, int y) const {
    // A position outside the picture reads as transparent black instead of indexing past the
    // buffer.
    if (x < 0 || y < 0 || x >= width || y >= height) return tv::Color4B(0, 0, 0, 0);
    // Rows are stored one after another without padding, four bytes a pixel: in a picture 180
    // wide, (90, 160) starts at byte (160 * 180 + 90) * 4 = 115560.
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return tv::Color4B(p[0], p[1], p[2], p[3]);
}

bool readPng(const std::string& path, Picture& out) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(img.width);
    out.height = static_cast<int>(img.height);
    out.rgba.assign(PNG_IMAGE_SIZE(img), 0);
    // A row stride of 0 asks libpng for tightly packed rows, the layout `at()` computes its
    // offsets for.
    if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    return true;
}

bool parseJson(const std::string& text, tv::Json& out) {
    std::string error;
    bool ok = tv::Json::parse(text, out, &error);
    if (!ok) std::fprintf(stderr, "JSON error: %s\n", error.c_str());
    return ok;
}

RecordingScene* RecordingScene::create() {
    return tv::createAndInit<RecordingScene>();
}

bool RecordingScene::init() {
    if (!Scene::init()) return false;
    tv::Layer* layer = tv::Layer::create();
    addChild(layer);
    auto* t = tv::EventListenerTouchOneByOne::create();
    // Stamps each touch with the director's frame count at delivery, which lets tests check on
    // which frame an input arrived.
    auto record = [this](tv::EventTouch::Phase phase, tv::Touch* touch) {
        touches.push_back({phase, touch->getLocation(), tv::Director::getInstance()->getTotalFrames(),
                           touch->getID(), touch->getButton(), touch->getModifiers()});
    };
    t->onTouchBegan = [record](tv::Touch* touch, tv::Event*) {
        record(tv::EventTouch::Phase::Began, touch);
        // Returning true claims the touch, so its later phases are reported here too.
        return true;
    };
    t->onTouchMoved = [record](tv::Touch* touch, tv::Event*) { record(tv::EventTouch::Phase::Moved, touch); };
    t->onTouchEnded = [record](tv::Touch* touch, tv::Event*) { record(tv::EventTouch::Phase::Ended, touch); };
    t->onTouchCancelled = [record](tv::Touch* touch, tv::Event*) {
        record(tv::EventTouch::Phase::Cancelled, touch);
    };
    tv::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(t, layer);
    // Kept so a test can change what the listener hears, for example with `setAllButtons`.
    touchListener = t;
    // The cast relies on this helper being called only from the two keyboard callbacks below.
    auto modifiers = [](tv::Event* e) { return static_cast<tv::EventKeyboard*>(e)->getModifiers(); };
    auto* k = tv::EventListenerKeyboard::create();
    k->onKeyPressed = [this, modifiers](tv::KeyCode c, tv::Event* e) {
        keys.push_back({c, true, modifiers(e)});
    };
    k->onKeyReleased = [this, modifiers](tv::KeyCode c, tv::Event* e) {
        keys.push_back({c, false, modifiers(e)});
    };
    tv::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(k, layer);
    return true;
}

}  // namespace e2e
