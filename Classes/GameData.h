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
    void loadBreakInfo();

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
    void sendRankingRequest(const std::string& relativeUrl, bool wantAnswer);
    void sendReport(const PendingReports::Report& report);
    void onReportAnswer(uint64_t id, tv::HttpResponse* response);

    std::string rankingUrl;
    PendingReports pendingReports;
};
