// The browser program: the saved data brought in from IndexedDB, start-up in the application's
// order, the frame loop on the browser's animation frames, and the page's hidden / shown moments
// as the game's background and foreground.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/backend/web/WebBackend.h"
#include "engine/base/Log.h"
#include "engine/core/AppConfig.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/View.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/services/HttpClient.h"
#include "engine/services/JavaBridge.h"
#include "engine/services/SettingsStore.h"
#include "engine/services/UrlOpener.h"
#include "engine/services/web/WebStorage.h"

// Defined by the game (Classes/AppShell.cpp).
tv::Application* tilvaneCreateApplication();

#ifndef TILVANE_VERSION
#define TILVANE_VERSION "unknown"
#endif
// Where the build packed the resources, and the player's data directory (kept in IndexedDB).
#ifndef TILVANE_WEB_RESOURCE_ROOT
#define TILVANE_WEB_RESOURCE_ROOT "/resources"
#endif
#ifndef TILVANE_WEB_DATA_DIR
#define TILVANE_WEB_DATA_DIR "/data"
#endif

// The page's loading line goes once the first frame is drawn; the moment is kept for whoever
// measures the start.
EM_JS(void, tilvane_first_frame_drawn, (), {
    Module.tilvaneFirstFrame = performance.now();
    var line = document.getElementById("loading");
    if (line) line.style.display = "none";
});

EM_JS(void, tilvane_show_failure, (const char* text), {
    var line = document.getElementById("loading");
    if (line) {
        line.textContent = UTF8ToString(text);
        line.style.display = "block";
    }
});

// The page's own origin with a trailing slash ("" for a page without one, such as a file).
EM_JS(void, tilvane_page_origin, (char* out, int size), {
    var o = location.origin;
    stringToUTF8((o && o != "null") ? o + "/" : "", out, size);
});

// The game ended itself (back at the title): the page says so instead of showing a frame that no
// longer answers, and a back gesture that ended it goes on to the page before, as a phone's
// back leaves an app.
EM_JS(void, tilvane_page_closed, (int leave), {
    Module.tilvaneClosed = true;
    var canvas = document.getElementById("canvas");
    if (canvas) canvas.style.display = "none";
    var line = document.getElementById("loading");
    if (line) {
        line.textContent = "Tilvane is closed. Reload the page to play again.";
        line.style.display = "block";
    }
    if (leave && history.length > 2) history.go(-2);
});

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr const char* kDataDir = TILVANE_WEB_DATA_DIR;
// A frame that took long (the tab was in the background, a slow device) must not fast-forward
// the game's timers.
constexpr double kMaxDelta = 0.1;

struct Program {
    tv::Application* app = nullptr;
    std::unique_ptr<tv::WebBackend> backend;
    bool storageReady = false;  // the saved data is in from IndexedDB (or cannot be)
    bool launched = false;
    bool inBackground = false;
    bool firstFrame = true;
    double last = 0;
};
Program gProgram;

// The phone's main activity opens the comment page in the browser; here a new tab does.
void gotoUrl() {
    const std::string url = tv::SettingsStore::getInstance()->getStringForKey("COMMENT_URL");
    if (url.empty()) {
        tv::log("gotoUrl: no comment page configured");
        return;
    }
    tv::UrlOpener::open(url);
}

void enterBackground() {
    if (gProgram.inBackground || !gProgram.app) return;
    gProgram.inBackground = true;
    tv::log("web: entering the background");
    gProgram.app->applicationDidEnterBackground();
}

void enterForeground() {
    if (!gProgram.inBackground || !gProgram.app) return;
    gProgram.inBackground = false;
    tv::log("web: returning to the foreground");
    gProgram.app->applicationWillEnterForeground();
    gProgram.last = emscripten_get_now() / 1000.0;  // the hidden time is no frame's delta
}

// As on the desktop, the board's timer stands still while another window has the keyboard,
// and nothing is saved: the page is still there and comes back with one click.
void focus(bool gained) {
    tv::Director* d = tv::Director::peekInstance();
    if (!d || d->isClockHeld() == !gained) return;
    tv::log("web: %s the keyboard focus", gained ? "regained" : "lost");
    d->setClockHeld(!gained);
}

bool launch() {
    tv::FileUtils* files = tv::FileUtils::getInstance();
    files->setSearchPaths({TILVANE_WEB_RESOURCE_ROOT});
    files->setWritablePath(std::string(kDataDir) + "/");
    tv::log("Tilvane %s in the browser; data directory %s", TILVANE_VERSION,
            files->getWritablePath().c_str());
    tv::JavaBridge::registerStaticMethod("org/tilvane/game/AppActivity", "gotoUrl", "()V", gotoUrl);
    // A page's ranking service is the one served beside it: the same origin needs no cross-origin
    // answers from the service, and the desktop's built-in 127.0.0.1 would be the phone itself.
    char origin[512];
    tilvane_page_origin(origin, sizeof origin);
    if (origin[0] && !tv::AppConfig::has("ranking-url")) tv::AppConfig::set("ranking-url", origin);

    gProgram.app = tilvaneCreateApplication();
    if (!gProgram.app) {
        tv::log("web: the game made no application object");
        return false;
    }
    gProgram.app->initGLContextAttrs();
    if (!gProgram.app->applicationDidFinishLaunching()) {
        tv::log("web: the application did not finish launching");
        return false;
    }
    tv::Director* director = tv::Director::getInstance();
    if (!director->getView()) {
        tv::View* v = tv::View::create("Tilvane");
        v->setDesignResolutionSize(720, 1280, tv::ResolutionPolicy::EXACT_FIT);
        director->setView(v);
    }
    tv::WebBackend::LifecycleHandlers handlers;
    handlers.onBackground = enterBackground;
    handlers.onForeground = enterForeground;
    handlers.onFocusLost = [] { focus(false); };
    handlers.onFocusGained = [] { focus(true); };
    gProgram.backend = tv::WebBackend::create(director->getView(), kCanvas, handlers);
    if (!gProgram.backend) {
        tv::log("web: no WebGL renderer");
        return false;
    }
    director->setRenderer(gProgram.backend->getRenderer());
    // The sound output now, not at the first effect: a browser starts it suspended until the
    // player touches the page, and the touch that plays the first effect is the one that wakes
    // it, which it can only do if the output already exists when the touch arrives.
    tv::AudioEngine::getInstance()->isSilent();
    return true;
}

// The game ended itself (the director's end()): the application's destructor is its shutdown save.
void shutdown() {
    delete gProgram.app;
    gProgram.app = nullptr;
    tv::log("application destroyed");
    tv::HttpClient::destroyInstance();
    tv::AudioEngine::destroyInstance();
    tv::SettingsStore::destroyInstance();
    tv::JavaBridge::clear();
    tv::Director::destroyInstance();
    gProgram.backend.reset();
    tv::FileUtils::destroyInstance();
}

void frame() {
    if (!gProgram.launched) {
        if (!gProgram.storageReady) return;
        gProgram.launched = true;
        if (!launch()) {
            tilvane_show_failure("Tilvane cannot start in this browser (it needs WebGL).");
            emscripten_cancel_main_loop();
            return;
        }
    }
    tv::Director* d = tv::Director::getInstance();
    double interval = d->getAnimationInterval();
    if (!(interval > 0) || interval > 1) interval = 1.0 / 60;
    const double now = emscripten_get_now() / 1000.0;
    if (gProgram.firstFrame) gProgram.last = now - interval;
    // The browser calls at the display's rate; a slower animation interval skips calls (a
    // little early is on time: the display's own period jitters).
    if (now - gProgram.last < interval * 0.8) return;
    gProgram.backend->pollEvents();
    if (d->isEndRequested()) {
        const bool leave = gProgram.backend->lastBackWasHistory();
        emscripten_cancel_main_loop();
        shutdown();
        tilvane_page_closed(leave ? 1 : 0);
        return;
    }
    gProgram.backend->syncWithView();
    const double dt = std::clamp(now - gProgram.last, 0.0, kMaxDelta);
    gProgram.last = now;
    d->mainLoop(static_cast<float>(dt));
    if (gProgram.firstFrame) {
        gProgram.firstFrame = false;
        tilvane_first_frame_drawn();
    }
}

}  // namespace

int main() {
    // The game reads its settings at launch: not before the saved data is in.
    tv::WebStorage::mount(kDataDir, [](bool) { gProgram.storageReady = true; });
    // Called on each of the browser's animation frames; main returns to the browser here.
    emscripten_set_main_loop(frame, 0, 1);
    return 0;
}
