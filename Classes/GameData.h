// The process-wide game data: stage catalogue, saved progress and settings, world records, device services.
#pragma once

#include <cstdint>
#include <string>

#include "PendingReports.h"
#include "puzzle/StageData.h"

namespace tv {
class HttpClient;
class HttpResponse;
}  // namespace tv

using puzzle::StageData;

// Ads are on for the whole run; switching this off silences every ad operation of GameData.
extern bool isAdFlag;

// Sprite-frame names of the four O-mark and X-mark pictures (defined beside the board, which
// draws them); entry oMark - 1 (xMark - 1) is the picture chosen in the settings.
extern const char* const oMarkImg2[4];
extern const char* const xMarkImg2[4];

class GameData {
public:
    static constexpr int kPageSize = 80;  // stages on one stage-select page: 10 rows of 8

    // Created on the first call, lives until the process ends.
    static GameData* sharedData();
    // Tests only: builds the object afresh in the same place (so pointers held elsewhere and
    // callbacks bound to it stay valid), reading the settings store and the stage files in force
    // now. Game code never calls it.
    static void resetForTests();

    // Stage catalogue.
    void loadStageData();
    StageData getStage(int index);
    StageData getStage();
    StageData getStageContinue();
    bool nextStage();
    bool getIsBreak(int type, int index);
    bool getIsBreakOpen(int type, int index);
    int getStageCount(int type);
    int getStageBlockSize(int type);
    int getCountBreakStage(int page);
    std::string getStageName(int type, int page);

    // Saved progress and settings.
    void loadData();
    void saveData();
    void saveData(int solved);
    void saveGameData();
    void loadGameData();
    void initSavedData();
    // Brings the unfinished board in memory (its resume flag, cells, stage and, when one is
    // stored, its time) back to the one in the settings file, for when a board is left without
    // being stored.
    void restoreStoredBoard();
    void saveBreakInfo();
    // The stage editor's save: the cleared flags, and with withBoard the board as saveGameData
    // stores it, in one flush.
    void saveEditedStage(bool withBoard);
    void loadBreakInfo();

    // --- Save moments: the one place progress changes. Each moment changes what it must in
    // memory and commits everything in one flush of the settings file, so a crash at any instant
    // leaves the state before the moment or the state after it, never half of each. Screens call
    // these and write no progress member themselves. The ones marked "no write" only prepare
    // memory for the moment that follows.

    // Stage list: the tab shown becomes the current type (no write).
    void showTab(int type);
    // Stage list: the page shown (no write).
    void showStagePage(int type, int page);
    // Stage list: a stage touched becomes the current one (no write).
    void pointAtStage(int type, int index);
    // Stage list: a stage opened for play; its saved board stays when it is the saved one (no write).
    void openStage(int type, int index, int page);
    // Stage list: an open stage touched, cleared at once.
    void clearOpenStage(int type, int index, int page);
    // Title: the saved board becomes current when there is one that exists; true then (no write).
    bool resumeFromTitle();
    // Play screen: a board built (the play count), a second played, hints left (no write).
    void boardBuilt();
    void tickBoardTime();
    void setHintsLeft(int hints);
    void tutorialShown();
    // Play screen popups. `keepBoard`: the board holds a filled cell and is stored to resume.
    void leaveBoard(bool keepBoard);
    void restartBoard();
    void resumeBoard();
    // The next stage: prepare before the new board is built, commit once it is (one flush).
    void prepareNextStage();
    void commitNextStage();
    void leaveToTitle();
    void leaveToStageList();
    // Settings popup: the sound switched, or the popup left with resume.
    void settingsChanged();
    // A board solved (its finishing effects start now): the clear, the next current stage and the
    // dropped board in one flush.
    void solveBoard();
    // Called often while a board is played: stores it when its cells changed since it was last
    // stored, so a kill in play loses only the latest moves.
    void keepBoardInPlay();
    // The app goes to the background: the board in play is stored to resume, memory stays as it is.
    void enterBackground();
    // The app ends: the board is kept for resuming whatever state the app ends in.
    void shutdown();

    // The last save moment could not write the settings file (it is tried again at the next one).
    bool saveFailing() const { return saveFailed; }

    // What a success popup shows of the stage just solved, as it stood before the solve was
    // recorded (its time, whether it ended a page, the page's count).
    struct SolvedStage {
        bool valid = false;
        int type = 0, stage = 0, time = 0, lastPage = 0, pageCount = 0;
    };
    SolvedStage lastSolved;

    // World records.
    void getGlobalStageData(int unused);
    void setGlobalStageData(int score);
    void onHttpRequestStageSelectRank(tv::HttpClient* client, tv::HttpResponse* response);
    // A world count as the screens write it: always kWorldCountDigits digits, so the play
    // screen's pill and the success popup show the same number the same width. A count the
    // digits cannot hold shows as the largest they can; a negative one as 0.
    static constexpr int kWorldCountDigits = 6;
    static std::string worldCountDigits(int count);

    // Device services.
    void soundFX(int id);
    void showAdmob();
    void hideAdmob();
    void showFontAd();
    void gotoComment();

    // The base address of the ranking service every request starts with (ends with '/').
    const std::string& getRankingUrl() const { return rankingUrl; }
    // The solve reports the ranking service has not acknowledged yet.
    const PendingReports& getPendingReports() const { return pendingReports; }

    int curMap = 0;
    int savedType = 0;
    int savedStage = 0;
    int stageCount[puzzle::kStageTypes] = {};
    int curStage[puzzle::kStageTypes] = {};
    uint8_t cleared[puzzle::kStageTypes][puzzle::kMaxStages] = {};
    uint8_t openFlag[puzzle::kStageTypes][puzzle::kMaxStages] = {};
    int savedBoard[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    int hintCount = 0;
    int playCount = 0;
    int popupCount = 0;  // paces the full-screen ads of the popups; not saved
    bool soundOn = false;
    int leftRight = 1;
    int oMark = 1;
    int xMark = 3;
    // The catalogue by [type][index], room for every type's largest file. Zeroed by the system
    // as it is first touched, so the pages of stages no file holds are never touched at all
    // (19 MB for a catalogue of a few hundred stages).
    StageData (*stages)[puzzle::kMaxStages] = nullptr;
    bool first10 = true;
    bool firstPlay = false;
    bool saveFlag = false;
    int lastTab = 0;
    int lastPage = 0;
    bool isBlack = true;
    bool autoFill = false;
    std::string playHighStage;
    int worldBrokenCount = 0;
    int lastTime = 0;
    // Boards drawn and not yet destroyed. Only while one is on screen do curMap and curStage
    // name the saved board's stage; a tab switched on the stage list or a stage loaded in the
    // editor moves them without moving the board.
    int boardsOnScreen = 0;

private:
    GameData();
    ~GameData();
    GameData(const GameData&) = delete;
    GameData& operator=(const GameData&) = delete;

    // The settings-store integer `key`, or `fallback` (logged) when the stored value is outside lo..hi.
    int readRanged(const char* key, int fallback, int lo, int hi);
    // The saved-board slot as stored (flag, stage, time), range-checked; false when it names no stage.
    void readSavedSlot();

    // How a commit treats the saved-board slot when no board with a filled cell is being played.
    enum class SlotRule {
        Memory,      // as the members say (saveFlag and the board mirror)
        KeepStored,  // a board on screen without a filled cell leaves the stored slot as it is
    };
    // Writes every key from memory, then flushes once; the failure banner on a failed write.
    // `offTheFrame`: the file is written by the store's writer thread (the board in play).
    bool commit(const char* moment, SlotRule rule = SlotRule::Memory, bool offTheFrame = false);
    void putSettings();
    void putBreakInfo();
    void putBoardSlot(SlotRule rule);
    void putBoard(int type, int stage);
    // The mirror's board under the stage in play when a board is on screen or the mirror is
    // empty, otherwise under the stage it was stored for; unflushed.
    void putCurrentBoard();
    // Clears, moves on and walks the open stages after a finished stage (memory only).
    void advanceAfterFinished(bool solved);
    bool mirrorHasFill() const;
    // The settings store holds a board to resume, and it is the one of `stage` of `type`.
    bool storedSlotIs(int type, int stage) const;
    void noteSaveResult(bool ok, const char* moment);
    void sendRankingRequest(const std::string& relativeUrl, bool wantAnswer);
    void sendReport(const PendingReports::Report& report);
    void onReportAnswer(uint64_t id, tv::HttpResponse* response);

    std::string rankingUrl;
    PendingReports pendingReports;
    bool saveFailed = false;
    bool clearedChanged = true;
    // The board mirror as last committed, so an unchanged board in play is not written again.
    int committedBoard[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    int committedBoardType = -1, committedBoardStage = -1;
};
