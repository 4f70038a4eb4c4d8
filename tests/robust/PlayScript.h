// Random but plausible play as a `tilvane --script`: a coarse model of the screens and of the saved
// progress decides which taps make sense next, so runs reach the stage list, boards, popups and
// solved stages instead of tapping a dead title screen.
#pragma once

#include <string>
#include <vector>

#include "RobustSupport.h"

namespace robust {

class PlayScript {
public:
    enum class Screen { Title, Map, Tutorial, Play, Retry, Leave, Setting, Success, AllClear, Ended };
    enum class Ending { Abort, Quit, BackKey };

    // `saved` is settings.json before the run (it may be missing); the catalogue is the one the
    // game will load from the same data directory.
    PlayScript(const Catalogue& catalogue, const SavedState& saved, Rng& rng);

    // When the saved flag is set, the script starts by going from the title to the play screen
    // and dumps the resumed board to `resumeDump`, before any other input.
    bool resumesFirst() const { return _resumeFirst; }
    // Builds the script; `resumeDump` is where the first dump goes (used when resumesFirst()).
    // `leaveBoardAtEnd`: the run ends by leaving a board with a cell filled (so that the next run
    // has a stored board to resume), then abort or quit; otherwise it ends at a random line.
    std::string build(const std::string& resumeDump, bool leaveBoardAtEnd);

    Ending ending() const { return _ending; }
    int solveAttempts() const { return _solveAttempts; }

private:
    // Script lines.
    void line(const std::string& text);
    void wait(double seconds);
    void frames(int n);
    void tap(Point p, float jitter = 0);
    void drag(Point a, Point b, int steps);
    void key(const char* name);

    // One plausible action for the screen the model is on.
    void step();
    void onTitle();
    void onMap();
    void onTutorial();
    void onPlay();
    void onRetry();
    void onLeave();
    void onSetting();
    void onSuccess();
    void onAllClear();
    void goBackground();

    // What the game does, as far as the script needs to know it.
    void enterMap();
    void enterPlay();   // a new play screen for the current stage
    void makeStage();   // the tutorial first for the first boards, else the board
    void buildBoard();  // a board of the current stage is on screen
    void solve();
    void recordSolved();  // GameData::saveData(1)
    void stageContinue();
    void leaveBoard(bool viaLeaveQuestion);
    int pageCleared(int type, int page) const;
    bool resumable() const;
    void resumeFromTitle();

    const Catalogue& _cat;
    Rng& _rng;
    std::vector<std::string> _lines;
    bool _resumeFirst = false;
    Ending _ending = Ending::Abort;
    int _solveAttempts = 0;

    Screen _screen = Screen::Title;
    // The saved-progress members the screens decide on.
    bool _saveFlag = false;
    int _savedType = 0, _savedStage = 0, _curMap = 0;
    int _curStage[puzzle::kStageTypes] = {};
    std::vector<uint8_t> _cleared[puzzle::kStageTypes];
    int _playCount = 0;
    bool _firstPlay = false;
    int _lastTab = 0, _lastPage = 0, _leftRight = 1;
    // The stage-select screen.
    int _tab = 0, _page = 0;
    // The play screen.
    int _hand = 1;
    bool _autoFill = false;
    int _boardType = 0, _boardIndex = 0;
};

}  // namespace robust
