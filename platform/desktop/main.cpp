// The desktop program: command line, start-up in the application's order, the windowed or
// headless main loop, and the normal end (the application object destroyed = the shutdown save).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "CommandLine.h"
#include "DesktopLoop.h"
#include "DesktopServices.h"
#include "WindowMemory.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/base/Log.h"
#include "engine/core/AppConfig.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/View.h"
#include "engine/services/FileUtils.h"
#include "engine/services/SettingsStore.h"
#include "engine/testing/Harness.h"
#include "engine/testing/ScriptRunner.h"

// Defined by the game (Classes/AppShell.cpp); platform/desktop/default has a stand-in.
tv::Application* tilvaneCreateApplication();

namespace {

// The terminal closed: the same normal end (with its shutdown save) as SIGTERM, which SDL turns
// into a quit event. kill() is safe in a signal handler.
void endAsOnSigterm(int) {
    kill(getpid(), SIGTERM);
}

// Headless without a script: enough frames for the first scene to enter and draw.
constexpr int kHeadlessFramesWithoutScript = 10;

#ifndef TILVANE_VERSION
#define TILVANE_VERSION "unknown"
#endif

std::string executableDir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path().string();
}

// Next to the executable (a copied or installed build); only when there is none, the tree it
// was built from: the hand-made resources before the generated ones.
std::vector<std::string> defaultResourceRoots() {
    std::vector<std::string> out;
    auto add = [&out](const std::filesystem::path& p) {
        std::error_code ec;
        if (p.empty() || !std::filesystem::is_directory(p, ec)) return;
        std::string s = std::filesystem::weakly_canonical(p, ec).string();
        if (ec) s = p.string();
        for (const auto& have : out)
            if (have == s) return;
        out.push_back(s);
    };
    std::string exe = executableDir();
    if (!exe.empty()) {
        add(std::filesystem::path(exe) / "Resources");
        add(std::filesystem::path(exe) / ".." / "Resources");
#ifdef TILVANE_INSTALLED_RESOURCES
        // An installed program: bin/tilvane and share/tilvane/ under one prefix.
        add(std::filesystem::path(exe) / TILVANE_INSTALLED_RESOURCES);
#endif
    }
    // A copied or installed program has what it needs: the tree it was built from may hold
    // other (newer, half-edited) files.
    if (!out.empty()) return out;
#ifdef TILVANE_SOURCE_RESOURCES
    add(TILVANE_SOURCE_RESOURCES);
#endif
#ifdef TILVANE_BUILD_RESOURCES
    add(TILVANE_BUILD_RESOURCES);
#endif
    return out;
}

// The normal end, whichever way it came (window closed, the director's end(), `quit`, the end
// of a headless script): the application's destructor is the game's shutdown save.
int shutdown(tv::Application* app, std::unique_ptr<tv::SdlBackend>& backend, int status) {
    delete app;
    tv::log("application destroyed");
    desktop::stopServices();
    // Scenes hold the renderer's textures: they go before the backend.
    tv::Director::destroyInstance();
    backend.reset();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    desktop::Options opt;
    std::string error;
    if (!desktop::parseCommandLine(argc, argv, opt, error)) {
        std::fprintf(stderr, "tilvane: %s\nTry 'tilvane --help'.\n", error.c_str());
        return 2;
    }
    if (opt.help) {
        std::fputs(desktop::helpText(argv[0]).c_str(), stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("tilvane %s\n", TILVANE_VERSION);
        return 0;
    }
    for (const auto& r : opt.resources) {
        std::error_code ec;
        if (!std::filesystem::is_directory(r, ec)) {
            std::fprintf(stderr, "tilvane: the resource folder %s does not exist\n", r.c_str());
            return 2;
        }
    }
    if (!opt.logFile.empty() && !tv::Log::setFile(opt.logFile)) {
        std::fprintf(stderr, "tilvane: cannot open the log file %s\n", opt.logFile.c_str());
        return 2;
    }

    // The whole script is checked before anything starts: a typo on line 40 must not surface
    // after a minute of play.
    tv::Script script;
    if (!opt.script.empty()) {
        std::vector<std::string> errors;
        if (!tv::ScriptRunner::load(opt.script, script, errors)) {
            for (const auto& e : errors) tv::log("%s", e.c_str());
            return tv::ScriptRunner::kScriptErrorStatus;
        }
    }

    // Before the game starts anything: without a display there is nothing to save or show.
    if (!opt.headless) {
        std::string why;
        if (!tv::SdlBackend::probeDisplay(why)) {
            std::fprintf(stderr, "tilvane: %s; --headless runs without a display\n", why.c_str());
            return 1;
        }
    }
    tv::log("Tilvane %s", TILVANE_VERSION);

    if (opt.headless) setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (opt.rankingUrlSet) {
        tv::AppConfig::set("ranking-url", opt.rankingUrl);
    } else if (const char* env = std::getenv("TILVANE_RANKING_URL"); env && *env) {
        tv::AppConfig::set("ranking-url", env);
    }
    if (opt.editor) tv::AppConfig::set("open-editor", "1");
    if (opt.headless) tv::AppConfig::set("headless", "1");

    std::vector<std::string> roots = opt.resources.empty() ? defaultResourceRoots() : opt.resources;
    if (roots.empty()) tv::log("desktop: no resource directory found; pass --resources DIR");
    for (const auto& r : roots) tv::log("desktop: resources %s", r.c_str());

    tv::Application* app = tilvaneCreateApplication();
    if (!app) {
        tv::log("desktop: the game made no application object");
        return 1;
    }
    app->initGLContextAttrs();
    if (!desktop::startServices(roots, opt.dataDir, opt.headless)) {
        std::unique_ptr<tv::SdlBackend> none;
        return shutdown(app, none, 1);
    }

    std::unique_ptr<tv::SdlBackend> backend;
    if (!app->applicationDidFinishLaunching()) {
        tv::log("desktop: the application did not finish launching");
        return shutdown(app, backend, 1);
    }
    tv::Director* director = tv::Director::getInstance();
    if (!director->getView()) {
        // The game makes its window itself; this only keeps a bare application running.
        tv::View* v = tv::View::create("Tilvane");
        v->setFrameSize(396, 704);
        director->setView(v);
    }
    tv::Size forced;
    if (opt.frameSet) {
        forced = tv::Size(static_cast<float>(opt.frameWidth), static_cast<float>(opt.frameHeight));
        director->getView()->setFrameSize(forced.width, forced.height);
    }
    tv::SdlBackend::WindowOptions window;
    window.minWidth = desktop::kMinWindowWidth;
    window.minHeight = desktop::kMinWindowHeight;
    window.acceptOffscreenDriver = false;
    window.iconPath = tv::FileUtils::getInstance()->fullPathForFilename("Image/icon.png");
    const std::string memoryPath = desktop::windowMemoryPath(tv::FileUtils::getInstance()->getWritablePath());
    if (opt.frameSet) {
        // The size asked for on the command line holds: the game's requests do not change it.
        window.followFrameRequests = false;
    } else if (desktop::WindowMemory m; !opt.headless && desktop::readWindowMemory(memoryPath, m)) {
        window.width = m.width;
        window.height = m.height;
        window.fullscreen = m.fullscreen;
    }
    tv::SdlBackend::Failure failure = tv::SdlBackend::Failure::None;
    std::string why;
    backend = tv::SdlBackend::create(director->getView(), opt.headless, window, &failure, &why);
    if (!backend) {
        if (failure == tv::SdlBackend::Failure::NoDisplay)
            std::fprintf(stderr, "tilvane: %s; --headless runs without a display\n", why.c_str());
        tv::log("desktop: no %s renderer", opt.headless ? "off-screen" : "window");
        return shutdown(app, backend, 1);
    }
    director->setRenderer(backend->getRenderer());
    // After the backend: SDL has its SIGTERM handler in place by then.
    struct sigaction hangup {};
    hangup.sa_handler = endAsOnSigterm;
    sigemptyset(&hangup.sa_mask);
    sigaction(SIGHUP, &hangup, nullptr);

    int status = 0;
    tv::ScriptRunner::Result result;
    if (opt.headless) {
        std::unique_ptr<tv::Harness> harness = tv::Harness::attach(backend.get());
        if (opt.frameSet) harness->forceFrameSize(forced);
        // No window, but SIGINT / SIGTERM still arrive as a quit event: end normally on them.
        tv::SdlBackend* b = backend.get();
        harness->setEventPump([b] {
            bool quit = false;
            tv::SdlBackend::EventHandlers handlers;
            handlers.onQuit = [&quit] { quit = true; };
            b->pollEvents(handlers);
            return !quit;
        });
        if (script.commands.empty() && opt.script.empty())
            harness->step(kHeadlessFramesWithoutScript);
        else
            result = harness->runScript(script);
    } else {
        desktop::DesktopLoop loop(app, backend.get());
        if (!opt.script.empty()) result = tv::ScriptRunner::run(script, loop);
        if (result.outcome == tv::ScriptRunner::Outcome::Finished) loop.runUntilEnd();
        // A size forced on the command line is not the player's choice: it is not kept.
        if (result.outcome != tv::ScriptRunner::Outcome::Abort && !opt.frameSet) {
            const tv::SdlBackend::WindowState w = backend->getWindowState();
            desktop::writeWindowMemory(memoryPath, desktop::WindowMemory{w.width, w.height, w.fullscreen});
        }
    }

    if (result.outcome == tv::ScriptRunner::Outcome::Abort) {
        // A crash on purpose: no destructor, no save, no flush beyond what is already written.
        // The script's time runs far faster than the disk: a write handed to the settings
        // store's writer seconds ago in the script's time would have had those seconds in a
        // real run, so it ends first. (A write in progress at a kill is the crash-point test's.)
        tv::SettingsStore::getInstance()->waitForBackgroundWrites();
        tv::log("script: abort, ending the process now");
        _exit(tv::ScriptRunner::kAbortStatus);
    }
    if (result.failedOutputs > 0) {
        tv::log("script: %d output file(s) could not be written", result.failedOutputs);
        status = 1;
    }
    return shutdown(app, backend, status);
}
