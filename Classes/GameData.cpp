// The one GameData: loads and queries the stage catalogue, keeps the player's progress in the settings
// store, talks to the ranking service and is the only way the screens reach sound, ads and the Java side.
#include "GameData.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "SaveBanner.h"
#include "engine/base/Log.h"
#include "engine/core/AppConfig.h"
#include "engine/render/Font.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/services/AdPlugin.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/services/HttpClient.h"
#include "engine/services/HttpRequest.h"
#include "engine/services/HttpResponse.h"
#include "engine/services/JavaBridge.h"
#include "engine/services/SettingsStore.h"
#include "puzzle/StageFile.h"

bool isAdFlag = true;

namespace {

using puzzle::kMaxSide;
using puzzle::kMaxStages;
using puzzle::kStageTypes;

GameData* gShared = nullptr;

// Where the ranking service is looked for when neither the program's option nor the environment
// names one: the port the README starts tools/ranking-server on.
constexpr const char* kDefaultRankingUrl = "http://127.0.0.1:8787/";
constexpr const char* kRankingPath = "service/grivlet_process2.php";
constexpr int kRankingConnectTimeout = 2;
constexpr int kQuestionLane = 0;
constexpr int kReportLane = 1;
constexpr int kMaxShownCount = 999999;

constexpr const char* kSoundFiles[4] = {"sound/open_ok.ogg", "sound/open_error.ogg", "sound/touch.ogg",
                                        "sound/change.ogg"};

constexpr const char* kCurStageKeys[kStageTypes] = {"CUR_STAGE_5", "CUR_STAGE_10", "CUR_STAGE_15",
                                                    "CUR_STAGE_20", "CUR_STAGE_25"};

constexpr const char* kCommentClass = "org/tilvane/game/AppActivity";

// The last page that still holds a stage of a full table: page p shows stages 80p .. 80p + 79.
constexpr int kLastPage = (kMaxStages - 1) / GameData::kPageSize;

// Seconds on one board that the timer still shows sensibly (99 hours), and the most boards
// counted; beyond them the numbers stop instead of overflowing.
constexpr int kMaxBoardTime = 99 * 3600;
constexpr int kMaxCount = 1'000'000'000;
// The record bar's position line ("25X25 / 1500" is 12 characters).
constexpr std::size_t kMaxPositionLine = 24;

bool validType(int type) {
    return type >= 0 && type < kStageTypes;
}
bool validIndex(int index) {
    return index >= 0 && index < kMaxStages;
}

// The first stage after page `page`, without overflowing for any page a member can hold.
long long pageEnd(int page) {
    return (static_cast<long long>(page) + 1) * GameData::kPageSize;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The decimal value of a text as the C library's atoi reads it (blanks, a sign, then digits; no
// digits at all gives 0), but clamped to the int range instead of overflowing.
int leadingInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Calls `take` with each comma-separated token; runs of commas count as one separator, so
// empty tokens never appear. Stops early when `take` returns false.
template <typename F>
void forEachToken(std::string_view text, F take) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(',', pos);
        if (start == std::string_view::npos) return;
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        if (!take(text.substr(start, end - start))) return;
        pos = end;
    }
}

void appendInt(std::string& out, int value) {
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

tv::SettingsStore* store() {
    return tv::SettingsStore::getInstance();
}

}  // namespace

GameData* GameData::sharedData() {
    if (!gShared) gShared = new GameData();
    return gShared;
}

void GameData::resetForTests() {
    if (!gShared) {
        gShared = new GameData();
        return;
    }
    gShared->~GameData();
    new (gShared) GameData();
}

// The members start as the data model gives them (board, cleared and open flags all 0, the popup
// counter 0); then the saved settings come in, and only then the stage files.
GameData::GameData()
    : stages(
          static_cast<StageData (*)[kMaxStages]>(std::calloc(kStageTypes, sizeof(StageData[kMaxStages])))) {
    if (!stages) {
        tv::log("GameData: no memory for the stage catalogue");
        std::abort();
    }
    rankingUrl = tv::AppConfig::get("ranking-url");
    if (rankingUrl.empty())
        if (const char* env = std::getenv("TILVANE_RANKING_URL"); env && *env) rankingUrl = env;
    if (rankingUrl.empty()) rankingUrl = kDefaultRankingUrl;
    if (rankingUrl.back() != '/') rankingUrl += '/';

    loadData();
    loadStageData();

    // Solves of an earlier run that the service never acknowledged go out again now.
    pendingReports.load(tv::FileUtils::getInstance()->getWritablePath());
    for (const PendingReports::Report& r : pendingReports.reports()) sendReport(r);
}

GameData::~GameData() {
    std::free(stages);
}

// ---------------------------------------------------------------------------------------------
// Stage catalogue

void GameData::loadStageData() {
    tv::FileUtils* files = tv::FileUtils::getInstance();
    // The reader quotes what it could not read, which is outside text.
    const puzzle::StageLog log = [](const std::string& line) { tv::log("%s", tv::logText(line).c_str()); };
    for (int t = 0; t < kStageTypes; ++t) {
        // A missing or empty file keeps whatever the type had: nothing to say about it.
        const std::string path = files->fullPathForFilename(puzzle::stageFileName(t));
        if (path.empty()) continue;
        const std::string text = files->getStringFromFile(path);
        if (text.empty()) continue;
        const puzzle::StageFileReport report =
            puzzle::readStageFile(text, path, stages[t], openFlag[t], log, puzzle::sideForType(t));
        if (report.emptyText) continue;
        stageCount[t] = report.count;
    }
}

StageData GameData::getStage(int index) {
    const int t = validType(curMap) ? curMap : 0;
    if (!validIndex(index)) {
        tv::log("GameData: stage %d of type %d is outside the catalogue; an empty stage instead", index, t);
        return StageData{};
    }
    return stages[t][index];
}

StageData GameData::getStage() {
    return getStage(curStage[validType(curMap) ? curMap : 0]);
}

StageData GameData::getStageContinue() {
    const int t = validType(curMap) ? curMap : 0;
    int& cur = curStage[t];
    const int last = std::min(stageCount[t], kMaxStages) - 1;
    // Past the last loaded stage there is nothing to play: settle on the last one instead, the
    // way the search settles on a page's last stage.
    if (last >= 0 && cur > last) cur = last;
    while (validIndex(cur) && cleared[t][cur] == 1) {
        if (cur >= last) break;
        ++cur;
        if (t == lastTab && cur >= pageEnd(lastPage)) {
            --cur;
            break;
        }
    }
    return getStage(cur);
}

bool GameData::nextStage() {
    const int t = validType(curMap) ? curMap : 0;
    return curStage[t] < stageCount[t];
}

bool GameData::getIsBreak(int type, int index) {
    return validType(type) && validIndex(index) && cleared[type][index] == 1;
}

bool GameData::getIsBreakOpen(int type, int index) {
    if (index < 0 || !validType(type) || !validIndex(index)) return false;
    if (openFlag[type][index] == 1) return true;
    return cleared[type][index] == 1;
}

int GameData::getStageCount(int type) {
    (void)type;
    return 10;
}

int GameData::getStageBlockSize(int type) {
    (void)type;
    return 69;
}

int GameData::getCountBreakStage(int page) {
    if (page < 0) return 0;
    const long long first = static_cast<long long>(page) * kPageSize;
    const long long end = std::min<long long>(first + kPageSize, kMaxStages);
    int count = 0;
    for (long long i = first; i < end; ++i)
        if (getIsBreakOpen(curMap, static_cast<int>(i))) ++count;
    return count;
}

std::string GameData::getStageName(int type, int page) {
    if (!validType(type) || stageCount[type] == 0) return "Coming soon";
    if (page < 0) return "*****";
    const long long last = pageEnd(page) - 1;
    // The title is carried by the page's last stage; a page that ends past the table has none.
    if (last >= kMaxStages) return "*****";
    const char* name = stages[type][last].name;
    return std::string(name, strnlen(name, puzzle::kNameSize));
}

// ---------------------------------------------------------------------------------------------
// Saved progress and settings

int GameData::readRanged(const char* key, int fallback, int lo, int hi) {
    const int value = store()->getIntegerForKey(key, fallback);
    if (value >= lo && value <= hi) return value;
    tv::log("GameData: setting %s holds %d, outside %d..%d; using %d", key, value, lo, hi, fallback);
    return fallback;
}

void GameData::readSavedSlot() {
    tv::SettingsStore* s = store();
    saveFlag = s->getBoolForKey("SAVE_FLAG", false);
    // The title makes the saved stage current: a type or stage outside the tables would be
    // written past them there. Such a slot names no board, so nothing is resumed from it.
    savedType = readRanged("SAVED_TYPE", 0, 0, kStageTypes - 1);
    savedStage = readRanged("SAVED_STAGE", 0, 0, kMaxStages - 1);
    if (saveFlag && (savedType != s->getIntegerForKey("SAVED_TYPE", 0) ||
                     savedStage != s->getIntegerForKey("SAVED_STAGE", 0))) {
        tv::log("GameData: the saved board names no stage; it is not resumed");
        saveFlag = false;
    }
    lastTime = saveFlag ? readRanged("LAST_TIME", 0, 0, kMaxBoardTime) : 0;
}

void GameData::loadData() {
    tv::SettingsStore* s = store();
    // Every number is brought back to its default when the stored value is out of its range:
    // the file is the player's to edit, or to break, and most of these index a table.
    // One past the last stage is a real state (a full type solved to its end), so 1500 stays.
    for (int t = 0; t < kStageTypes; ++t) curStage[t] = readRanged(kCurStageKeys[t], 0, 0, kMaxStages);
    curMap = readRanged("CUR_MAP", 0, 0, kStageTypes - 1);
    hintCount = readRanged("HINT_CNT", 0, 0, 3);
    lastTab = readRanged("LAST_TAB", 0, 0, kStageTypes - 1);
    lastPage = readRanged("LAST_PAGE", 0, 0, kLastPage);
    first10 = s->getBoolForKey("FIRST_10", true);
    playCount = readRanged("PLAY_CNT", 0, 0, kMaxCount);
    soundOn = s->getBoolForKey("SOUND_FX", false);
    leftRight = readRanged("LEFT_RIGHT", 1, 1, 2);
    oMark = readRanged("OMARK", 1, 1, 4);
    xMark = readRanged("XMARK", 3, 1, 4);
    firstPlay = s->getBoolForKey("FIRST_PLAY", false);
    isBlack = s->getBoolForKey("ISBLACK", true);
    autoFill = false;

    playHighStage = s->getStringForKey("PLAY_HIGH_STAGE", "No Play");
    // The title shows it on one bar: one short line of printable text, or the first-launch line.
    const bool printable =
        std::all_of(playHighStage.begin(), playHighStage.end(), [](char c) { return c >= ' ' && c <= '~'; });
    if (playHighStage.size() > kMaxPositionLine || !printable) {
        tv::log("GameData: setting PLAY_HIGH_STAGE is no short line of text; using \"No Play\"");
        playHighStage = "No Play";
    }

    tv::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("Image/nemo_sheet2.plist");
    // Stage names come from stage files in any script; the game's font has Latin only.
    tv::font::setFallback(tv::FileUtils::getInstance()->fullPathForFilename("fonts/DejaVuSans.ttf"));

    readSavedSlot();
    if (saveFlag) loadGameData();

    worldBrokenCount = 0;
    loadBreakInfo();

    // The player hears of a settings file that could not be used: their progress is not lost
    // with it, it waits where the store put it.
    const std::string& problem = s->getLoadProblem();
    if (!problem.empty()) SaveBanner::show(problem);
}

void GameData::putSettings() {
    tv::SettingsStore* s = store();
    const int t = validType(curMap) ? curMap : 0;
    for (int i = 0; i < kStageTypes; ++i) s->setIntegerForKey(kCurStageKeys[i], curStage[i]);
    s->setIntegerForKey("CUR_MAP", curMap);
    s->setIntegerForKey("CUR_STAGE", curStage[t]);
    s->setIntegerForKey("LAST_TAB", lastTab);
    s->setIntegerForKey("LAST_PAGE", lastPage);
    s->setBoolForKey("FIRST_10", first10);
    s->setIntegerForKey("PLAY_CNT", playCount);
    s->setBoolForKey("SOUND_FX", soundOn);
    s->setIntegerForKey("LEFT_RIGHT", leftRight);
    s->setIntegerForKey("OMARK", oMark);
    s->setIntegerForKey("XMARK", xMark);
    s->setBoolForKey("FIRST_PLAY", firstPlay);
    s->setBoolForKey("ISBLACK", isBlack);

    const int side = (t + 1) * 5;
    char line[48];
    std::snprintf(line, sizeof line, "%dX%d / %04d", side, side, curStage[t]);
    playHighStage = line;
    s->setStringForKey("PLAY_HIGH_STAGE", playHighStage);
}

bool GameData::storedSlotIs(int type, int stage) const {
    tv::SettingsStore* s = store();
    return s->getBoolForKey("SAVE_FLAG", false) && s->getIntegerForKey("SAVED_TYPE", 0) == type &&
           s->getIntegerForKey("SAVED_STAGE", 0) == stage;
}

bool GameData::mirrorHasFill() const {
    for (const auto& row : savedBoard)
        for (int v : row)
            if (v == 1) return true;
    return false;
}

void GameData::putBoard(int type, int stage) {
    std::string text;
    text.reserve(kMaxSide * kMaxSide * 2 + 16);
    for (int r = 0; r < kMaxSide; ++r)
        for (int c = 0; c < kMaxSide; ++c) {
            if (r != 0 || c != 0) text += ',';
            appendInt(text, savedBoard[r][c]);
        }
    tv::SettingsStore* s = store();
    s->setIntegerForKey("SAVED_TYPE", type);
    s->setIntegerForKey("SAVED_STAGE", stage);
    s->setStringForKey("SAVED_DATA", text);
    std::memcpy(committedBoard, savedBoard, sizeof committedBoard);
    committedBoardType = type;
    committedBoardStage = stage;
}

// The flag, the board it belongs to, and that board's time and hints go together: all four
// reach the file in the same flush, so it never pairs a flag with another moment's board.
void GameData::putBoardSlot(SlotRule rule) {
    tv::SettingsStore* s = store();
    const int t = validType(curMap) ? curMap : 0;
    const bool onScreen = boardsOnScreen > 0;
    if (onScreen && mirrorHasFill()) {
        // A board being played with a filled cell is what a kill must not lose: it is the board
        // to resume, whatever the title would do with it in this run.
        savedType = curMap;
        savedStage = curStage[t];
        putBoard(savedType, savedStage);
        s->setBoolForKey("SAVE_FLAG", true);
    } else if (rule == SlotRule::KeepStored && (onScreen || !saveFlag) &&
               !storedSlotIs(curMap, curStage[t])) {
        // As leaving such a board does: the board stored before stays, with its time and hints;
        // so it does while another stage's board is still to be built (its tutorial), which only
        // cleared the flag in memory. Not when it is this very stage's: that is an older state of
        // the board on screen, with cells the player has taken back since.
        return;
    } else if (saveFlag) {
        // Relabelled from the board being played, or when there is nothing to hand over: a save
        // from the stage list, the title or the shutdown would otherwise give the unfinished
        // board to whatever stage the tabs point at.
        bool empty = true;
        for (const auto& row : savedBoard)
            for (int v : row) empty = empty && v == 0;
        if (onScreen || empty) {
            savedType = curMap;
            savedStage = curStage[t];
        }
        putBoard(savedType, savedStage);
        s->setBoolForKey("SAVE_FLAG", true);
    } else {
        // The stored board text stays; it is not read while the flag is off.
        s->setBoolForKey("SAVE_FLAG", false);
    }
    s->setIntegerForKey("LAST_TIME", lastTime);
    s->setIntegerForKey("HINT_CNT", hintCount);
}

void GameData::putBreakInfo() {
    tv::SettingsStore* s = store();
    std::string text;
    for (int t = 0; t < kStageTypes; ++t) {
        // A stage file that failed to load leaves its count short: the flags read from the store
        // are written back all the same, or a bad start would erase every cleared stage.
        int count = std::clamp(stageCount[t], 0, kMaxStages);
        for (int i = kMaxStages - 1; i >= count; --i)
            if (cleared[t][i]) {
                count = i + 1;
                break;
            }
        text.clear();
        text.reserve(static_cast<std::size_t>(count) * 2 + 1);
        for (int i = 0; i < count; ++i) {
            text += cleared[t][i] ? '1' : '0';
            text += ',';
        }
        text += '0';
        char key[24];
        std::snprintf(key, sizeof key, "BREAK_INFO_%d", t);
        s->setStringForKey(key, text);
    }
    clearedChanged = false;
}

bool GameData::commit(const char* moment, SlotRule rule, bool offTheFrame) {
    tv::SettingsStore* s = store();
    // A write off the frame that failed is told now; the values go out again with this one.
    if (s->backgroundWriteFailed()) noteSaveResult(false, "play");
    putSettings();
    if (clearedChanged) putBreakInfo();
    putBoardSlot(rule);
    if (offTheFrame) {
        s->flushInBackground();
        return true;
    }
    const bool ok = s->flush();
    noteSaveResult(ok, moment);
    return ok;
}

void GameData::noteSaveResult(bool ok, const char* moment) {
    if (ok) {
        saveFailed = false;
        return;
    }
    tv::log("GameData: progress not saved at %s; it is tried again at the next save", moment);
    // Once, until a save gets through again: the player must know before leaving the game.
    if (!saveFailed) SaveBanner::show("Progress could not be saved");
    saveFailed = true;
}

void GameData::saveData() {
    commit("a save");
}

void GameData::advanceAfterFinished(bool solved) {
    const int t = validType(curMap) ? curMap : 0;
    int& cur = curStage[t];
    if (solved && validIndex(cur)) {
        cleared[t][cur] = 1;
        clearedChanged = true;
        setGlobalStageData(lastTime);
    }
    // A full table ends at 1500: the index never goes past one after its last stage.
    if (cur < kMaxStages) ++cur;
    while (validIndex(cur) && openFlag[t][cur]) {
        cleared[t][cur] = 1;
        clearedChanged = true;
        if (cur == stageCount[t]) break;
        ++cur;
        if (t == lastTab && cur >= pageEnd(lastPage)) {
            --cur;
            break;
        }
    }
    saveFlag = false;
    for (auto& row : savedBoard) std::fill(std::begin(row), std::end(row), 0);
}

void GameData::saveData(int solved) {
    advanceAfterFinished(solved != 0);
    commit("a finished stage");
}

void GameData::putCurrentBoard() {
    bool empty = true;
    for (const auto& row : savedBoard)
        for (int v : row) empty = empty && v == 0;
    if (boardsOnScreen > 0 || empty) {
        savedType = curMap;
        savedStage = curStage[validType(curMap) ? curMap : 0];
    }
    putBoard(savedType, savedStage);
}

void GameData::saveGameData() {
    putCurrentBoard();
    noteSaveResult(store()->flush(), "the saved board");
}

void GameData::saveEditedStage(bool withBoard) {
    // The new cleared mark and the board go in one flush: a kill between two would leave a
    // cleared stage whose board the settings still hold as unfinished.
    clearedChanged = true;
    putBreakInfo();
    if (withBoard) putCurrentBoard();
    noteSaveResult(store()->flush(), "the edited stage");
}

void GameData::loadGameData() {
    const std::string text = store()->getStringForKey("SAVED_DATA", "");
    if (text.empty()) return;
    int cells[kMaxSide * kMaxSide] = {};
    int n = 0;
    int stray = 0;
    forEachToken(text, [&](std::string_view token) {
        int v = leadingInt(token);
        // A cell holds nothing, a fill or an X; anything else would be drawn as who knows what.
        if (v < 0 || v > 2) {
            v = 0;
            ++stray;
        }
        cells[n++] = v;
        return n < kMaxSide * kMaxSide;
    });
    if (stray > 0) tv::log("GameData: SAVED_DATA holds %d values that are no cell state; read as 0", stray);
    for (int i = 0; i < kMaxSide * kMaxSide; ++i) savedBoard[i / kMaxSide][i % kMaxSide] = cells[i];
}

void GameData::restoreStoredBoard() {
    // The flag too: with it set over a store that holds no board to resume, the title would
    // resume the stage last stored and show its old cells, even a board the player restarted.
    readSavedSlot();
    for (auto& row : savedBoard) std::fill(std::begin(row), std::end(row), 0);
    if (!saveFlag) return;
    loadGameData();
    // Its hints as well: the board left had its own, and the stored one goes on with what it had.
    hintCount = readRanged("HINT_CNT", 0, 0, 3);
}

void GameData::initSavedData() {
    saveFlag = false;
    for (auto& row : savedBoard) std::fill(std::begin(row), std::end(row), 0);
    commit("a forgotten board");
}

void GameData::saveBreakInfo() {
    clearedChanged = true;
    putBreakInfo();
    noteSaveResult(store()->flush(), "the cleared stages");
}

void GameData::loadBreakInfo() {
    tv::SettingsStore* s = store();
    for (int t = 0; t < kStageTypes; ++t) {
        char key[24];
        std::snprintf(key, sizeof key, "BREAK_INFO_%d", t);
        const std::string text = s->getStringForKey(key, "");
        // The flags are read before the stage files, so the text alone says how many there are;
        // the first type without a text ends the reading for the rest as well.
        if (text.empty() || text.find_first_not_of(',') == std::string::npos) return;
        int index = 0;
        forEachToken(text, [&](std::string_view token) {
            const int v = leadingInt(token);
            if (v == 0 || v == 1) cleared[t][index++] = static_cast<uint8_t>(v);
            return index < kMaxStages;
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Save moments

void GameData::showTab(int type) {
    if (validType(type)) curMap = type;
}

void GameData::showStagePage(int type, int page) {
    lastTab = validType(type) ? type : 0;
    lastPage = std::clamp(page, 0, kLastPage);
}

void GameData::pointAtStage(int type, int index) {
    if (!validType(type) || index < 0 || index >= kMaxStages) return;
    curMap = type;
    curStage[type] = index;
}

void GameData::openStage(int type, int index, int page) {
    showStagePage(type, page);
    if (!validType(type) || index < 0 || index >= kMaxStages) return;
    if (type == savedType && index == savedStage) {
        // The saved board is this stage's: it stays, and the play screen resumes it.
        if (!saveFlag) lastTime = 0;
    } else {
        saveFlag = false;
        lastTime = 0;
    }
    curMap = type;
    curStage[type] = index;
    autoFill = false;
}

void GameData::clearOpenStage(int type, int index, int page) {
    showStagePage(type, page);
    if (!validType(type) || index < 0 || index >= kMaxStages) return;
    curMap = type;
    curStage[type] = index;
    // This stage is cleared without being played: a board kept for another stage stays kept.
    const bool keepOther = store()->getBoolForKey("SAVE_FLAG", false) && !storedSlotIs(type, index);
    saveFlag = false;
    lastTime = 0;
    advanceAfterFinished(true);
    if (keepOther) restoreStoredBoard();
    commit("a finished stage");
}

bool GameData::resumeFromTitle() {
    // After the last stage of a type the current stage is one past it (the all-clear popup still
    // sets the flag to resume it): there is no board to go back to, so the stage list opens.
    if (!saveFlag || !validType(savedType) || savedStage < 0 || savedStage >= stageCount[savedType])
        return false;
    // The board waiting is the saved stage's: a look at another tab or the editor since has moved
    // the current stage, so the saved one becomes current again, and the stage list opens later
    // on its tab and page.
    curMap = savedType;
    curStage[curMap] = savedStage;
    lastTab = curMap;
    lastPage = savedStage / kPageSize;
    return true;
}

void GameData::boardBuilt() {
    lastSolved.valid = false;
    if (playCount < kMaxCount) ++playCount;
}

void GameData::tickBoardTime() {
    if (lastTime < kMaxBoardTime) ++lastTime;
}

void GameData::setHintsLeft(int hints) {
    hintCount = std::clamp(hints, 0, 3);
}

void GameData::tutorialShown() {
    firstPlay = false;
    commit("the tutorial", SlotRule::KeepStored);
}

void GameData::leaveBoard(bool keepBoard) {
    const int t = validType(curMap) ? curMap : 0;
    if (keepBoard) {
        saveFlag = true;
        commit("leaving a board");
    } else if (storedSlotIs(curMap, curStage[t])) {
        // The board stored to resume is this one as it was before its last filled cell was taken
        // back: bringing it back would resume cells the player no longer has. Like any board
        // without a filled cell, it is not kept.
        saveFlag = false;
        for (auto& row : savedBoard) std::fill(std::begin(row), std::end(row), 0);
        lastTime = 0;
        commit("leaving a board");
    } else {
        // A board without a filled cell is not worth keeping. Its cells are still in the
        // in-memory mirror, though, and the next save from the stage list or the shutdown would
        // write them under the stage stored before: the stored board (or none, as stored) is
        // taken back instead, and nothing is written.
        restoreStoredBoard();
    }
}

// These moments of a board without a filled cell leave a board stored for another stage as it
// is: the player restarted, or went back to, this board, not the one kept for later.
void GameData::restartBoard() {
    saveFlag = false;
    for (auto& row : savedBoard) std::fill(std::begin(row), std::end(row), 0);
    lastTime = 0;
    commit("a restart", SlotRule::KeepStored);
}

void GameData::resumeBoard() {
    // The settings chosen in a popup are stored; the mirror keeps the board in progress.
    saveFlag = false;
    commit("back to the board", SlotRule::KeepStored);
    lastTime = 0;
}

void GameData::prepareNextStage() {
    // Set now, so that whatever writes while the next board is built (the tutorial) already
    // writes the new current stage as the one to resume, never the flag without its board.
    saveFlag = true;
    for (auto& row : savedBoard) std::fill(std::begin(row), std::end(row), 0);
    lastTime = 0;
}

void GameData::commitNextStage() {
    // The title screen resumes the new current stage.
    saveFlag = true;
    commit("the next stage");
}

void GameData::leaveToTitle() {
    initSavedData();
}

void GameData::leaveToStageList() {
    saveFlag = false;
    commit("back to the stage list");
}

void GameData::settingsChanged() {
    commit("a setting", SlotRule::KeepStored);
}

void GameData::solveBoard() {
    const int t = validType(curMap) ? curMap : 0;
    lastSolved.valid = true;
    lastSolved.type = t;
    lastSolved.stage = curStage[t];
    lastSolved.time = lastTime;
    lastSolved.lastPage = lastPage;
    lastSolved.pageCount = getCountBreakStage(lastPage);
    advanceAfterFinished(true);
    commit("a solved board");
}

void GameData::keepBoardInPlay() {
    if (boardsOnScreen <= 0) return;
    const int t = validType(curMap) ? curMap : 0;
    // A board without a filled cell is stored only over an older state of itself, whose cells
    // the player has taken back since.
    if (!mirrorHasFill() && !storedSlotIs(curMap, curStage[t])) return;
    if (committedBoardType == curMap && committedBoardStage == curStage[t] &&
        std::memcmp(committedBoard, savedBoard, sizeof committedBoard) == 0)
        return;
    // Written by the store's own thread: the sync of the file takes longer than a frame.
    commit("play", SlotRule::Memory, true);
}

void GameData::enterBackground() {
    commit("the background", SlotRule::KeepStored);
}

void GameData::shutdown() {
    // A board on screen with nothing filled, or one still to be built for a stage other than the
    // saved one, keeps a stored board of another stage; anything else ends with the board
    // flagged, as closing the app always has (an older state of this very board is replaced, not
    // kept).
    const int t = validType(curMap) ? curMap : 0;
    const bool untouched = boardsOnScreen > 0 ? !mirrorHasFill() : !saveFlag;
    if (untouched && store()->getBoolForKey("SAVE_FLAG", false) && !storedSlotIs(curMap, curStage[t])) {
        commit("the shutdown", SlotRule::KeepStored);
        return;
    }
    saveFlag = true;
    commit("the shutdown");
}

// ---------------------------------------------------------------------------------------------
// World records

void GameData::sendRankingRequest(const std::string& relativeUrl, bool wantAnswer) {
    auto* request = new tv::HttpRequest();
    request->setUrl(rankingUrl + relativeUrl);
    request->setRequestType(tv::HttpRequest::Type::GET);
    request->setHeaders(
        {"Content-Type: text/html", "User-Agent: Mozilla/5.0 (compatible; MSIE 5.0;* Windows NT)\r\n"});
    if (wantAnswer) {
        // Only the newest question matters: one still waiting behind a slow answer is dropped.
        request->setLane(kQuestionLane);
        request->setReplacesWaiting(true);
        request->setResponseCallback([this](tv::HttpClient* client, tv::HttpResponse* response) {
            onHttpRequestStageSelectRank(client, response);
        });
    }
    tv::HttpClient* client = tv::HttpClient::getInstance();
    client->setTimeoutForConnect(kRankingConnectTimeout);
    client->send(request);
    request->release();
}

void GameData::getGlobalStageData(int unused) {
    (void)unused;
    const int t = validType(curMap) ? curMap : 0;
    char rel[160];
    std::snprintf(rel, sizeof rel, "%s?process=%s&gubun=04&type=%d&stage=%d", kRankingPath, "select", t,
                  curStage[t] + 1);
    sendRankingRequest(rel, true);
}

void GameData::setGlobalStageData(int score) {
    const int t = validType(curMap) ? curMap : 0;
    pendingReports.add(t, curStage[t] + 1, score);
    sendReport(pendingReports.reports().back());
}

// Reports travel on a lane of their own, so a question waiting for a slow answer never holds one up.
void GameData::sendReport(const PendingReports::Report& report) {
    char rel[192];
    std::snprintf(rel, sizeof rel, "%s?process=%s&gubun=04&type=%d&stage=%d&score=%d", kRankingPath, "update",
                  report.type, report.stage, report.score);
    auto* request = new tv::HttpRequest();
    request->setUrl(rankingUrl + rel);
    request->setRequestType(tv::HttpRequest::Type::GET);
    request->setHeaders(
        {"Content-Type: text/html", "User-Agent: Mozilla/5.0 (compatible; MSIE 5.0;* Windows NT)\r\n"});
    request->setLane(kReportLane);
    const uint64_t id = report.id;
    request->setResponseCallback(
        [this, id](tv::HttpClient*, tv::HttpResponse* response) { onReportAnswer(id, response); });
    tv::HttpClient* client = tv::HttpClient::getInstance();
    client->setTimeoutForConnect(kRankingConnectTimeout);
    client->send(request);
    request->release();
}

// Answered for good: counted (2xx), or refused in a way no later try would change (a 4xx other
// than "too many" or a time-out). Anything else stays for the next start.
void GameData::onReportAnswer(uint64_t id, tv::HttpResponse* response) {
    if (!response) return;
    const long code = response->getResponseCode();
    if (response->isSucceed()) {
        pendingReports.acknowledge(id);
    } else if (code >= 400 && code < 500 && code != 408 && code != 429) {
        tv::log("ranking: the service refused a report (HTTP %ld); it is not sent again", code);
        pendingReports.acknowledge(id);
    } else {
        tv::log("ranking: a report was not acknowledged (%s); it is sent again at the next start",
                response->getErrorBuffer().c_str());
    }
}

std::string GameData::worldCountDigits(int count) {
    const int most = 999999;  // kWorldCountDigits nines
    static_assert(kWorldCountDigits == 6, "the largest count shown has as many nines as digits");
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", kWorldCountDigits, std::clamp(count, 0, most));
    return text;
}

void GameData::onHttpRequestStageSelectRank(tv::HttpClient* client, tv::HttpResponse* response) {
    (void)client;
    if (!response) return;
    tv::log("callback called[%d][%d]", response->isSucceed() ? 1 : 0,
            static_cast<int>(response->getResponseCode()));
    if (!response->isSucceed()) return;
    const std::vector<char>& data = response->getResponseData();
    const std::string body(data.begin(), data.end());
    const int value = leadingInt(body);
    tv::log("global score: %s  : %d", tv::logText(body).c_str(), value);
    // The screens show six digits; a count from outside never shows as negative or wider.
    worldBrokenCount = std::clamp(value, 0, kMaxShownCount);
}

// ---------------------------------------------------------------------------------------------
// Device services

void GameData::soundFX(int id) {
    if (!soundOn) return;
    if (id < 0 || id >= static_cast<int>(std::size(kSoundFiles))) return;
    tv::AudioEngine::getInstance()->playEffect(kSoundFiles[id], false, 1.0f, 0.0f, 1.0f);
}

void GameData::showAdmob() {
    if (isAdFlag) tv::AdPlugin::show("home");
}

void GameData::hideAdmob() {
    if (isAdFlag) tv::AdPlugin::hide("home");
}

void GameData::showFontAd() {
    if (isAdFlag) tv::AdPlugin::show("gameover");
}

void GameData::gotoComment() {
    tv::JavaMethodInfo info;
    if (!tv::JavaBridge::getStaticMethodInfo(info, kCommentClass, "gotoUrl", "()V")) return;
    info.call();
    tv::JavaBridge::releaseLocalRef(info.classID);
}
