// The play-script generator: screen model, one plausible action per step, a stage solved from its
// known solution now and then, and an end at a random line.
#include "PlayScript.h"

#include <algorithm>
#include <cstdio>

namespace robust {

using puzzle::kStageTypes;

namespace {
constexpr int kPage = 80;
// The title's play button tints for 0.3 s before the screen changes; transitions take 0.3 s.
constexpr double kTitleToNext = 0.75;
constexpr double kTransition = 0.4;
// The tutorial picture takes 0.9 s to open before it answers a touch, 0.3 s to go.
constexpr double kTutorialOpen = 1.05;
constexpr double kPopupClose = 0.4;

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}
}  // namespace

PlayScript::PlayScript(const Catalogue& catalogue, const SavedState& saved, Rng& rng)
    : _cat(catalogue), _rng(rng) {
    for (int t = 0; t < kStageTypes; ++t) _cleared[t] = saved.cleared[t];
    if (saved.valid) {
        _saveFlag = saved.saveFlag;
        _savedType = saved.savedType;
        _savedStage = saved.savedStage;
        _curMap = std::clamp(saved.curMap, 0, kStageTypes - 1);
        for (int t = 0; t < kStageTypes; ++t)
            _curStage[t] = std::clamp(saved.curStage[t], 0, puzzle::kMaxStages);
        _playCount = saved.playCount;
        _firstPlay = saved.firstPlay;
        _lastTab = std::clamp(saved.lastTab, 0, kStageTypes - 1);
        _lastPage = std::max(0, saved.lastPage);
        _leftRight = saved.leftRight;
    }
    // A flag over a stage one past the last (left by the all-clear popup) names no board: the
    // title opens the stage list then.
    _resumeFirst = resumable();
}

bool PlayScript::resumable() const {
    return _saveFlag && _cat.stage(_savedType, _savedStage) != nullptr;
}

void PlayScript::resumeFromTitle() {
    // The title makes the saved stage current and the list remembers its tab and page.
    _curMap = _savedType;
    _curStage[_curMap] = _savedStage;
    _lastTab = _curMap;
    _lastPage = _savedStage / 80;
    enterPlay();
}

void PlayScript::line(const std::string& text) {
    _lines.push_back(text);
}

void PlayScript::wait(double seconds) {
    line("wait " + number(seconds));
}

void PlayScript::frames(int n) {
    if (n > 0) wait(n / 60.0);
}

void PlayScript::tap(Point p, float jitter) {
    if (jitter > 0) {
        p.x += _rng.uniform(-jitter, jitter);
        p.y += _rng.uniform(-jitter, jitter);
    }
    line("tap " + number(p.x) + " " + number(p.y));
}

void PlayScript::drag(Point a, Point b, int steps) {
    line("drag " + number(a.x) + " " + number(a.y) + " " + number(b.x) + " " + number(b.y) + " " +
         std::to_string(std::max(1, steps)));
}

void PlayScript::key(const char* name) {
    line(std::string("key ") + name);
}

std::string PlayScript::build(const std::string& resumeDump, bool leaveBoardAtEnd) {
    size_t prefix = 0;
    if (_resumeFirst) {
        // Title, play button, the tutorial touched away if it shows (the spot is dead otherwise),
        // the restored marks grown to full size: then the screen is what was saved.
        wait(0.1);
        tap(screen::kTitlePlay, 40);
        wait(2.0);
        tap(screen::kHarmless);
        wait(1.2);
        line("dump " + resumeDump);
        resumeFromTitle();
        if (_screen == Screen::Tutorial) {
            _screen = Screen::Play;
            buildBoard();
        }
        prefix = _lines.size();
    } else {
        wait(_rng.chance(0.5) ? 0.05 : 0.5);
    }

    const int target = _rng.range(4, 160);
    while (static_cast<int>(_lines.size()) < target + static_cast<int>(prefix) && _screen != Screen::Ended)
        step();
    // Asked to end by leaving a board: play on until a board is on screen.
    for (int n = 0; leaveBoardAtEnd && _screen != Screen::Play && _screen != Screen::Ended && n < 200; ++n)
        step();

    const double e = leaveBoardAtEnd ? _rng.uniform(0.08f, 0.4f) : _rng.unit();
    if (e < 0.08 && (_screen == Screen::Title || _screen == Screen::Map)) {
        // The normal end a player gets with the back key on the title screen.
        _ending = Ending::BackKey;
        if (_screen == Screen::Map) {
            key("back");
            wait(kTransition + 0.1);
        }
        key("back");
        wait(0.5);
        line("quit");  // only reached if the model lost track of the screen
    } else if (e < 0.4 && _screen == Screen::Play) {
        // The board is left with a cell filled, which stores it; the app dies soon after. The
        // next run then has a board with marks to resume.
        const puzzle::StageData* st = _cat.stage(_boardType, _boardIndex);
        const int w = st ? st->width : 5;
        tap(screen::fillButton(_hand), 10);
        frames(2);
        for (int n = 0; n < 2; ++n) tap(screen::cell(w, _rng.below(w), _rng.below(w)));
        frames(_rng.range(0, 10));
        tap(screen::kLeave, 10);
        wait(0.5);
        tap(screen::kMsgOk, 40);
        wait(_rng.uniform(0.3, 1.2));
        _ending = e < 0.2 ? Ending::Quit : Ending::Abort;
        line(_ending == Ending::Quit ? "quit" : "abort");
    } else {
        // Anywhere at all: between two frames of an animation, half way through solving...
        if (_lines.size() > prefix + 1)
            _lines.resize(prefix + 1 +
                          static_cast<size_t>(_rng.below(static_cast<int>(_lines.size() - prefix))));
        _ending = e < 0.22 ? Ending::Quit : Ending::Abort;
        line(_ending == Ending::Quit ? "quit" : "abort");
    }

    std::string out;
    for (const auto& l : _lines) out += l + "\n";
    return out;
}

void PlayScript::step() {
    if (_rng.chance(0.04) && _screen != Screen::Ended) {
        goBackground();
        return;
    }
    switch (_screen) {
        case Screen::Title:
            onTitle();
            break;
        case Screen::Map:
            onMap();
            break;
        case Screen::Tutorial:
            onTutorial();
            break;
        case Screen::Play:
            onPlay();
            break;
        case Screen::Retry:
            onRetry();
            break;
        case Screen::Leave:
            onLeave();
            break;
        case Screen::Setting:
            onSetting();
            break;
        case Screen::Success:
            onSuccess();
            break;
        case Screen::AllClear:
            onAllClear();
            break;
        case Screen::Ended:
            break;
    }
}

void PlayScript::goBackground() {
    line("background");
    if (_rng.chance(0.35)) {
        // The phone kills the app while it is away: the usual way progress is lost.
        line("abort");
        _screen = Screen::Ended;
        return;
    }
    wait(_rng.uniform(0, 2));  // no frames run in the background
    line("foreground");
    frames(_rng.range(1, 20));
}

// ---------------------------------------------------------------------------------------------
// Screens

void PlayScript::onTitle() {
    if (_rng.chance(0.8)) {
        tap(screen::kTitlePlay, 60);
        wait(kTitleToNext + _rng.uniform(0, 0.3));
        if (resumable()) {
            resumeFromTitle();
        } else {
            enterMap();
        }
    } else {
        // Somewhere that is not the play button: nothing happens.
        tap({_rng.uniform(20, 700), _rng.uniform(600, 1260)});
        frames(_rng.range(1, 30));
    }
}

void PlayScript::enterMap() {
    _screen = Screen::Map;
    _tab = std::clamp(_lastTab, 0, 3);
    _page = _lastPage;
    _curMap = _tab;  // drawTab
}

void PlayScript::onMap() {
    const int count = _cat.count[_tab];
    const int lastPage = count > 0 ? (count - 1) / kPage : 0;
    const double r = _rng.unit();
    if (r < 0.15) {
        const int t = _rng.below(4);
        tap(screen::mapTab(t), 30);
        if (t != _tab) {
            _tab = t;
            _page = 0;
            _curMap = t;
        }
        frames(_rng.range(1, 20));
    } else if (r < 0.25) {
        if (_page < lastPage && _rng.chance(0.6)) {
            tap(screen::kMapNext, 20);
            ++_page;
        } else if (_page >= 1) {
            tap(screen::kMapPrev, 20);
            --_page;
        } else {
            return;
        }
        _lastTab = _tab;
        _lastPage = _page;
        frames(_rng.range(1, 20));
    } else if (r < 0.9) {
        const int onPage = std::clamp(count - _page * kPage, 0, kPage);
        if (onPage == 0) {
            if (_page >= 1) {
                tap(screen::kMapPrev, 20);
                --_page;
                _lastTab = _tab;
                _lastPage = _page;
            }
            return;
        }
        // Mostly the stage the list blinks at or the saved one, sometimes any.
        int slot = _rng.below(onPage);
        const int cur = _curStage[_tab] - _page * kPage;
        const int saved = _savedStage - _page * kPage;
        if (_rng.chance(0.1))
            slot = onPage - 1;  // solved, the last one ends a page or a type
        else if (_rng.chance(0.4) && cur >= 0 && cur < onPage)
            slot = cur;
        else if (_rng.chance(0.3) && _savedType == _tab && saved >= 0 && saved < onPage)
            slot = saved;
        const int index = _page * kPage + slot;
        tap(screen::mapIcon(slot), 25);
        _curMap = _tab;
        _curStage[_tab] = index;
        const bool cleared = _cleared[_tab][static_cast<size_t>(index)] != 0;
        const bool open = _cat.isOpen(_tab, index);
        if (cleared && open) {
            frames(_rng.range(1, 10));
        } else if (open) {
            // An open stage is cleared by the touch; the list stays.
            _lastTab = _tab;
            _lastPage = _page;
            _saveFlag = false;
            recordSolved();
            frames(_rng.range(1, 10));
        } else {
            _lastTab = _tab;
            _lastPage = _page;
            if (!(_tab == _savedType && index == _savedStage)) _saveFlag = false;
            wait(kTransition + _rng.uniform(0, 0.2));
            enterPlay();
        }
    } else {
        key("back");
        wait(kTransition + _rng.uniform(0, 0.3));
        _screen = Screen::Title;
    }
}

void PlayScript::enterPlay() {
    _hand = _leftRight;
    // Entering always switches automatic filling on (the screen's set-up flips it from off).
    _autoFill = true;
    makeStage();
}

void PlayScript::makeStage() {
    if (_firstPlay || _playCount <= 2) {
        _firstPlay = false;
        _screen = Screen::Tutorial;
    } else {
        buildBoard();
    }
}

void PlayScript::buildBoard() {
    _screen = Screen::Play;
    ++_playCount;
    _boardType = _curMap;
    _boardIndex = _curStage[_curMap];
}

void PlayScript::onTutorial() {
    wait(kTutorialOpen + _rng.uniform(0, 0.5));
    if (_rng.chance(0.8))
        tap({_rng.uniform(20, 700), _rng.uniform(20, 1260)});
    else
        key("back");
    wait(0.35 + _rng.uniform(0, 0.3));
    buildBoard();
}

void PlayScript::onPlay() {
    const puzzle::StageData* s = _cat.stage(_boardType, _boardIndex);
    const int w = s ? s->width : 5;
    const double r = _rng.unit();
    const float half = screen::cellHalf(w);
    auto anyCell = [&] { return screen::cell(w, _rng.below(w), _rng.below(w)); };
    if (r < 0.30) {
        tap(anyCell(), half * 0.8f);
        frames(_rng.range(0, 6));
    } else if (r < 0.45) {
        const int row = _rng.below(w), column = _rng.below(w);
        const int a = _rng.below(w), b = _rng.below(w);
        const bool across = _rng.chance(0.5);
        const Point from = across ? screen::cell(w, a, row) : screen::cell(w, column, a);
        const Point to = across ? screen::cell(w, b, row) : screen::cell(w, column, b);
        drag(from, to, _rng.range(1, 12));
        frames(_rng.range(0, 6));
    } else if (r < 0.53) {
        tap(_rng.chance(0.5) ? screen::fillButton(_hand) : screen::markButton(_hand), 20);
        frames(_rng.range(1, 15));
    } else if (r < 0.57) {
        tap(screen::autoFillButton(_hand), 15);
        _autoFill = !_autoFill;
        frames(_rng.range(1, 15));
    } else if (r < 0.61) {
        tap(screen::hintButton(_hand), 15);
        frames(_rng.range(1, 40));
    } else if (r < 0.68) {
        tap(screen::undoButton(_hand), 10);
        frames(_rng.range(1, 25));
    } else if (r < 0.72) {
        tap(screen::kRestart, 10);
        frames(_rng.range(1, 30));
        _screen = Screen::Retry;
    } else if (r < 0.79) {
        if (_rng.chance(0.7))
            tap(screen::kLeave, 10);
        else
            key("back");
        frames(_rng.range(1, 30));
        _screen = Screen::Leave;
    } else if (r < 0.84) {
        tap(screen::kSettings, 10);
        frames(_rng.range(1, 30));
        _screen = Screen::Setting;
    } else if (r < 0.93) {
        solve();
    } else {
        frames(_rng.range(1, 90));  // the timer ticks
    }
}

void PlayScript::onRetry() {
    const double r = _rng.unit();
    if (r < 0.6) {
        tap(screen::kMsgOk, 40);
        wait(kPopupClose);
        _saveFlag = false;
        _hand = _leftRight;
        makeStage();
    } else if (r < 0.9) {
        tap(screen::kMsgCancel, 40);
        wait(kPopupClose);
        _saveFlag = false;
        _hand = _leftRight;
        _screen = Screen::Play;
    } else {
        tap({_rng.uniform(20, 700), _rng.uniform(800, 1000)});
        frames(_rng.range(1, 10));
    }
}

void PlayScript::leaveBoard(bool viaLeaveQuestion) {
    (void)viaLeaveQuestion;
    // The board is stored for resuming (when a cell is filled) under the stage being played.
    _saveFlag = true;
    _savedType = _curMap;
    _savedStage = _curStage[_curMap];
    wait(kTransition + _rng.uniform(0, 0.2));
    enterMap();
}

void PlayScript::onLeave() {
    const double r = _rng.unit();
    if (r < 0.65) {
        tap(screen::kMsgOk, 40);
        wait(kPopupClose);
        leaveBoard(true);
    } else {
        tap(screen::kMsgCancel, 40);
        wait(kPopupClose);
        _saveFlag = false;
        _hand = _leftRight;
        _screen = Screen::Play;
    }
}

void PlayScript::onSetting() {
    wait(0.4);
    for (int n = _rng.range(0, 3); n > 0; --n) {
        const int what = _rng.below(4);
        if (what == 0) {
            tap(screen::kSetSound, 30);
        } else if (what == 1) {
            tap(screen::kSetHand, 30);
            _leftRight = _leftRight == 1 ? 2 : 1;
        } else if (what == 2) {
            tap(screen::setOMark(_rng.range(1, 4)), 25);
        } else {
            tap(screen::setXMark(_rng.range(1, 4)), 25);
        }
        frames(_rng.range(1, 10));
    }
    if (_rng.chance(0.75)) {
        tap(screen::kSetResume, 30);
        wait(kPopupClose);
        _saveFlag = false;
        _hand = _leftRight;
        _screen = Screen::Play;
    } else {
        tap(screen::kSetMap, 30);
        wait(kPopupClose);
        leaveBoard(false);
    }
}

// Solving from scratch: automatic filling off (it would toggle cells under the taps), a fresh
// board through the restart question, then every solution cell that is not given, by taps and
// by drags along runs.
void PlayScript::solve() {
    const puzzle::StageData* s = _cat.stage(_boardType, _boardIndex);
    if (!s) return;
    ++_solveAttempts;
    if (_autoFill) {
        tap(screen::autoFillButton(_hand), 10);
        _autoFill = false;
        frames(_rng.range(1, 15));
    }
    tap(screen::kRestart, 10);
    frames(_rng.range(2, 20));
    tap(screen::kMsgOk, 40);
    wait(kPopupClose);
    _saveFlag = false;
    _hand = _leftRight;
    makeStage();
    if (_screen == Screen::Tutorial) {
        wait(kTutorialOpen);
        tap(screen::kHarmless);
        wait(0.4);
        buildBoard();
    }
    const int w = s->width, h = s->height;
    const float half = screen::cellHalf(w);
    for (int r = 0; r < h; ++r) {
        int c = 0;
        while (c < w) {
            if (s->grid[r][c] != puzzle::kCellFilled) {
                ++c;
                continue;
            }
            int e = c;
            while (e < w && s->grid[r][e] == puzzle::kCellFilled) ++e;
            if (e - c >= 2 && _rng.chance(0.5)) {
                drag(screen::cell(w, c, r), screen::cell(w, e - 1, r), _rng.range(1, 6));
            } else {
                for (int k = c; k < e; ++k) {
                    tap(screen::cell(w, k, r), half * 0.6f);
                    frames(_rng.below(3));
                }
            }
            c = e;
        }
    }
    // Two seconds of fading, then the success popup.
    wait(2.3);
    _screen = Screen::Success;
}

int PlayScript::pageCleared(int type, int page) const {
    int n = 0;
    for (int i = page * kPage; i < std::min((page + 1) * kPage, puzzle::kMaxStages); ++i)
        if (_cleared[type][static_cast<size_t>(i)] || _cat.isOpen(type, i)) ++n;
    return n;
}

void PlayScript::recordSolved() {
    const int t = _curMap;
    int& cur = _curStage[t];
    if (cur >= 0 && cur < puzzle::kMaxStages) _cleared[t][static_cast<size_t>(cur)] = 1;
    if (cur < puzzle::kMaxStages) ++cur;
    while (cur >= 0 && cur < puzzle::kMaxStages && _cat.isOpen(t, cur)) {
        _cleared[t][static_cast<size_t>(cur)] = 1;
        if (cur == _cat.count[t]) break;
        ++cur;
        if (t == _lastTab && cur >= (_lastPage + 1) * kPage) {
            --cur;
            break;
        }
    }
    _saveFlag = false;
}

void PlayScript::stageContinue() {
    const int t = _curMap;
    int& cur = _curStage[t];
    const int last = std::min(_cat.count[t], puzzle::kMaxStages) - 1;
    if (last >= 0 && cur > last) cur = last;
    while (cur >= 0 && cur < puzzle::kMaxStages && _cleared[t][static_cast<size_t>(cur)]) {
        if (cur >= last) break;
        ++cur;
        if (t == _lastTab && cur >= (_lastPage + 1) * kPage) {
            --cur;
            break;
        }
    }
}

void PlayScript::onSuccess() {
    const int t = _curMap;
    // What the popup decided when it opened, before the clear was recorded.
    const bool pageDone = (_curStage[t] + 1) % kPage == 0 || pageCleared(t, _lastPage) == kPage;
    recordSolved();
    const double r = _rng.unit();
    if (r < 0.1) {
        tap(screen::kSuccComment, 30);  // no comment page is configured: only a log line
        frames(_rng.range(1, 10));
    }
    if (r < 0.55) {
        tap(screen::kSuccNext, 40);
        wait(kPopupClose);
        if (pageDone) {
            _saveFlag = false;
            wait(kTransition);
            enterMap();
        } else if (_curStage[t] >= _cat.count[t]) {
            _saveFlag = true;
            _screen = Screen::AllClear;
        } else {
            stageContinue();
            makeStage();
            _saveFlag = true;
        }
    } else if (r < 0.85) {
        tap(screen::kSuccMap, 40);
        wait(kPopupClose + kTransition);
        _saveFlag = false;
        enterMap();
    } else {
        tap(screen::kSuccExit, 40);
        wait(kTransition + 0.1);
        _screen = Screen::Title;
    }
}

void PlayScript::onAllClear() {
    wait(0.5);
    tap({_rng.uniform(20, 700), _rng.uniform(20, 1260)});
    wait(kPopupClose + kTransition);
    _saveFlag = false;
    _screen = Screen::Title;
}

}  // namespace robust
