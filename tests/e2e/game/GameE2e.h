// Helpers of the whole-game runs: a player's session of the real program, its dumps, pictures and
// settings file, the screen places a player touches, stage solutions turned into taps, and a
// local ranking server.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "E2eSupport.h"
#include "engine/base/Json.h"
#include "engine/base/Types.h"
#include "puzzle/StageData.h"

namespace game {

using tv::Json;
using tv::Vec2;

// ---------------------------------------------------------------------------------------------
// Where a player touches, in design points (720 x 1280, y up).

inline const Vec2 kTitlePlay(360, 426.7f);
inline const Vec2 kAnywhere(360, 640);  // the middle of the screen: dismisses the tutorial
// Play screen, both hands.
inline const Vec2 kRestartButton(479, 1236);
inline const Vec2 kStageListButton(560, 1236);
inline const Vec2 kSettingsButton(646, 1236);
struct HandButtons {
    Vec2 fill, mark, autoFill, hint, undo;
    Vec2 ringFill, ringMark, ringAutoFill;  // where the tool ring and the auto-fill ring stand
    float badgeX;                           // the one hint badge of a 5x5 board
    const char* background;
};
inline const HandButtons kLeftHand{{104.5f, 247.5f}, {237.5f, 247.5f}, {360.5f, 252.5f},
                                   {618.5f, 252.5f}, {490, 245},       {110, 248},
                                   {232, 248},       {361, 248},       614,
                                   "Image/bg2.png"};
inline const HandButtons kRightHand{{622.5f, 267.5f}, {472.5f, 247.5f}, {340.5f, 252.5f},
                                    {107.5f, 252.5f}, {223, 245},       {615, 248},
                                    {478, 248},       {342, 248},       105,
                                    "Image/bg.png"};
const HandButtons& hand(int leftRight);
// Popups.
inline const Vec2 kSuccessNext(200, 630);
inline const Vec2 kSuccessMap(370, 630);
inline const Vec2 kSuccessExit(540, 630);
inline const Vec2 kMessageOk(239, 555);
inline const Vec2 kMessageCancel(480, 555);
inline const Vec2 kSettingResume(162.5f, 346.5f);
inline const Vec2 kSettingMap(358.5f, 346.5f);
inline const Vec2 kSettingSound(552.5f, 346.5f);
inline const Vec2 kSettingHand(423.5f, 503.5f);
Vec2 settingOMark(int style);  // 1..4
Vec2 settingXMark(int style);
// Stage select: the middle of icon j (0..79) of the page shown, and of tab t.
Vec2 stageIcon(int j);
Vec2 stageTab(int t);

// The middle of cell (column, row) of a board of this width on the play screen.
Vec2 cellOnScreen(int width, int column, int row);
// The board cell under a point of the board layer (board units, as the dump gives positions), or
// (-1, -1).
std::pair<int, int> boardCell(int width, const Vec2& boardPoint);

// ---------------------------------------------------------------------------------------------
// Stages.

struct StageFile {
    std::vector<puzzle::StageData> stages;
    std::vector<uint8_t> open;
};
StageFile readStageFile(const std::string& path);
// A stage file shipped in Resources/data, read once: type 0 (5x5) to 4.
const StageFile& shipped(int type);
std::string fixturePath(const std::string& relative);  // under tests/fixtures/e2e
std::string sourcePath(const std::string& relative);   // under the source tree

bool filledInSolution(int value);
int solutionCellCount(const puzzle::StageData& stage);

// The taps that solve `stage` with the fill tool. With automatic filling on, the first touch
// makes the board fill every line whose clue is the full length, so those cells are not tapped
// again (a tap on a filled cell would clear it); an X that the filling puts on a solution cell
// is no trouble, a tap with the fill tool turns it into a fill. Cells given at the start are
// skipped. The last tap is the one that completes the board.
std::vector<Vec2> solvingTaps(const puzzle::StageData& stage, bool autoFillOn);

// ---------------------------------------------------------------------------------------------
// Scripts, written in the program's own script language.

class Script {
public:
    // A script committed under tests/e2e/scripts.
    static Script fromFile(const std::string& name);
    Script& wait(double seconds);
    Script& tap(const Vec2& p);
    Script& taps(const std::vector<Vec2>& points, double pause = 0.05);
    Script& drag(const Vec2& from, const Vec2& to, int steps = 10);
    Script& key(const std::string& name);
    Script& shot(const std::string& file);
    Script& dump(const std::string& file);
    Script& background();
    Script& foreground();
    Script& quit();
    Script& abort();
    Script& line(const std::string& raw);
    // The title's play button and the stage-select screen fully in.
    Script& titleToStageList();
    const std::string& text() const { return _text; }

private:
    std::string _text;
};

// ---------------------------------------------------------------------------------------------
// Tree dumps.

// Every node of the tree, depth first in draw order, for which `pred` is true.
std::vector<const Json*> findAll(const Json& root, const std::function<bool(const Json&)>& pred);
const Json* findFirst(const Json& root, const std::function<bool(const Json&)>& pred);
std::string type(const Json& n);
std::string name(const Json& n);
std::string text(const Json& n);   // a label's text, else empty
std::string image(const Json& n);  // a sprite's picture file, else empty
std::string frame(const Json& n);  // a sprite's sheet frame, else empty
int z(const Json& n);
bool visible(const Json& n);
Vec2 position(const Json& n);
Vec2 scale(const Json& n);
tv::Rect box(const Json& n);  // bounding box in world coordinates
tv::Color3B color(const Json& n);
const Json& children(const Json& n);

const Json* ofType(const Json& root, const std::string& t);
const Json* withText(const Json& root, const std::string& t);
const Json* withImage(const Json& root, const std::string& file);
const Json* named(const Json& root, const std::string& n);
// A particle burst: the engine's particle system, of whichever concrete kind.
const Json* particles(const Json& root);
std::vector<std::string> labelTexts(const Json& root);

// The board as the play screen shows it: cell states from the mark sprites of the board layer.
struct ShownBoard {
    bool found = false;
    int width = 0;
    int cells[puzzle::kMaxSide][puzzle::kMaxSide] = {};  // 0 nothing, 1 O mark, 2 X mark
    std::set<std::string> oFrames, xFrames;              // the sheet frames the marks use
    int tiles = 0;                                       // cell tiles still shown
    int marks(int state) const;
};
ShownBoard shownBoard(const Json& tree, int width);
std::string describe(const int (&cells)[puzzle::kMaxSide][puzzle::kMaxSide], int width);

// ---------------------------------------------------------------------------------------------
// The settings file.

std::string breakInfo(int stageCount, const std::set<int>& cleared);
// Parses "SAVED_DATA" into `out`; false unless it holds 625 numbers.
bool savedBoard(const Json& settings, int (&out)[puzzle::kMaxSide][puzzle::kMaxSide]);
std::string savedData(const int (&cells)[puzzle::kMaxSide][puzzle::kMaxSide]);
int intOf(const Json& settings, const char* key, int fallback = -999);
std::string stringOf(const Json& settings, const char* key);
bool boolOf(const Json& settings, const char* key, bool fallback);
// A player who has built three boards already: the tutorial no longer comes.
Json seasonedPlayer();

// ---------------------------------------------------------------------------------------------
// One player's machine: a data directory that outlives the runs, and a work directory where
// scripts, dumps, pictures and logs go.

class Player {
public:
    Player();
    // A failed test keeps its scripts, dumps, pictures, log and settings for a look: copied
    // under $TILVANE_E2E_KEEP (every test's, when that is set) or the temporary directory.
    ~Player();
    // Resource roots in front of the shipped ones.
    void addResources(const std::string& root) { _extraRoots.push_back(root); }
    void setRankingUrl(const std::string& url) { _rankingUrl = url; }
    void writeSettings(const Json& settings) const;
    Json settings() const;
    bool hasSettings() const;

    // Runs the program headless on this script; the result is checked by the caller.
    e2e::RunResult run(const Script& script, double timeoutSeconds = 60);
    // Runs and expects a normal end (status 0) or, for `abort`, status 134.
    void play(const Script& script, bool aborts = false);

    Json tree(const std::string& file) const;  // a dump written by the last runs
    e2e::Picture picture(const std::string& file) const;
    std::string log() const;
    std::string workFile(const std::string& file) const { return _work.file(file); }
    const std::string& dataDir() const { return _data.path(); }

    static constexpr int kFrameWidth = 360, kFrameHeight = 640;
    // The pixel of a picture of this run that shows design point p.
    static tv::Color4B pixel(const e2e::Picture& pic, const Vec2& p);

private:
    e2e::TempDir _work, _data;
    std::vector<std::string> _extraRoots;
    std::string _rankingUrl = "http://127.0.0.1:1/";  // no ranking service: nothing listens there
    int _runs = 0;
};

// ---------------------------------------------------------------------------------------------
// tools/ranking-server on an ephemeral loopback port.

class RankingServer {
public:
    RankingServer() = default;
    ~RankingServer();
    bool start(const std::string& logFile);
    void stop();
    int port() const { return _port; }
    std::string url() const;
    // A GET of this path and query; the status and body, or status 0 when nothing answered.
    std::pair<int, std::string> get(const std::string& pathAndQuery) const;
    bool reportClear(int type, int stage, int score) const;
    int clears(int type, int stage) const;

private:
    int _pid = -1;
    int _port = 0;
};

}  // namespace game
