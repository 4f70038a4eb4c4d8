// Shared by the robustness runs: where the game's controls are on screen, the stage catalogue as
// the game reads it, the saved progress as settings.json holds it, and a small seeded generator.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Json.h"
#include "puzzle/StageData.h"

namespace robust {

// A point in design points (720 x 1280, y up), the coordinates scripts and the harness take.
struct Point {
    float x = 0, y = 0;
};

// splitmix64: small, seedable, identical on every platform, so a printed seed replays a run.
class Rng {
public:
    explicit Rng(uint64_t seed) : _s(seed) {}
    uint64_t next() {
        uint64_t z = (_s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (0 when n <= 0).
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
    int range(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(double p) { return unit() < p; }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    float uniform(float lo, float hi) { return lo + static_cast<float>(unit()) * (hi - lo); }

private:
    uint64_t _s;
};

// The seed a run uses: TILVANE_SEED when set, else one from the clock and the process.
uint64_t seedFromEnvironment();
// A positive whole number from the environment, or `fallback`.
long envCount(const char* name, long fallback);

// --- where things are on the screens (design points). The buttons are drawn into the background
// pictures at these places; the numbers are the centres of the touch areas the screens test.
namespace screen {
constexpr Point kTitlePlay{360, 427};
// A spot no screen reacts to (the play screen's size label; nothing on the title or the list).
constexpr Point kHarmless{100, 1240};

// Stage-select screen: its layer sits 120 points up, so these already include that.
Point mapTab(int tab);  // 0..3
constexpr Point kMapPrev{136, 187};
constexpr Point kMapNext{584, 187};
Point mapIcon(int slot);  // 0..79 on the page shown

// Play screen. `hand` is GameData::leftRight: 1 left-handed layout, 2 right-handed.
Point fillButton(int hand);
Point markButton(int hand);
Point autoFillButton(int hand);
Point hintButton(int hand);
Point undoButton(int hand);
constexpr Point kRestart{479, 1236};
constexpr Point kLeave{560, 1236};
constexpr Point kSettings{646, 1236};
// The centre of a board cell on screen for a board of `width` cells (5, 10, ..., 25).
Point cell(int width, int column, int row);
// Half the distance between two cell centres on screen.
float cellHalf(int width);

// Popups.
constexpr Point kMsgOk{239, 555};
constexpr Point kMsgCancel{480, 555};
constexpr Point kSuccNext{200, 630};
constexpr Point kSuccMap{370, 630};
constexpr Point kSuccExit{540, 630};
constexpr Point kSuccComment{380, 470};
constexpr Point kSetResume{162, 346};
constexpr Point kSetMap{358, 346};
constexpr Point kSetSound{552, 346};
constexpr Point kSetHand{423, 503};
Point setOMark(int style);  // 1..4
Point setXMark(int style);  // 1..4
}  // namespace screen

// --- the stage catalogue, read the way GameData reads it: for each type the first of `roots`
// that holds its stage file wins.
struct Catalogue {
    int count[puzzle::kStageTypes] = {};
    std::vector<puzzle::StageData> stages[puzzle::kStageTypes];
    std::vector<uint8_t> open[puzzle::kStageTypes];

    bool load(const std::vector<std::string>& roots, std::string& error);
    // The text of the stage file of `type` with its stages and then `extra` more (copies of its
    // first ones): with a count that is no multiple of 80, the last stage of the type is not the
    // last of a page, so solving it leads on to the all-clear popup.
    std::string fileWithExtraStages(int type, int extra) const;
    const puzzle::StageData* stage(int type, int index) const;
    bool isOpen(int type, int index) const;
};

// --- saved progress as it reached the disk.
struct SavedState {
    bool exists = false;  // settings.json is there
    bool valid = false;   // and holds a JSON object
    std::string error;    // why it is not valid
    tv::Json json;

    bool saveFlag = false;
    int savedType = 0, savedStage = 0, curMap = 0;
    int curStage[puzzle::kStageTypes] = {};
    int playCount = 0, lastTab = 0, lastPage = 0, leftRight = 1, hintCount = 0;
    bool firstPlay = false;
    bool hasSavedData = false;
    int board[puzzle::kMaxSide][puzzle::kMaxSide] = {};  // SAVED_DATA, read as the game reads it
    std::vector<uint8_t> cleared[puzzle::kStageTypes];   // BREAK_INFO_t, read as the game reads it

    static SavedState read(const std::string& path);
    int clearedCount() const;
    bool boardEmpty() const;
};

// The same readers GameData uses, for text taken from the store or the file.
void parseSavedBoard(const std::string& text, int (&board)[puzzle::kMaxSide][puzzle::kMaxSide]);
// Reads the five flag texts in order; an empty one ends the reading, as the game does.
void parseClearedFlags(const std::string texts[puzzle::kStageTypes],
                       std::vector<uint8_t> (&out)[puzzle::kStageTypes]);

// A board of cell states as text, one row a line ('.' nothing, 'O' filled, 'X' marked), for messages.
std::string boardText(const int (&cells)[puzzle::kMaxSide][puzzle::kMaxSide], int width, int height);

std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& bytes);

// A directory under $TMPDIR (or /tmp) removed with its content, unless keep() was called.
class TempDir {
public:
    explicit TempDir(const std::string& prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }
    void keep() { _keep = true; }

private:
    std::string _path;
    bool _keep = false;
};

// Size and modification time of every file under `dir`, to show that a run left a tree alone.
std::vector<std::string> treeFingerprint(const std::string& dir);

}  // namespace robust
