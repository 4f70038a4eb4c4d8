// Monkey run: the whole game in-process (its real start-up, resources and settings), fed random
// touches, drags and keys on every screen, the editor included, with the app ended, killed and
// started again now and then. After every event the saved board must mirror the board on screen,
// and a board stored for resuming must be one the player really had on that stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AppShell.h"
#include "BoardLayer.h"
#include "GameData.h"
#include "GameScene.h"
#include "IntroScene.h"
#include "MapEditor.h"
#include "MapScene.h"
#include "Navigator.h"
#include "RobustSupport.h"
#include "engine/base/Log.h"
#include "engine/core/AppConfig.h"
#include "engine/core/Director.h"
#include "engine/core/EventListener.h"
#include "engine/core/Transition.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/services/AdPlugin.h"
#include "engine/services/AnalyticsPlugin.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/services/HttpClient.h"
#include "engine/services/JavaBridge.h"
#include "engine/services/SettingsStore.h"
#include "engine/services/SocialPlugin.h"
#include "engine/testing/Harness.h"
#include "puzzle/StageData.h"

namespace {

using puzzle::kMaxSide;
using robust::Point;
using tv::KeyCode;

// Events in all, over a few CTest tests that two cores share. The sanitizer build is many times
// slower, so CI runs fewer there (TILVANE_MONKEY_EVENTS sets the count either way).
#ifndef TILVANE_MONKEY_DEFAULT_EVENTS
#define TILVANE_MONKEY_DEFAULT_EVENTS 100000
#endif
constexpr long kDefaultEvents = TILVANE_MONKEY_DEFAULT_EVENTS;
constexpr int kShards = 8;

// The game seeds its random choices (the cell a hint fills, an ad's delay) from the clock, so
// in this program the clock is the monkey's: the same seed makes the same run.
constexpr time_t kEpoch = 1700000000;
std::atomic<time_t> gClock{kEpoch};

}  // namespace

extern "C" time_t time(time_t* out) {
    const time_t now = gClock.load();
    if (out) *out = now;
    return now;
}

namespace {

// --- what is on screen

enum class Where { Title, Map, Play, Popup, Editor, Transition, Other };

const char* whereName(Where w) {
    switch (w) {
        case Where::Title:
            return "title";
        case Where::Map:
            return "stage list";
        case Where::Play:
            return "play screen";
        case Where::Popup:
            return "popup";
        case Where::Editor:
            return "editor";
        case Where::Transition:
            return "transition";
        case Where::Other:
            return "other";
    }
    return "?";
}

template <typename T>
void collect(tv::Node* n, std::vector<T*>& out) {
    if (!n) return;
    if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
    for (tv::Node* c : n->getChildren()) collect(c, out);
}

struct Screen {
    Where where = Where::Other;
    tv::Scene* scene = nullptr;
    GameScene* game = nullptr;
    Navigator* popup = nullptr;  // the one drawn on top
    MapScene* map = nullptr;
    MapEditor* editor = nullptr;
};

// The screens are the scene's children; popups are children of the play screen.
Screen lookAtScreen() {
    Screen s;
    s.scene = tv::Director::getInstance()->getRunningScene();
    if (!s.scene) return s;
    if (dynamic_cast<tv::TransitionSlideIn*>(s.scene)) {
        s.where = Where::Transition;
        return s;
    }
    for (tv::Node* n : s.scene->getChildren()) {
        if (dynamic_cast<IntroScene*>(n)) s.where = Where::Title;
        if (auto* m = dynamic_cast<MapScene*>(n)) s.map = m, s.where = Where::Map;
        if (auto* e = dynamic_cast<MapEditor*>(n)) s.editor = e, s.where = Where::Editor;
        if (auto* g = dynamic_cast<GameScene*>(n)) {
            s.game = g;
            s.where = Where::Play;
            for (tv::Node* c : g->getChildren())
                if (auto* p = dynamic_cast<Navigator*>(c)) s.popup = p, s.where = Where::Popup;
        }
    }
    return s;
}

std::vector<int> flat(const int (&cells)[kMaxSide][kMaxSide]) {
    std::vector<int> out;
    out.reserve(kMaxSide * kMaxSide);
    for (const auto& row : cells) out.insert(out.end(), std::begin(row), std::end(row));
    return out;
}

Point centre(const tv::Rect& r) {
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

// --- the app, started and ended the way the desktop program does it

// Application objects of "crashed" runs: never destroyed, and reachable to the end of the process.
std::vector<tv::Application*>& killedApps() {
    static auto* apps = new std::vector<tv::Application*>();
    return *apps;
}

class App {
public:
    App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App() {
        if (_app) end(true);
    }

    void start() {
        tv::AdPlugin::reset();
        tv::AnalyticsPlugin::reset();
        tv::SocialPlugin::reset();
        // As at the start of a process: the game data is read from the files as they are now.
        GameData::resetForTests();
        tv::Harness::Options o;
        o.frame = tv::Size(36, 64);  // the same drawing code on a tiny off-screen surface
        o.render = true;
        _harness = std::make_unique<tv::Harness>(o);
        _harness->forceFrameSize(o.frame);
        _app = tilvaneCreateApplication();
        _app->initGLContextAttrs();
        _app->applicationDidFinishLaunching();
    }

    // `save`: a normal end (the application object destroyed: the shutdown save); otherwise the
    // process dies here, and only what was flushed before survives.
    void end(bool save) {
        if (save) {
            delete _app;
        } else {
            // Never destroyed, like everything else of a crashed process; kept reachable.
            killedApps().push_back(_app);
        }
        _app = nullptr;
        tv::HttpClient::destroyInstance();
        _harness.reset();
        tv::SettingsStore::destroyInstance();
    }

    tv::Harness& h() { return *_harness; }

private:
    std::unique_ptr<tv::Harness> _harness;
    tv::Application* _app = nullptr;
};

// --- the monkey

class Monkey {
public:
    explicit Monkey(uint64_t seed) : _rng(seed) {}

    // Runs every event; false when a check failed. Each kind of failure is kept once, with the
    // events that led to it and how often it happened again, so one known fault does not hide
    // the next (the input keeps coming either way, for the sanitizers).
    bool run(long events);
    std::string failures() const;
    std::map<std::string, long> counts;  // what the monkey did and saw, for the summary

private:
    void event();
    void onTitle(const Screen& s);
    void onMap(const Screen& s);
    void onPlay(const Screen& s);
    void onPopup(const Screen& s);
    void onEditor(const Screen& s);
    void anywhere();
    void typeKeys();
    void solve(const Screen& s);
    void settle();

    void tap(Point p, float jitter = 0);
    void drag(Point a, Point b, int steps);
    void key(KeyCode k);
    void note(const std::string& what);
    bool check();
    bool checkMirror();
    bool checkStored();
    std::string describeState();
    bool fail(const std::string& kind, const std::string& what);
    void seeBoards();

    struct Failure {
        std::string message;
        long count = 0;
    };
    std::map<std::string, Failure> _failures;

    robust::Rng _rng;
    App _app;
    long _event = 0;
    bool _killNext = false;           // sent to the background, and killed there before the next event
    std::deque<std::string> _recent;  // the last events, for the failure message
    // The last cells seen on screen for each stage (type * 10000 + index).
    std::map<int, std::vector<int>> _seen, _seenBefore;
    std::vector<int> _onScreen;  // the stages whose boards the last look found on screen
    std::string _storedBoard;    // SAVED_DATA as the store last held it
    bool _storedFlag = false;
    int _storedType = -1, _storedStage = -1;
};

void Monkey::note(const std::string& what) {
    _recent.push_back("#" + std::to_string(_event) + " " + what);
    if (_recent.size() > 40) _recent.pop_front();
    // In the game's log too, so that TILVANE_MONKEY_LOG=1 shows each event among the game's lines.
    tv::log("monkey #%ld %s", _event, what.c_str());
}

void Monkey::tap(Point p, float jitter) {
    if (jitter > 0) {
        p.x += _rng.uniform(-jitter, jitter);
        p.y += _rng.uniform(-jitter, jitter);
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "tap %.1f %.1f", p.x, p.y);
    note(buf);
    _app.h().tap(p.x, p.y);
}

void Monkey::drag(Point a, Point b, int steps) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "drag %.1f %.1f -> %.1f %.1f in %d", a.x, a.y, b.x, b.y, steps);
    note(buf);
    _app.h().drag(a.x, a.y, b.x, b.y, steps);
}

void Monkey::key(KeyCode k) {
    note(std::string("key ") + tv::keyCodeName(k));
    _app.h().pressKey(k);
}

bool Monkey::run(long events) {
    _app.start();
    _storedFlag = tv::SettingsStore::getInstance()->getBoolForKey("SAVE_FLAG", false);
    seeBoards();
    for (_event = 0; _event < events; ++_event) {
        if (_app.h().isEnding()) {
            // The back key on the title screen ended the program: it is started again.
            note("the program ended; started again");
            ++counts["program ended"];
            _app.end(true);
            check();
            _app.start();
        } else if (_killNext || _rng.chance(1.0 / 4000)) {
            const bool save = !_killNext && _rng.chance(0.5);
            _killNext = false;
            note(save ? "quit and start again" : "killed and started again");
            ++counts[save ? "quit" : "killed"];
            _app.end(save);
            check();
            _app.start();
        }
        // The boards on screen as the last check saw them: a save in this event may store those.
        _seenBefore.clear();
        for (int id : _onScreen) _seenBefore[id] = _seen[id];
        event();
        settle();
        check();
    }
    _app.end(true);
    check();
    return _failures.empty();
}

bool Monkey::fail(const std::string& kind, const std::string& what) {
    Failure& f = _failures[kind];
    if (f.count++ == 0) {
        f.message = what + "\n  at event " + std::to_string(_event) + "; the last events:\n";
        for (const auto& e : _recent) f.message += "    " + e + "\n";
    }
    return false;
}

std::string Monkey::failures() const {
    std::string out;
    for (const auto& [kind, f] : _failures)
        out += "[" + kind + ", " + std::to_string(f.count) + " time(s)] " + f.message + "\n";
    return out;
}

void Monkey::settle() {
    // Mostly a frame or none between events, so input lands in the middle of animations and
    // transitions; now and then long enough for them to finish.
    const double r = _rng.unit();
    const int frames = r < 0.85 ? _rng.range(0, 1) : r < 0.99 ? _rng.range(2, 10) : _rng.range(30, 120);
    _app.h().step(frames);
    gClock = kEpoch + static_cast<time_t>(_event / 20);
}

void Monkey::event() {
    const Screen s = lookAtScreen();
    ++counts[std::string("on ") + whereName(s.where)];
    const double r = _rng.unit();
    if (r < 0.004) {
        note("background");
        ++counts["background"];
        _app.h().background();
        _app.h().step(_rng.range(0, 3));  // nothing runs
        if (_rng.chance(0.2)) {
            _killNext = true;  // the phone ends the app while it is away
            return;
        }
        note("foreground");
        _app.h().foreground();
        return;
    }
    if (r < 0.12) {
        anywhere();
        return;
    }
    switch (s.where) {
        case Where::Title:
            onTitle(s);
            break;
        case Where::Map:
            onMap(s);
            break;
        case Where::Play:
            onPlay(s);
            break;
        case Where::Popup:
            onPopup(s);
            break;
        case Where::Editor:
            onEditor(s);
            break;
        case Where::Transition:
        case Where::Other:
            anywhere();
            break;
    }
}

// Anything at all: a tap or a drag anywhere, a held touch, a key.
void Monkey::anywhere() {
    const double r = _rng.unit();
    auto any = [this] { return Point{_rng.uniform(-20, 740), _rng.uniform(-20, 1300)}; };
    if (r < 0.5) {
        tap(any());
    } else if (r < 0.75) {
        drag(any(), any(), _rng.range(1, 8));
    } else if (r < 0.85) {
        // A touch held across frames and a key press, let go somewhere else.
        const Point a = any(), b = any();
        note("down/hold/up");
        _app.h().down(a.x, a.y);
        _app.h().step(_rng.range(0, 5));
        if (_rng.chance(0.3)) key(KeyCode::KEY_BACK);
        _app.h().move(b.x, b.y);
        _app.h().step(_rng.range(0, 5));
        _app.h().up(b.x, b.y);
    } else {
        typeKeys();
    }
}

void Monkey::typeKeys() {
    static const KeyCode kKeys[] = {
        KeyCode::KEY_BACK,  KeyCode::KEY_F12,   KeyCode::KEY_F2,    KeyCode::KEY_F3, KeyCode::KEY_BACKSPACE,
        KeyCode::KEY_SPACE, KeyCode::KEY_ENTER, KeyCode::KEY_MINUS, KeyCode::KEY_A,  KeyCode::KEY_0};
    KeyCode k = kKeys[_rng.below(static_cast<int>(std::size(kKeys)))];
    if (k == KeyCode::KEY_A) k = static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_A) + _rng.below(26));
    if (k == KeyCode::KEY_0) k = static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_0) + _rng.below(10));
    key(k);
}

void Monkey::onTitle(const Screen&) {
    const double r = _rng.unit();
    if (r < 0.8)
        tap(robust::screen::kTitlePlay, 90);
    else if (r < 0.86)
        key(KeyCode::KEY_BACK);  // ends the program
    else
        tap({_rng.uniform(0, 720), _rng.uniform(0, 1280)});
}

void Monkey::onMap(const Screen& s) {
    const double r = _rng.unit();
    if (r < 0.15) {
        tap(robust::screen::mapTab(_rng.below(4)), 60);
    } else if (r < 0.27) {
        tap(_rng.chance(0.5) ? robust::screen::kMapNext : robust::screen::kMapPrev, 45);
    } else if (r < 0.85) {
        const int count = GameData::sharedData()->stageCount[std::clamp(s.map->tab, 0, 4)];
        const int onPage = std::clamp(count - s.map->page * GameData::kPageSize, 1, GameData::kPageSize);
        // Now and then the last stage of the page: solved, it ends a page or a whole type.
        tap(robust::screen::mapIcon(_rng.chance(0.1) ? onPage - 1 : _rng.below(onPage)), 30);
    } else if (r < 0.92) {
        key(KeyCode::KEY_BACK);
    } else {
        key(KeyCode::KEY_F12);  // the editor
        ++counts["editor opened"];
    }
}

void Monkey::onPlay(const Screen& s) {
    GameScene* g = s.game;
    BoardLayer* b = g->board;
    const int w = b ? std::clamp(b->stage.width, 5, 25) / 5 * 5 : 5;
    const double r = _rng.unit();
    const float half = robust::screen::cellHalf(w);
    auto anyCell = [&] { return robust::screen::cell(w, _rng.below(w), _rng.below(w)); };
    if (r < 0.32) {
        tap(anyCell(), half * 1.1f);
    } else if (r < 0.5) {
        const int line = _rng.below(w), a = _rng.below(w), c = _rng.below(w);
        const bool across = _rng.chance(0.5);
        Point from = across ? robust::screen::cell(w, a, line) : robust::screen::cell(w, line, a);
        Point to = across ? robust::screen::cell(w, c, line) : robust::screen::cell(w, line, c);
        if (_rng.chance(0.2)) to = {to.x + _rng.uniform(-300, 300), to.y + _rng.uniform(-300, 300)};
        drag(from, to, _rng.range(1, 10));
    } else if (r < 0.58) {
        tap(centre(_rng.chance(0.5) ? g->okRect : g->blankRect), 40);
    } else if (r < 0.62) {
        tap(centre(g->autoFillRect), 30);
    } else if (r < 0.66) {
        tap(centre(g->hintRect), 30);
    } else if (r < 0.73) {
        tap(g->undoSp ? Point{g->undoSp->getPosition().x, g->undoSp->getPosition().y} : Point{490, 245}, 25);
    } else if (r < 0.77) {
        tap(centre(reloadRect), 20);
    } else if (r < 0.81) {
        tap(centre(gotoMapRect), 20);
    } else if (r < 0.85) {
        tap(centre(settingRect), 20);
    } else if (r < 0.88) {
        key(KeyCode::KEY_BACK);
    } else if (r < 0.91) {
        solve(s);
    } else {
        const int frames = _rng.range(1, 70);
        note("wait " + std::to_string(frames) + " frames");  // the timer ticks, the world count comes in
        _app.h().step(frames);
    }
}

// The board solved from the known solution, by taps on the cells the board still gets wrong.
// Each tap is an event of its own, checked like any other.
void Monkey::solve(const Screen& s) {
    BoardLayer* b = s.game->board;
    if (!b || !b->touchListener || !b->touchListener->isEnabled()) return;
    ++counts["solve attempts"];
    tap(centre(s.game->okRect), 5);
    _app.h().step(1);
    const int w = std::clamp(b->stage.width, 0, kMaxSide), h = std::clamp(b->stage.height, 0, kMaxSide);
    for (int n = 0; n < 3 * w * h; ++n) {
        const Screen now = lookAtScreen();
        if (now.where != Where::Play || now.game->board != b || !b->touchListener->isEnabled()) break;
        if (now.game->curTool != 1) tap(centre(now.game->okRect), 5);
        int pick = -1;
        for (int i = 0; i < w * h && pick < 0; ++i) {
            const int r = i / w, c = i % w, v = b->stage.grid[r][c];
            const bool filled = v == puzzle::kCellFilled || v == puzzle::kCellGivenFilled;
            if (filled != (b->cells[r][c] == 1)) pick = i;
        }
        if (pick < 0) {
            // Every cell is right (a hint or automatic filling put the last one in), but the
            // board checks at the end of a touch: an X on an empty cell is such a touch.
            int blank = -1;
            for (int i = 0; i < w * h && blank < 0; ++i)
                if (b->cells[i / w][i % w] != 1) blank = i;
            if (blank < 0) break;
            tap(centre(now.game->blankRect), 5);
            tap(robust::screen::cell(w, blank % w, blank / w));
            _app.h().step(1);
            ++_event;
            if (!check()) return;
            break;
        }
        tap(robust::screen::cell(w, pick % w, pick / w));
        _app.h().step(_rng.range(0, 1));
        if (!check()) return;
        ++_event;
    }
    if (!b->touchListener->isEnabled()) {
        ++counts["stages solved"];
        // Two seconds of fading, then the success popup.
        _app.h().step(_rng.range(110, 140));
    }
}

void Monkey::onPopup(const Screen& s) {
    using namespace robust::screen;
    const int kind = s.popup->kind;
    const double r = _rng.unit();
    if (r < 0.08) {
        key(KeyCode::KEY_BACK);  // opens the leave question even over this one
        return;
    }
    switch (kind) {
        case POPUP_SUCCESS: {
            const Point spots[] = {kSuccNext, kSuccNext, kSuccMap, kSuccExit, kSuccComment};
            tap(spots[_rng.below(5)], 60);
            ++counts["success popup"];
            break;
        }
        case POPUP_RETRY:
        case POPUP_LEAVE:
            tap(_rng.chance(0.55) ? kMsgOk : kMsgCancel, 60);
            break;
        case POPUP_SETTING: {
            const Point spots[] = {kSetResume,
                                   kSetMap,
                                   kSetSound,
                                   kSetHand,
                                   setOMark(_rng.range(1, 4)),
                                   setXMark(_rng.range(1, 4))};
            tap(spots[_rng.below(6)], 50);
            break;
        }
        case POPUP_ALL_CLEAR:
            ++counts["all-clear popup"];
            tap({_rng.uniform(0, 720), _rng.uniform(0, 1280)});
            break;
        default:
            anywhere();
            break;
    }
}

// The editor's screen is 2400 x 2500 design points.
void Monkey::onEditor(const Screen& s) {
    ++counts["editor events"];
    MapEditor* e = s.editor;
    const double r = _rng.unit();
    if (r < 0.01) {
        key(KeyCode::KEY_F2);  // back to the stage list
    } else if (r < 0.12) {
        tap({75.0f + 200.0f * _rng.below(5), 2460}, 40);  // size tabs
    } else if (r < 0.2) {
        tap({1075, 2465}, 60);  // MAKE
    } else if (r < 0.26) {
        tap({1275, 2465}, 60);  // SAVE
    } else if (r < 0.34) {
        tap(_rng.chance(0.5) ? Point{80, 2380} : Point{240, 2380}, 25);  // file / index field
    } else if (r < 0.4) {
        // Whole words into a field: a picture page to slice, "FILE" to edit stages, an index.
        static const char* const kWords[] = {"letters", "things", "animals", "home", "transport",
                                             "nature",  "places", "FILE",    "x",    "nosuchpicture"};
        key(KeyCode::KEY_F3);
        std::string word = _rng.chance(0.7) ? kWords[_rng.below(10)] : std::to_string(_rng.below(200));
        note("type " + word);
        _app.h().typeText(word);
    } else if (r < 0.8 && e->gridWidth > 0) {
        const float x = e->originX + 90.0f * _rng.below(e->gridWidth) + 45;
        const float y = e->originY - 90.0f * _rng.below(e->gridHeight) - 45;
        if (_rng.chance(0.6))
            tap({x, y}, 40);
        else
            drag({x, y}, {x + _rng.uniform(-600, 600), y + _rng.uniform(-600, 600)}, _rng.range(1, 8));
    } else {
        tap({_rng.uniform(0, 2400), _rng.uniform(0, 2500)});
    }
}

// The cells of every board on screen, by stage, for the check of what is stored.
void Monkey::seeBoards() {
    _onScreen.clear();
    tv::Director* director = tv::Director::peekInstance();
    tv::Scene* scene = director ? director->getRunningScene() : nullptr;
    if (!scene || director->isInTransition()) return;  // input is shut off until the change ends
    std::vector<BoardLayer*> boards;
    collect(scene, boards);
    GameData* d = GameData::sharedData();
    for (BoardLayer* b : boards) {
        if (!b->boardDrawn || !b->touchListener || !b->touchListener->isEnabled()) continue;
        // The board being played is the current stage's: that is the stage it is stored for.
        const int id = std::clamp(d->curMap, 0, 4) * 10000 + d->curStage[std::clamp(d->curMap, 0, 4)];
        _seen[id] = flat(b->cells);
        _onScreen.push_back(id);
    }
}

// The game's state at a failure: where the player is and what the saved progress says.
std::string Monkey::describeState() {
    GameData* d = GameData::sharedData();
    const int t = std::clamp(d->curMap, 0, 4);
    std::string out = "curMap " + std::to_string(d->curMap) + ", curStage " + std::to_string(d->curStage[t]) +
                      " of " + std::to_string(d->stageCount[t]) + ", saveFlag " +
                      (d->saveFlag ? "true" : "false") + ", saved stage " + std::to_string(d->savedStage) +
                      " of type " + std::to_string(d->savedType) + "; on screen: ";
    tv::Director* director = tv::Director::peekInstance();
    if (!director || !director->getRunningScene()) return out + "nothing (the app is not running)";
    const Screen s = lookAtScreen();
    out += whereName(s.where);
    if (s.game) {
        for (tv::Node* c : s.game->getChildren())
            if (auto* p = dynamic_cast<Navigator*>(c)) out += ", popup kind " + std::to_string(p->kind);
        std::vector<BoardLayer*> boards;
        collect(s.game, boards);
        for (BoardLayer* b : boards) {
            const std::string name(b->stage.name, strnlen(b->stage.name, sizeof b->stage.name));
            out += ", board of stage " + std::to_string(b->stage.id + 1) + " '" + name + "' (" +
                   std::to_string(b->stage.width) + " wide" +
                   (b->touchListener && b->touchListener->isEnabled() ? ")" : ", solved)");
        }
    }
    return out;
}

bool Monkey::check() {
    seeBoards();
    const bool mirrored = checkMirror();
    return checkStored() && mirrored;
}

// The saved board mirrors the board being played.
bool Monkey::checkMirror() {
    GameData* d = GameData::sharedData();
    tv::Director* director = tv::Director::peekInstance();
    tv::Scene* scene = director ? director->getRunningScene() : nullptr;
    if (!scene || director->isInTransition()) return true;  // the board is being left
    std::vector<BoardLayer*> boards;
    collect(scene, boards);
    int playing = 0;
    for (BoardLayer* b : boards) {
        if (!b->boardDrawn || !b->touchListener || !b->touchListener->isEnabled()) continue;  // solved
        ++playing;
        for (int r = 0; r < kMaxSide; ++r)
            for (int c = 0; c < kMaxSide; ++c)
                if (d->savedBoard[r][c] != b->cells[r][c])
                    return fail("mirror",
                                "the saved board does not mirror the board on screen (stage " +
                                    std::to_string(b->stage.id + 1) + ", " + std::to_string(b->stage.width) +
                                    "x" + std::to_string(b->stage.height) + ") at column " +
                                    std::to_string(c) + ", row " + std::to_string(r) + "\n  on screen:\n" +
                                    robust::boardText(b->cells, kMaxSide, kMaxSide) + "  saved board:\n" +
                                    robust::boardText(d->savedBoard, kMaxSide, kMaxSide) + "  " +
                                    describeState());
    }
    if (playing > 1) return fail("boards", std::to_string(playing) + " boards are being played at once");
    const int t = std::clamp(d->curMap, 0, 4);
    if (playing > 0 && d->curStage[t] >= d->stageCount[t])
        return fail("past the end", "a board is played while the current stage (index " +
                                        std::to_string(d->curStage[t]) + ") is past the last of its type (" +
                                        std::to_string(d->stageCount[t]) +
                                        " stages): what is played there is stored for a stage that does not "
                                        "exist\n  " +
                                        describeState());
    return true;
}

bool Monkey::checkStored() {
    // What the store holds for resuming is a board the player had on that very stage (or an
    // empty one): never the cells of another stage, never cells nobody put there.
    tv::SettingsStore* store = tv::SettingsStore::getInstance();
    const bool flag = store->getBoolForKey("SAVE_FLAG", false);
    const std::string board = store->getStringForKey("SAVED_DATA", "");
    const int type = store->getIntegerForKey("SAVED_TYPE", 0),
              stage = store->getIntegerForKey("SAVED_STAGE", 0);
    if (flag != _storedFlag || board != _storedBoard || type != _storedType || stage != _storedStage) {
        _storedFlag = flag;
        _storedBoard = board;
        _storedType = type;
        _storedStage = stage;
        int cells[kMaxSide][kMaxSide] = {};
        robust::parseSavedBoard(board, cells);
        const std::vector<int> stored = flat(cells);
        const bool empty = std::all_of(stored.begin(), stored.end(), [](int v) { return v == 0; });
        if (flag && !empty) {
            ++counts["boards stored for resuming"];
            const int id = type * 10000 + stage;
            const auto now = _seen.find(id), before = _seenBefore.find(id);
            const bool known = (now != _seen.end() && now->second == stored) ||
                               (before != _seenBefore.end() && before->second == stored);
            if (!known) {
                std::string last = "never";
                if (now != _seen.end()) {
                    int seen[kMaxSide][kMaxSide];
                    for (int i = 0; i < kMaxSide * kMaxSide; ++i)
                        seen[i / kMaxSide][i % kMaxSide] = now->second[i];
                    last = "\n" + robust::boardText(seen, kMaxSide, kMaxSide);
                }
                return fail("stored board", "the board stored for resuming stage " +
                                                std::to_string(stage + 1) + " of type " +
                                                std::to_string(type) + " is not what that board held:\n" +
                                                robust::boardText(cells, kMaxSide, kMaxSide) +
                                                "  last seen on screen: " + last + "\n  " + describeState());
            }
        }
    }
    return true;
}

// Editor writes as the log reports them.
std::mutex gLogMutex;
std::vector<std::string>* gEditorWrites = nullptr;

class MonkeyTest : public ::testing::TestWithParam<int> {};

TEST_P(MonkeyTest, RandomInputOnEveryScreenKeepsTheSavedBoardTrue) {
    const int shard = GetParam();
    const uint64_t base = robust::seedFromEnvironment();
    const long total = robust::envCount("TILVANE_MONKEY_EVENTS", kDefaultEvents);
    const long events = (total + kShards - 1) / kShards;
    const uint64_t seed = robust::Rng(base * 1000003ull + static_cast<uint64_t>(shard)).next();
    std::printf(
        "monkey: seed %llu (TILVANE_SEED=%llu replays), shard %d of %d: %ld of %ld events "
        "(TILVANE_MONKEY_EVENTS)\n",
        static_cast<unsigned long long>(base), static_cast<unsigned long long>(base), shard, kShards, events,
        total);

    robust::TempDir data("tilvane-monkey");
    const std::string dataDir = data.path() + "/";
    // The stage files are copied into the data directory, where the game looks first: the
    // editor then writes its stage files there, and the tree's own files stay as they are.
    // The 15x15 copy has three stages more than the shipped file, so that its last stage is not
    // the last of a page and the all-clear popup can be reached.
    robust::Catalogue shipped;
    std::string error;
    ASSERT_TRUE(shipped.load({TILVANE_SOURCE_RESOURCES}, error)) << error;
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        const std::string name = puzzle::stageFileName(t);
        ASSERT_TRUE(robust::writeFile(
            dataDir + name, t == 2 ? shipped.fileWithExtraStages(2, 3)
                                   : robust::readFile(std::string(TILVANE_SOURCE_RESOURCES) + "/" + name)));
    }
    const auto sourceBefore = robust::treeFingerprint(TILVANE_SOURCE_RESOURCES);
    const auto builtBefore = robust::treeFingerprint(TILVANE_BUILD_RESOURCES);

    tv::FileUtils::destroyInstance();
    tv::FileUtils* files = tv::FileUtils::getInstance();
    files->setSearchPaths({TILVANE_SOURCE_RESOURCES, TILVANE_BUILD_RESOURCES});
    files->setWritablePath(dataDir);
    ASSERT_EQ(files->fullPathForFilename("data/map_5.dat"), dataDir + "data/map_5.dat");
    tv::SettingsStore::destroyInstance();
    tv::AudioEngine::getInstance()->setSilent(true);
    tv::JavaBridge::clear();  // no comment page opens
    tv::AppConfig::clear();
    tv::AppConfig::set("headless", "1");
    tv::AppConfig::set("ranking-url", "http://127.0.0.1:9/");  // refused at once

    std::vector<std::string> writes;
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        gEditorWrites = &writes;
    }
    // A hundred thousand events log far too much to read; TILVANE_MONKEY_LOG=1 shows it all.
    tv::Log::setQuiet(std::getenv("TILVANE_MONKEY_LOG") == nullptr);
    tv::Log::setSink([](const std::string& line) {
        static const std::string kWrote = "[MapEditor] wrote ";
        if (line.rfind(kWrote, 0) == 0) {
            std::lock_guard<std::mutex> lock(gLogMutex);
            if (gEditorWrites) gEditorWrites->push_back(line.substr(kWrote.size()));
        }
    });

    const auto start = std::chrono::steady_clock::now();
    Monkey monkey(seed);
    const bool ok = monkey.run(events);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    tv::Log::setSink({});
    tv::Log::setQuiet(false);
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        gEditorWrites = nullptr;
    }

    std::printf("monkey: %.1f s;", seconds);
    for (const auto& [what, n] : monkey.counts) std::printf(" %s %ld;", what.c_str(), n);
    std::printf(" editor writes %zu\n", writes.size());
    EXPECT_TRUE(ok) << monkey.failures() << "  replay: TILVANE_SEED=" << base
                    << " TILVANE_MONKEY_EVENTS=" << total << " --gtest_filter=*/" << shard;
    for (const std::string& w : writes)
        EXPECT_EQ(w.rfind(dataDir, 0), 0u) << "the editor wrote outside the data directory: " << w;
    EXPECT_EQ(robust::treeFingerprint(TILVANE_SOURCE_RESOURCES), sourceBefore)
        << "the run wrote into Resources/";
    EXPECT_EQ(robust::treeFingerprint(TILVANE_BUILD_RESOURCES), builtBefore)
        << "the run wrote into the generated resources";

    tv::SettingsStore::destroyInstance();
    tv::FileUtils::destroyInstance();
    tv::AppConfig::clear();
}

INSTANTIATE_TEST_SUITE_P(Shards, MonkeyTest, ::testing::Range(0, kShards));

}  // namespace
