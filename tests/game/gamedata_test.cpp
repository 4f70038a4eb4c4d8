// GameData: stage files through the catalogue, catalogue queries, saved progress in the settings
// store, the world-records client on loopback, and the sound / ad / comment-link gates.
#include <cctype>
#include <climits>
#include <cstring>
#include <set>
#include <thread>

#include "GameTestSupport.h"
#include "SaveBanner.h"
#include "engine/base/Json.h"

using gametest::GameEnv;
using gametest::readFile;
using gametest::stageFileText;

namespace {

// Writes one character per cell up to the stage's width, so a whole row compares as a string:
// cells 0, 1, 1, 1, 0 give "01110". This holds for values 0 to 9, as a cell of 4 becomes the
// character 4.
std::string rowText(const StageData& s, int row) {
    std::string out;
    for (int c = 0; c < s.width; ++c) out += static_cast<char>('0' + s.grid[row][c]);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Stage files: every case of the format and every limit, one small fixture each.

struct StageCase {
    const char* fixture;
    int type;                       // which stage file it is put in as
    int count;                      // the type's stage count after the load
    std::vector<std::string> logs;  // each must appear in some log line ("map_5.dat:10: ...")
    // Runs last, after the counts and logs were checked. It may be null, for a fixture where the
    // count and the log lines are all there is to test.
    std::function<void(GameData&)> check;
};

// GoogleTest prints a failing parameter through this operator. It finds it by the argument's
// namespace, so it has to stand beside StageCase; without it the report would show the raw bytes
// of the struct.
std::ostream& operator<<(std::ostream& os, const StageCase& c) {
    return os << c.fixture;
}

// Uses EXPECT rather than ASSERT, so one wrong field does not hide the others. Mind the order of
// the two values: valueB comes before valueA, so 800, 1 means valueB 800 and valueA 1.
void expectHeader(const StageData& s, int id, int w, int h, int valueB, int valueA, const char* name) {
    EXPECT_EQ(s.id, id);
    EXPECT_EQ(s.width, w);
    EXPECT_EQ(s.height, h);
    EXPECT_EQ(s.valueB, valueB);
    EXPECT_EQ(s.valueA, valueA);
    EXPECT_STREQ(s.name, name);
}

const StageCase kStageCases[] = {
    {"example.dat",
     0,
     1,
     {},
     [](GameData& g) {
         // getStage() with an index reads from the type in curMap, which is 0 after a start with
         // no settings, so this is the first 5 x 5 stage.
         const StageData s = g.getStage(0);
         expectHeader(s, 0, 5, 5, 800, 1, "name");
         EXPECT_EQ(g.openFlag[0][0], 0);
         const char* rows[] = {"01110", "11011", "10001", "11011", "01110"};
         for (int r = 0; r < 5; ++r) EXPECT_EQ(rowText(s, r), rows[r]) << "row " << r;
     }},
    {"trailing_newline.dat", 0, 1, {}, [](GameData& g) { EXPECT_EQ(rowText(g.getStage(0), 4), "01110"); }},
    {"count_zero.dat",
     0,
     0,
     {},
     [](GameData& g) {
         EXPECT_EQ(g.getStageName(0, 0), "Coming soon");
         // Goes one page past both ends: 1500 stages at 80 a page make pages 0 to 18, so -1 and 19
         // do not exist and must answer 0 like the empty ones.
         for (int page = -1; page < 20; ++page) EXPECT_EQ(g.getCountBreakStage(page), 0) << "page " << page;
     }},
    {"header_cat.dat",
     1,
     8,
     {},
     [](GameData& g) {
         // The record was put in as type 1, and getStage(7) looks in the type of curMap. Left at 0
         // it would read the empty 5 x 5 type.
         g.curMap = 1;
         const StageData s = g.getStage(7);
         expectHeader(s, 7, 10, 10, 420, 2, "Cat");
         EXPECT_EQ(g.openFlag[1][7], 1);
         // No stage is cleared here, so the answer comes from the open flag in the file alone.
         EXPECT_TRUE(g.getIsBreakOpen(1, 7));
         EXPECT_EQ(rowText(s, 0), "1001001001");
         EXPECT_EQ(rowText(s, 9), "1001001001");
     }},
    {"open_flag_two.dat",
     0,
     2,
     {},
     [](GameData& g) {
         EXPECT_EQ(g.openFlag[0][0], 1);
         EXPECT_EQ(g.openFlag[0][1], 0);
     }},
    {"wide_grid_line.dat",
     0,
     1,
     {},
     [](GameData& g) {
         const StageData s = g.getStage(0);
         EXPECT_EQ(rowText(s, 0), "10101");
         EXPECT_EQ(rowText(s, 1), "01010");
         EXPECT_EQ(rowText(s, 4), "10001");
         // Index 5 is the first column outside a stage 5 wide. A loader that copied the whole line
         // would leave a cell set there that the width hides.
         EXPECT_EQ(s.grid[0][5], 0) << "characters past the width are ignored";
     }},
    {"givens.dat",
     0,
     1,
     {},
     [](GameData& g) {
         // Cells are not limited to 0 and 1: digits up to 5 come through with their value and must
         // not be reduced to filled or empty.
         EXPECT_EQ(rowText(g.getStage(0), 0), "41005");
         EXPECT_EQ(rowText(g.getStage(0), 3), "55555");
     }},
    // Limits: each is logged with the file and line, and what could be read is kept.
    {"count_above_capacity.dat",
     0,
     2,
     {"map_5.dat:1: ", "map_5.dat:15: "},
     [](GameData& g) { EXPECT_STREQ(g.getStage(1).name, "b"); }},
    {"count_above_records.dat",
     0,
     3,
     {"map_5.dat:22: "},
     [](GameData& g) { EXPECT_STREQ(g.getStage(2).name, "r2"); }},
    {"missing_field.dat",
     0,
     1,
     {"map_5.dat:10: "},
     [](GameData& g) { EXPECT_STREQ(g.getStage(0).name, "ok"); }},
    {"empty_field.dat",
     0,
     1,
     {"map_5.dat:10: "},
     [](GameData& g) { EXPECT_STREQ(g.getStage(0).name, "ok"); }},
    {"empty_name.dat", 0, 0, {"map_5.dat:3: "}, nullptr},
    {"long_name.dat",
     0,
     1,
     {"map_5.dat:3: "},
     [](GameData& g) {
         // 31 characters are kept: the 26 capitals and five small letters. EXPECT_STREQ reads up
         // to the terminator, so it also fails if the cut name ran on into the field behind it.
         EXPECT_STREQ(g.getStage(0).name, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
         EXPECT_EQ(g.getStageName(0, -1), "*****");
     }},
    {"long_header.dat",
     0,
     1,
     {"map_5.dat:3: "},
     [](GameData& g) { expectHeader(g.getStage(0), 0, 5, 5, 800, 1, "LongHeader"); }},
    {"short_grid_line.dat",
     0,
     1,
     {"map_5.dat:12: "},
     [](GameData& g) { EXPECT_STREQ(g.getStage(0).name, "ok"); }},
    {"size_too_small.dat", 0, 1, {"map_5.dat:10: "}, nullptr},
    {"size_too_large.dat", 0, 0, {"map_5.dat:3: "}, nullptr},
    {"not_square.dat", 0, 0, {"map_5.dat:3: "}, nullptr},
    {"id_mismatch.dat",
     0,
     2,
     {"map_5.dat:3: ", "map_5.dat:10: "},
     [](GameData& g) {
         // The board fetches its record by id: the index is the only id that works.
         expectHeader(g.getStage(0), 0, 5, 5, 800, 1, "five");
         expectHeader(g.getStage(1), 1, 5, 5, 800, 1, "nine");
     }},
    {"file_short.dat",
     0,
     1,
     {"map_5.dat:12: "},
     [](GameData& g) { EXPECT_STREQ(g.getStage(0).name, "whole"); }},
    {"bad_cells.dat",
     0,
     1,
     {"map_5.dat:4: ", "map_5.dat:8: "},
     [](GameData& g) {
         EXPECT_EQ(rowText(g.getStage(0), 0), "01000");
         EXPECT_EQ(rowText(g.getStage(0), 4), "40500");
     }},
    {"crlf.dat",
     0,
     1,
     {"map_5.dat:1: "},
     [](GameData& g) {
         EXPECT_STREQ(g.getStage(0).name, "dos");
         EXPECT_EQ(rowText(g.getStage(0), 2), "10001");
     }},
    {"no_count.dat", 0, 0, {"map_5.dat:1: "}, nullptr},
    // A 10 x 10 record in the 5 x 5 file is not played on the 5 x 5 tab: the stages around it are.
    {"other_size.dat",
     0,
     2,
     {"map_5.dat:10: record 1 is 10x10 in a file of 5x5 stages; skipped"},
     [](GameData& g) {
         // Skipping leaves no gap: the record after the 10 x 10 one moves into index 1, takes that
         // index as its id and brings its open flag along. That is why the count is 2 and not 3.
         expectHeader(g.getStage(1), 1, 5, 5, 800, 1, "cross");
         EXPECT_EQ(g.openFlag[0][1], 1);
     }},
    // What the file says reaches the log escaped, never as terminal control bytes.
    {"escape_count.dat",
     0,
     0,
     {"map_5.dat:1: count line \"\\x1b[31mred\\x07 0 stages\" holds no number"},
     nullptr},
};

// GoogleTest builds a new fixture for every parameter, so a case starts with its own GameEnv and
// does not depend on the order of the table.
class StageFiles : public GameEnv, public ::testing::WithParamInterface<StageCase> {};

// The stage file has to be in place before fresh(), which does the loading. After that the test
// goes from the counts to the log, then to the records that must be untouched, and last to the
// case's own check.
TEST_P(StageFiles, LoadThroughTheCatalogue) {
    const StageCase& c = GetParam();
    putFixtureStageFile(c.type, c.fixture);
    GameData* g = fresh();
    EXPECT_EQ(g->stageCount[c.type], c.count);
    for (int t = 0; t < puzzle::kStageTypes; ++t)
        if (t != c.type) {
            // The file names differ by type, so a load that read the one file present into several
            // types would show up here.
            EXPECT_EQ(g->stageCount[t], 0) << "type " << t << " has no file";
        }
    for (const auto& part : c.logs)
        EXPECT_TRUE(logs.contains(part)) << "no log line with \"" << part << "\"\n" << logs.all();
    if (c.logs.empty()) {
        // A case that lists no messages must load silently. Every complaint about a stage file
        // carries the file name and a line number, so the text ".dat:" catches an unexpected one
        // whatever its wording.
        EXPECT_FALSE(logs.contains(".dat:")) << logs.all();
    }
    // Nothing past the loaded records was written.
    for (int i = c.count; i < puzzle::kMaxStages; i += 97) {
        // Looks at samples rather than the whole table: with a count of 1 the indices are 1, 98,
        // 195 and so on up to 1456. An untouched record is known by its width of 0, which no
        // loaded stage has.
        EXPECT_EQ(g->stages[c.type][i].width, 0) << "record " << i;
        EXPECT_EQ(g->openFlag[c.type][i], 0) << "record " << i;
    }
    // An empty std::function throws when it is called, so the cases with nullptr have to be passed
    // over.
    if (c.check) c.check(*g);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StageFiles, ::testing::ValuesIn(kStageCases),
                         [](const ::testing::TestParamInfo<StageCase>& info) {
                             // Names the test after its fixture, so that a failure can be run
                             // again by name: "count_zero.dat" becomes "count_zero". GoogleTest
                             // needs the names to be unique, so two cases may not share a fixture.
                             std::string n = info.param.fixture;
                             n = n.substr(0, n.find('.'));
                             // A test name may hold just letters, digits and underscores. The cast
                             // keeps isalnum() defined for a char with a negative value.
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(GameEnv, EachTypeReadsItsOwnFile) {
    // The counts differ from type to type, so two files read into each other's place cannot go
    // unnoticed. The 0 in the middle also shows that an empty type does not stop the ones after
    // it.
    const int counts[puzzle::kStageTypes] = {3, 2, 0, 4, 1};
    for (int t = 0; t < puzzle::kStageTypes; ++t) putStageFile(t, stageFileText(counts[t], (t + 1) * 5));
    GameData* g = fresh();
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        EXPECT_EQ(g->stageCount[t], counts[t]) << "type " << t;
        // A type with no stages has no last record, and counts[t] - 1 would be index -1.
        if (counts[t] > 0) {
            EXPECT_EQ(g->stages[t][counts[t] - 1].width, (t + 1) * 5) << "type " << t;
        }
    }
}

TEST_F(GameEnv, FullFilesFillTheTablesExactly) {
    for (int t = 0; t < puzzle::kStageTypes; ++t)
        putStageFile(t, stageFileText(puzzle::kMaxStages, (t + 1) * 5,
                                      [](int i) { return i % 7 == 3; }));  // 1494 is the last open one
    GameData* g = fresh();
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        // 1500 is the capacity itself, so nothing may be cut or logged. The open flags follow i %
        // 7 == 3: 1494 is 7 * 213 + 3 and is open, 1495 leaves 4 and is not, and the next open one
        // would be 1501, outside the table.
        EXPECT_EQ(g->stageCount[t], puzzle::kMaxStages);
        EXPECT_STREQ(g->stages[t][1499].name, "S1499");
        EXPECT_EQ(g->openFlag[t][1494], 1);
        EXPECT_EQ(g->openFlag[t][1495], 0);
    }
    EXPECT_FALSE(logs.contains(".dat:")) << logs.all();
}

// A reload overwrites counts, the records read and their open flags, and keeps the rest.
TEST_F(GameEnv, ReloadKeepsProgressAndWhatItDoesNotRead) {
    putStageFile(0, stageFileText(3, 5, [](int i) { return i == 2; }));
    GameData* g = fresh();
    // Set in memory and never saved. The reloads below therefore have to run on this same object:
    // a new one from fresh() would not know these values, and the test would say nothing about
    // loadStageData().
    g->cleared[0][1] = 1;
    g->curStage[0] = 2;

    std::vector<StageData> one = {gametest::makeStage(0, 5, "fresh")};
    putStageFile(0, puzzle::writeStageFile(one.data(), nullptr, 1));
    // The new file holds one record where the old one held three. Index 0 is overwritten and the
    // count drops to 1, while records 1 and 2 and their flags are left in the table behind the
    // count.
    g->loadStageData();
    EXPECT_EQ(g->stageCount[0], 1);
    EXPECT_STREQ(g->stages[0][0].name, "fresh");
    EXPECT_STREQ(g->stages[0][2].name, "S2") << "records past the new count stay as they were";
    EXPECT_EQ(g->openFlag[0][2], 1);
    EXPECT_EQ(g->cleared[0][1], 1);
    EXPECT_EQ(g->curStage[0], 2);

    // A missing file and an empty one leave the type with what it had.
    std::filesystem::remove(resources.file("data/map_5.dat"));
    g->loadStageData();
    EXPECT_EQ(g->stageCount[0], 1);
    // An empty file is not the same as a count of 0: count_zero.dat sets the count to 0, whereas
    // here there is no count line at all and the type keeps its stage.
    putStageFile(0, "");
    g->loadStageData();
    EXPECT_EQ(g->stageCount[0], 1);
    EXPECT_STREQ(g->stages[0][0].name, "fresh");
}

// ---------------------------------------------------------------------------------------------
// Catalogue queries

class Catalogue : public GameEnv {
protected:
    // The base class has to set up first, as the files go into the directories it prepares. The
    // sizes are picked for the page limits: 300 stages end inside page 3, 100 inside page 1, and
    // 1500 fill the table. Types 3 and 4 get no file, and the title tests need them empty.
    void SetUp() override {
        GameEnv::SetUp();
        putStageFile(0, stageFileText(300, 5));
        putStageFile(1, stageFileText(100, 10));
        putStageFile(2, stageFileText(puzzle::kMaxStages, 15));
        g = fresh();
    }
    // Both ends are included, so clearRange(0, 0, 79) clears exactly the 80 stages of page 0. It
    // changes memory and saves nothing.
    void clearRange(int type, int from, int to) {
        for (int i = from; i <= to; ++i) g->cleared[type][i] = 1;
    }
    GameData* g = nullptr;
};

TEST_F(Catalogue, ContinueSkipsClearedStagesWithinTheLastShownPage) {
    struct Case {
        const char* what;
        int curMap, lastTab, lastPage, from, clearFrom, clearTo, expect;
    };
    // The page stops the walk only when curMap equals lastTab. With stages 0 to 79 cleared it ends
    // on 79, the end of page 0, though 79 is cleared itself; with lastTab 1 it goes on to 80. On
    // page 1 the stop is 159. Type 1 has 100 stages, so a walk that runs out of them ends on 99,
    // and a start at 100 is brought back to 99.
    const Case cases[] = {
        {"uncleared start stays", 0, 0, 0, 5, 0, 4, 5},
        {"skips to the first uncleared", 0, 3, 0, 0, 0, 4, 5},
        {"page end on the last tab", 0, 0, 0, 0, 0, 79, 79},
        {"page end of page 1", 0, 0, 1, 150, 80, 170, 159},
        {"off the last tab the page does not stop it", 0, 1, 0, 0, 0, 79, 80},
        {"end of a type off the last tab stops on its last stage", 1, 0, 0, 95, 95, 99, 99},
        {"end of a type on the last tab as well", 1, 1, 1, 95, 95, 99, 99},
        {"a start past the last stage comes back to it", 1, 0, 0, 100, 0, 0, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for every case, because the cleared flags set by the case before would
        // lengthen the walk. Nothing is saved in this test, so they do not come back from the
        // store.
        g = fresh();
        g->curMap = c.curMap;
        g->lastTab = c.lastTab;
        g->lastPage = c.lastPage;
        g->curStage[c.curMap] = c.from;
        clearRange(c.curMap, c.clearFrom, c.clearTo);
        // The call does two things: it moves curStage to the stage it settles on and returns that
        // stage. Both are compared, and the width shows that the stage was taken from the right
        // type.
        const StageData s = g->getStageContinue();
        EXPECT_EQ(g->curStage[c.curMap], c.expect);
        EXPECT_EQ(s.id, c.expect);
        EXPECT_EQ(s.width, (c.curMap + 1) * 5);
    }
}

TEST_F(Catalogue, NextStageAndStageLookups) {
    g->curMap = 1;
    g->curStage[1] = 99;
    // With 100 stages, 99 is the last one that can be played and 100 is where solving it leaves
    // curStage. The answer turns to false exactly there.
    EXPECT_TRUE(g->nextStage());
    g->curStage[1] = 100;
    EXPECT_FALSE(g->nextStage());

    g->curStage[1] = 42;
    EXPECT_STREQ(g->getStage().name, "S42");
    EXPECT_EQ(g->getStage().width, 10);
    g->curMap = 9;  // a type out of range reads type 0
    EXPECT_EQ(g->getStage(3).width, 5);
    g->curMap = 0;
    // An index outside the table gives back an empty stage, known by its width of 0, and a log
    // line instead of a read past the array. The capacity is the first such index, and -1 below
    // covers the other end.
    const StageData outside = g->getStage(puzzle::kMaxStages);
    EXPECT_EQ(outside.width, 0);
    EXPECT_TRUE(logs.contains("stage 1500 of type 0 is outside the catalogue"));
    EXPECT_EQ(g->getStage(-1).width, 0);

    // This is not the number of stages loaded: type 0 holds 300 here and type 4 none, and both
    // answer 10.
    EXPECT_EQ(g->getStageCount(0), 10);
    EXPECT_EQ(g->getStageCount(4), 10);
    EXPECT_EQ(g->getStageBlockSize(2), 69);
}

TEST_F(Catalogue, BreakAndOpenFlags) {
    g->cleared[0][0] = 1;
    g->cleared[0][3] = 1;
    g->openFlag[0][5] = 1;
    // Index -1 is what a caller gets by looking at the stage before the first. This and the other
    // queries outside the table must answer false without reading a flag.
    EXPECT_FALSE(g->getIsBreakOpen(0, -1));
    EXPECT_TRUE(g->getIsBreakOpen(0, 0));
    EXPECT_TRUE(g->getIsBreakOpen(0, 5)) << "an open stage counts without being cleared";
    // getIsBreak() looks at the cleared flag alone, while getIsBreakOpen() takes either flag.
    // Stage 5 is open but not cleared, which is where the two differ.
    EXPECT_FALSE(g->getIsBreak(0, 5));
    EXPECT_TRUE(g->getIsBreak(0, 3));
    EXPECT_FALSE(g->getIsBreakOpen(0, 1));
    EXPECT_FALSE(g->getIsBreakOpen(0, puzzle::kMaxStages));
    EXPECT_FALSE(g->getIsBreakOpen(5, 0));
    EXPECT_FALSE(g->getIsBreak(-1, 0));
}

TEST_F(Catalogue, CountOfBrokenStagesPerPage) {
    g->curMap = 0;
    clearRange(0, 0, 2);
    g->openFlag[0][2] = 1;  // cleared and open counts once
    g->openFlag[0][40] = 1;
    g->openFlag[0][79] = 1;
    g->cleared[0][80] = 1;
    // Counts 0, 1, 2, 40 and 79. Stage 2 has both flags and adds one, not two; stage 80 is the
    // first of page 1 and belongs to the next line. The type counted is the one in curMap.
    EXPECT_EQ(g->getCountBreakStage(0), 5);
    EXPECT_EQ(g->getCountBreakStage(1), 1);
    EXPECT_EQ(g->getCountBreakStage(-1), 0);
    EXPECT_EQ(g->getCountBreakStage(2), 0);
    g->curMap = 2;
    // Page 18 starts at 18 * 80 = 1440 and would end at 1519. The table stops at 1499, which
    // leaves 60 stages.
    clearRange(2, 1440, 1499);
    EXPECT_EQ(g->getCountBreakStage(18), 60) << "the last page is cut at the end of the table";
    EXPECT_EQ(g->getCountBreakStage(19), 0);
    // INT_MAX times 80 does not fit in an int. The value covers a page whose first index could
    // wrap round to one that looks valid.
    EXPECT_EQ(g->getCountBreakStage(INT_MAX), 0);
}

TEST_F(Catalogue, PageNames) {
    // A type without stages gives this text whatever the page, even for page -1, so the check for
    // stages comes before the check of the page. Type 7, which does not exist, is treated the same
    // way.
    EXPECT_EQ(g->getStageName(3, 0), "Coming soon");
    EXPECT_EQ(g->getStageName(3, -1), "Coming soon");
    EXPECT_EQ(g->getStageName(0, -1), "*****");
    // The title is the name of the stage at page * 80 + 79: page 0 takes S79, page 2 takes S239
    // and page 17 takes S1439. A page whose last index has no stage shows the stars instead.
    EXPECT_EQ(g->getStageName(0, 0), "S79");
    EXPECT_EQ(g->getStageName(0, 2), "S239") << "carried by the page's last stage";
    EXPECT_EQ(g->getStageName(2, 17), "S1439");
    // Page 18 ends at 1519, past the table: it has no title.
    EXPECT_EQ(g->getStageName(2, 18), "*****");
    EXPECT_EQ(g->getStageName(2, INT_MAX), "*****");
    EXPECT_EQ(g->getStageName(7, 0), "Coming soon");
}

// ---------------------------------------------------------------------------------------------
// Saved progress and settings

tv::SettingsStore* settings() {
    // Looked up at each use, so that no test holds on to a pointer across relaunchStore().
    return tv::SettingsStore::getInstance();
}

// Every zero brings its comma in front, so the result is meant to follow a value: "0,0,2" +
// zeros(622) makes a board text of 3 + 622 = 625 values.
std::string zeros(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += ",0";
    return s;
}

TEST_F(GameEnv, FirstLaunchTakesEveryDefault) {
    GameData* g = fresh();
    EXPECT_EQ(g->curMap, 0);
    EXPECT_EQ(g->savedType, 0);
    EXPECT_EQ(g->savedStage, 0);
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        EXPECT_EQ(g->curStage[t], 0);
        EXPECT_EQ(g->stageCount[t], 0);
    }
    // Nothing may be marked in the 5 * 1500 places of either table. The two flags are joined with
    // a bitwise or, so a single comparison with 0 covers both, and ASSERT stops at the first bad
    // place instead of printing thousands of failures.
    for (int t = 0; t < puzzle::kStageTypes; ++t)
        for (int i = 0; i < puzzle::kMaxStages; ++i) ASSERT_EQ(g->cleared[t][i] | g->openFlag[t][i], 0);
    for (auto& row : g->savedBoard)
        for (int v : row) ASSERT_EQ(v, 0);
    EXPECT_EQ(g->hintCount, 0);
    EXPECT_EQ(g->playCount, 0);
    EXPECT_EQ(g->popupCount, 0);
    EXPECT_FALSE(g->soundOn);
    EXPECT_EQ(g->leftRight, 1);
    EXPECT_EQ(g->oMark, 1);
    EXPECT_EQ(g->xMark, 3);
    EXPECT_TRUE(g->first10);
    EXPECT_FALSE(g->firstPlay);
    EXPECT_FALSE(g->saveFlag);
    EXPECT_EQ(g->lastTab, 0);
    EXPECT_EQ(g->lastPage, 0);
    EXPECT_TRUE(g->isBlack);
    EXPECT_FALSE(g->autoFill);
    EXPECT_EQ(g->playHighStage, "No Play");
    EXPECT_EQ(g->worldBrokenCount, 0);
    EXPECT_EQ(g->lastTime, 0);
    EXPECT_FALSE(std::filesystem::exists(data.file("settings.json"))) << "loading writes nothing";
}

// Every key with its type, as saveData leaves it in the file.
TEST_F(GameEnv, SaveDataWritesEveryKeyToTheFile) {
    putStageFile(1, stageFileText(30, 10));
    GameData* g = fresh();
    g->curMap = 1;
    // Different for every type, so that a value stored under another type's key is noticed.
    const int stagesIn[5] = {4, 23, 6, 7, 8};
    for (int t = 0; t < 5; ++t) g->curStage[t] = stagesIn[t];
    g->hintCount = 2;
    g->lastTab = 1;
    g->lastPage = 3;
    g->first10 = false;
    g->playCount = 12;
    g->soundOn = true;
    g->leftRight = 2;
    g->oMark = 4;
    g->xMark = 2;
    g->firstPlay = true;
    g->isBlack = false;
    g->lastTime = 321;
    g->saveData();
    // saveData() builds this line itself from curMap and curStage: type 1 gives 10X10 and index 23
    // is written with four digits. It is the index as it stands, without adding one.
    EXPECT_EQ(g->playHighStage, "10X10 / 0023");

    tv::Json file;
    ASSERT_TRUE(tv::Json::parse(readFile(data.file("settings.json")), file));
    auto integer = [&](const char* key) {
        const tv::Json* v = file.find(key);
        // If the key is missing or holds no integer, INT_MIN is returned, so the comparison at the
        // caller fails as well as the check in here.
        int out = INT_MIN;
        EXPECT_TRUE(v && v->getInt(out)) << key;
        return out;
    };
    auto boolean = [&](const char* key) {
        const tv::Json* v = file.find(key);
        // Tests the JSON type too. A setting written as the number 1 would read as true elsewhere,
        // but it would not be the format this file promises.
        EXPECT_TRUE(v && v->isBool()) << key;
        return v && v->asBool();
    };
    EXPECT_EQ(integer("CUR_STAGE_5"), 4);
    EXPECT_EQ(integer("CUR_STAGE_10"), 23);
    EXPECT_EQ(integer("CUR_STAGE_15"), 6);
    EXPECT_EQ(integer("CUR_STAGE_20"), 7);
    EXPECT_EQ(integer("CUR_STAGE_25"), 8);
    EXPECT_EQ(integer("CUR_MAP"), 1);
    // Written besides the five keys by size: it repeats curStage of the current type, here
    // curStage[1].
    EXPECT_EQ(integer("CUR_STAGE"), 23);
    EXPECT_EQ(integer("HINT_CNT"), 2);
    EXPECT_EQ(integer("LAST_TAB"), 1);
    EXPECT_EQ(integer("LAST_PAGE"), 3);
    EXPECT_FALSE(boolean("FIRST_10"));
    EXPECT_EQ(integer("PLAY_CNT"), 12);
    EXPECT_TRUE(boolean("SOUND_FX"));
    EXPECT_EQ(integer("LEFT_RIGHT"), 2);
    EXPECT_EQ(integer("OMARK"), 4);
    EXPECT_EQ(integer("XMARK"), 2);
    EXPECT_TRUE(boolean("FIRST_PLAY"));
    EXPECT_FALSE(boolean("ISBLACK"));
    EXPECT_FALSE(boolean("SAVE_FLAG"));
    EXPECT_EQ(integer("LAST_TIME"), 321);
    ASSERT_NE(file.find("PLAY_HIGH_STAGE"), nullptr);
    EXPECT_EQ(file.find("PLAY_HIGH_STAGE")->asString(), "10X10 / 0023");
    EXPECT_EQ(file.find("SAVED_DATA"), nullptr) << "no board is written while saveFlag is false";

    // And the next launch reads them all back (LAST_TIME only with a board to resume).
    relaunchStore();
    // The store has to be opened again before this. Otherwise the values could come from its
    // memory, and a key that never reached the file would go unseen.
    GameData* again = fresh();
    for (int t = 0; t < 5; ++t) EXPECT_EQ(again->curStage[t], stagesIn[t]);
    EXPECT_EQ(again->curMap, 1);
    EXPECT_EQ(again->hintCount, 2);
    EXPECT_EQ(again->lastPage, 3);
    EXPECT_FALSE(again->first10);
    EXPECT_TRUE(again->soundOn);
    EXPECT_EQ(again->leftRight, 2);
    EXPECT_EQ(again->oMark, 4);
    EXPECT_EQ(again->xMark, 2);
    EXPECT_TRUE(again->firstPlay);
    EXPECT_FALSE(again->isBlack);
    EXPECT_EQ(again->playHighStage, "10X10 / 0023");
    EXPECT_EQ(again->lastTime, 0);
}

TEST_F(GameEnv, SavedBoardRoundTripsWithAll625Values) {
    putStageFile(0, stageFileText(10, 5));
    GameData* g = fresh();
    g->curMap = 0;
    g->curStage[0] = 6;
    g->savedBoard[0][2] = 2;
    g->savedBoard[4][4] = 1;
    g->savedBoard[3][0] = 2;
    g->saveFlag = true;
    g->lastTime = 77;
    // This decides whether saveData() may note curMap and curStage as the place of the saved
    // board. With 0 it would leave SAVED_TYPE and SAVED_STAGE alone, as the test after this one
    // shows.
    g->boardsOnScreen = 1;  // the board of stage 6 is being played
    g->saveData();

    const std::string text = settings()->getStringForKey("SAVED_DATA");
    // 25 * 25 = 625 values need 624 commas between them, and none at the end. The values go row by
    // row, so the cell in row 0, column 2 is the third in the text.
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 624);
    EXPECT_NE(text.back(), ',');
    EXPECT_EQ(text.substr(0, 6), "0,0,2,");
    // The default of -1 matters here: the type is 0, and with a default of 0 a key that was never
    // written would pass.
    EXPECT_EQ(settings()->getIntegerForKey("SAVED_TYPE", -1), 0);
    EXPECT_EQ(settings()->getIntegerForKey("SAVED_STAGE", -1), 6);

    relaunchStore();
    g = fresh();
    EXPECT_TRUE(g->saveFlag);
    EXPECT_EQ(g->lastTime, 77);
    EXPECT_EQ(g->savedType, 0);
    EXPECT_EQ(g->savedStage, 6);
    int nonZero = 0;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 25; ++c) nonZero += g->savedBoard[r][c] != 0;
    EXPECT_EQ(nonZero, 3) << "the 622 cells outside the three stay 0";
    EXPECT_EQ(g->savedBoard[0][2], 2);
    EXPECT_EQ(g->savedBoard[4][4], 1);
    EXPECT_EQ(g->savedBoard[3][0], 2);
}

// Found by the robustness runs: a board left on 5x5 stage 1, then a look at the 10x10 tab and a
// shutdown, came back on 10x10 stage 1. Without a board on screen the saved board keeps its stage.
TEST_F(GameEnv, SavedBoardKeepsItsStageWhenNoBoardIsOnScreen) {
    putStageFile(0, stageFileText(10, 5));
    putStageFile(1, stageFileText(10, 10));
    GameData* g = fresh();
    g->curMap = 0;
    g->curStage[0] = 1;
    g->savedBoard[0][0] = 1;
    g->saveFlag = true;
    g->boardsOnScreen = 1;
    g->saveData();  // leaving the board
    g->boardsOnScreen = 0;
    g->curMap = 1;  // the stage list's other tab
    g->curStage[1] = 4;
    // curMap and curStage now point at 10x10 stage 4, which is not where the board came from.
    // saveFlag is still set, so the board's cells are written again, and they have to stay
    // together with type 0, stage 1.
    g->saveData();  // the shutdown save
    EXPECT_EQ(settings()->getIntegerForKey("SAVED_TYPE", -1), 0);
    EXPECT_EQ(settings()->getIntegerForKey("SAVED_STAGE", -1), 1);
    EXPECT_EQ(settings()->getStringForKey("SAVED_DATA").substr(0, 2), "1,");
}

TEST_F(GameEnv, SavedBoardTextExample) {
    GameData* g = fresh();
    g->savedBoard[0][2] = 2;
    // Called directly: saveGameData() writes the board even though saveFlag is false here. Leaving
    // the board out in that case is up to saveData().
    g->saveGameData();
    EXPECT_EQ(settings()->getStringForKey("SAVED_DATA"), "0,0,2" + zeros(622));
}

TEST_F(GameEnv, SavedBoardParsing) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<int, int>> cells;  // (index row*25+col, value) that are not 0
    };
    // Values fill the board from cell 0 on, and a bad one still takes up its cell: in
    // "7,-1,2,99999999999" the 2 lands in cell 2 with zeros around it. Empty tokens take up none,
    // so ",,1,,,2," fills cells 0 and 1. In the last case 624 zeros come first, which puts the 2
    // in cell 624, the corner at row 24, column 24, and the three ones after it are dropped.
    const Case cases[] = {
        {"short text leaves the rest empty", "1,2,1", {{0, 1}, {1, 2}, {2, 1}}},
        {"runs of commas are one separator", ",,1,,,2,", {{0, 1}, {1, 2}}},
        {"a token that is no number reads 0", "1,x,2", {{0, 1}, {2, 2}}},
        {"leading digits of a token", "1abc,2", {{0, 1}, {1, 2}}},
        {"values that are no cell state read 0", "7,-1,2,99999999999", {{2, 2}}},
        {"tokens beyond the 625th are ignored", "0" + zeros(623) + ",2,1,1,1", {{624, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SAVE_FLAG has to be true, or the start would not read the board text at all and the
        // cells expected to be 0 would prove nothing.
        putSettings("{\"SAVE_FLAG\": true, \"SAVED_DATA\": \"" + c.text + "\"}");
        GameData* g = fresh();
        std::set<int> expected;
        for (auto [index, value] : c.cells) {
            EXPECT_EQ(g->savedBoard[index / 25][index % 25], value) << "cell " << index;
            expected.insert(index);
        }
        // Goes over the cells not listed as well, so a value that landed in the wrong place is
        // caught and not just one that is missing.
        for (int i = 0; i < 625; ++i)
            if (!expected.count(i)) {
                EXPECT_EQ(g->savedBoard[i / 25][i % 25], 0) << "cell " << i;
            }
    }
    // The three are 7, -1 and 99999999999. One line sums them up, so a damaged text cannot fill
    // the log with a line for each cell.
    EXPECT_TRUE(logs.contains("SAVED_DATA holds 3 values that are no cell state"));

    // An empty text leaves the board as it is.
    GameData* g = fresh();
    g->savedBoard[1][1] = 2;
    settings()->setStringForKey("SAVED_DATA", "");
    // Called on the running object, since a new start would begin with an empty board and could
    // not show that the cell was kept.
    g->loadGameData();
    EXPECT_EQ(g->savedBoard[1][1], 2);
}

TEST_F(GameEnv, WithoutSaveFlagTheBoardAndTimeAreNotRead) {
    putSettings("{\"SAVE_FLAG\": false, \"LAST_TIME\": 55, \"SAVED_DATA\": \"1,1,1\"}");
    GameData* g = fresh();
    EXPECT_EQ(g->lastTime, 0);
    EXPECT_EQ(g->savedBoard[0][0], 0);
}

TEST_F(GameEnv, SaveWithoutSaveFlagLeavesTheStoredBoardAndTheMirroredCells) {
    putSettings("{\"SAVED_DATA\": \"1,2,1\", \"SAVED_STAGE\": 4}");
    GameData* g = fresh();
    g->savedBoard[2][2] = 1;  // mirrored by a board being played
    g->saveData();
    // With saveFlag false there is no board to resume as far as saving is concerned, so the stored
    // text and its stage are neither overwritten nor erased, although the board in memory differs.
    EXPECT_EQ(settings()->getStringForKey("SAVED_DATA"), "1,2,1");
    relaunchStore();
    EXPECT_EQ(settings()->getStringForKey("SAVED_DATA"), "1,2,1") << "also in the file";
    EXPECT_EQ(settings()->getIntegerForKey("SAVED_STAGE"), 4);
    EXPECT_EQ(g->savedBoard[2][2], 1) << "going to the background mid-board keeps the cells";

    // This is the call that really gives the board up: it clears the cells in memory and stores
    // SAVE_FLAG as false. The default of true in the check below makes a key that was not written
    // fail.
    g->initSavedData();
    EXPECT_FALSE(g->saveFlag);
    EXPECT_EQ(g->savedBoard[2][2], 0);
    EXPECT_FALSE(settings()->getBoolForKey("SAVE_FLAG", true));
}

TEST_F(GameEnv, ClearedFlagsReading) {
    struct Case {
        const char* what;
        std::string settingsJson;
        std::vector<std::vector<int>> expect;  // first flags per type
    };
    // The types are read in order, and the first one without a usable text ends the reading:
    // BREAK_INFO_3 is there in the first case and still is not read. Within a text, "1,2,1,0"
    // gives 1, 1, 0 because the 2 uses up no place, while the x in "1,x,1,0" reads as 0 and does
    // use one. Swapping these two rules would shift every later stage's flag.
    const Case cases[] = {
        {"type 2 absent stops the reading",
         R"({"BREAK_INFO_0": "1,0,1,0", "BREAK_INFO_1": "0,1,0", "BREAK_INFO_3": "1,1,1,0"})",
         {{1, 0, 1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"a token other than 0 or 1 is skipped without advancing",
         R"({"BREAK_INFO_0": "1,2,1,0"})",
         {{1, 1, 0, 0}}},
        {"a token that is no number counts as 0 and is stored",
         R"({"BREAK_INFO_0": "1,x,1,0"})",
         {{1, 0, 1, 0}}},
        {"a text without tokens stops the reading",
         R"({"BREAK_INFO_0": ",,", "BREAK_INFO_1": "1,1"})",
         {{0, 0}, {0, 0}}},
        {"all five",
         R"({"BREAK_INFO_0":"1","BREAK_INFO_1":"0,1","BREAK_INFO_2":"0,0,1","BREAK_INFO_3":"1,1","BREAK_INFO_4":"0,1"})",
         {{1}, {0, 1}, {0, 0, 1}, {1, 1}, {0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putSettings(c.settingsJson);
        GameData* g = fresh();
        for (size_t t = 0; t < c.expect.size(); ++t)
            for (size_t i = 0; i < c.expect[t].size(); ++i)
                EXPECT_EQ(g->cleared[t][i], c.expect[t][i]) << "type " << t << " index " << i;
    }

    // Flags past the table's end are ignored.
    std::string many;
    // 1600 ones for 1500 places. The flags of type 1 come straight after those of type 0 in the
    // array, so writing on past the end would mark cleared[1][0].
    for (int i = 0; i < puzzle::kMaxStages + 100; ++i) many += "1,";
    putSettings("{\"BREAK_INFO_0\": \"" + many + "0\"}");
    GameData* g = fresh();
    EXPECT_EQ(g->cleared[0][puzzle::kMaxStages - 1], 1);
    EXPECT_EQ(g->cleared[1][0], 0) << "nothing spilled into the next type";
}

TEST_F(GameEnv, ClearedFlagsWriting) {
    putStageFile(0, stageFileText(3, 5));
    putStageFile(1, stageFileText(puzzle::kMaxStages, 10));
    GameData* g = fresh();
    g->cleared[0][1] = 1;
    g->cleared[1][1499] = 1;
    g->saveBreakInfo();
    // One flag for each stage and a closing 0: three stages give four values. Reading puts that
    // last 0 just behind the last stage, where it changes nothing.
    EXPECT_EQ(settings()->getStringForKey("BREAK_INFO_0"), "0,1,0,0");
    const std::string t1 = settings()->getStringForKey("BREAK_INFO_1");
    // 1500 flags of two characters each and the closing 0 make 3001. The last four characters hold
    // the flag of stage 1499 and that 0.
    EXPECT_EQ(t1.size(), 3001u);
    EXPECT_EQ(t1.substr(t1.size() - 4), ",1,0");
    // A type with no stages and no flags is still written, as the closing 0 alone. An absent text
    // would stop the next start from reading the types after it.
    for (int t = 2; t < 5; ++t)
        EXPECT_EQ(settings()->getStringForKey("BREAK_INFO_" + std::to_string(t)), "0");
    relaunchStore();
    g = fresh();
    EXPECT_EQ(g->cleared[0][1], 1);
    EXPECT_EQ(g->cleared[0][3], 0) << "the final 0 lands past the last stage";
    EXPECT_EQ(g->cleared[1][1499], 1);
}

class Solving : public GameEnv {
protected:
    // Puts a file of 5 x 5 stages in as type 0, with the stages marked open for which the function
    // returns true, and starts the game on it.
    GameData* load(int count, const std::function<bool(int)>& open) {
        putStageFile(0, stageFileText(count, 5, open));
        return fresh();
    }
};

TEST_F(Solving, ThreeOpenStagesAfterTheSolvedOneAreCleared) {
    GameData* g = load(100, [](int i) { return i >= 11 && i <= 13; });
    g->curMap = 0;
    g->lastTab = 0;
    g->curStage[0] = 10;
    g->saveFlag = true;
    g->savedBoard[0][0] = 1;
    // The 1 says that the current stage was solved. Stage 10 is marked, then the walk marks the
    // open stages 11, 12 and 13 and stops on 14, the first that is not open. The board in progress
    // is dropped along the way, because a solved stage must not be offered for resuming.
    g->saveData(1);
    for (int i = 10; i <= 13; ++i) EXPECT_EQ(g->cleared[0][i], 1) << i;
    EXPECT_EQ(g->cleared[0][14], 0);
    EXPECT_EQ(g->curStage[0], 14);
    EXPECT_FALSE(g->saveFlag);
    EXPECT_EQ(g->savedBoard[0][0], 0);
    const std::string flags = settings()->getStringForKey("BREAK_INFO_0");
    // Two characters per flag put stage 10 at character 20, and ten characters cover stages 10 to
    // 14.
    EXPECT_EQ(flags.substr(20, 10), "1,1,1,1,0,");
    EXPECT_EQ(settings()->getIntegerForKey("CUR_STAGE_5"), 14);
    EXPECT_FALSE(settings()->getBoolForKey("SAVE_FLAG", true));
}

TEST_F(Solving, OpenStagesToThePageEndStopOnItsLastStage) {
    GameData* g = load(200, [](int i) { return i >= 75 && i <= 90; });
    g->lastTab = 0;
    g->lastPage = 0;
    g->curStage[0] = 74;
    g->saveData(1);
    for (int i = 74; i <= 79; ++i) EXPECT_EQ(g->cleared[0][i], 1) << i;
    EXPECT_EQ(g->cleared[0][80], 0) << "the next page is left alone";
    // Stage 79 is both the end of page 0 and already cleared. The walk stays there since curMap is
    // the last tab shown, although stages 80 to 90 are open too.
    EXPECT_EQ(g->curStage[0], 79);

    // Off the last tab the open stages are passed to their end.
    g = load(200, [](int i) { return i >= 75 && i <= 90; });
    // Any tab other than curMap will do. The page limit is then out of play, so the walk marks all
    // open stages up to 90 and stops on 91.
    g->lastTab = 3;
    g->curStage[0] = 74;
    g->saveData(1);
    EXPECT_EQ(g->cleared[0][90], 1);
    EXPECT_EQ(g->curStage[0], 91);
}

TEST_F(Solving, LastStageOfATypeMovesOnePastIt) {
    GameData* g = load(20, [](int) { return false; });
    g->lastTab = 2;
    g->curStage[0] = 19;
    g->saveData(1);
    // With 20 stages the last index is 19. Moving on to 20 is intended: it is how nextStage()
    // knows that the type is finished, and code that uses curStage as an index has to allow for
    // it.
    EXPECT_EQ(g->curStage[0], 20);
    EXPECT_FALSE(g->nextStage());
    EXPECT_EQ(g->playHighStage, "5X5 / 0020");

    // An open last stage stops the walk on the count.
    g = load(20, [](int i) { return i == 19; });
    g->lastTab = 2;
    g->curStage[0] = 18;
    g->saveData(1);
    EXPECT_EQ(g->cleared[0][19], 1);
    EXPECT_EQ(g->curStage[0], 20);
}

// Open stages up to the very end of a full table: the walk ends at 1500 without touching
// anything past the table (the sanitizer build watches the last steps).
TEST_F(Solving, NeverIndexesPastTheTable) {
    GameData* g = load(puzzle::kMaxStages, [](int i) { return i >= 1497; });
    g->lastTab = 4;
    g->curStage[0] = 1496;
    g->saveData(1);
    for (int i = 1496; i < 1500; ++i) EXPECT_EQ(g->cleared[0][i], 1) << i;
    EXPECT_EQ(g->curStage[0], puzzle::kMaxStages);
    EXPECT_EQ(g->cleared[1][0], 0);

    // Solving again from there marks nothing and goes no further.
    g->saveData(1);
    EXPECT_EQ(g->curStage[0], puzzle::kMaxStages);
    // curStage is 1500 now, which is no index of the table. getStageContinue() brings it back to
    // the last stage instead of reading there.
    EXPECT_EQ(g->getStageContinue().id, 1499);
}

TEST_F(Solving, NotSolvedOnlyMovesOn) {
    GameData* g = load(10, [](int i) { return i == 4; });
    g->curStage[0] = 3;
    // 0 means not solved, yet curStage still moves: stage 3 stays uncleared, the open stage 4 is
    // marked on the way and the walk ends on 5. Calling saveData() without an argument saves and
    // leaves curStage where it is.
    g->saveData(0);
    EXPECT_EQ(g->cleared[0][3], 0);
    EXPECT_EQ(g->cleared[0][4], 1);
    EXPECT_EQ(g->curStage[0], 5);
}

// Whatever the file says, no number that indexes a table comes back out of range.
TEST_F(GameEnv, StoredValuesOutOfRangeComeBackToTheirDefaults) {
    putSettings(readFile(gametest::fixturePath("settings/out_of_range.json")));
    GameData* g = fresh();
    EXPECT_EQ(g->curMap, 0);
    EXPECT_EQ(g->curStage[0], 0);
    EXPECT_EQ(g->curStage[1], 0);
    EXPECT_EQ(g->curStage[2], 1499) << "the last index is in range";
    EXPECT_EQ(g->curStage[3], 0);
    EXPECT_EQ(g->oMark, 1);
    EXPECT_EQ(g->xMark, 3);
    EXPECT_EQ(g->lastTab, 0);
    EXPECT_EQ(g->lastPage, 0);
    EXPECT_EQ(g->hintCount, 0);
    EXPECT_EQ(g->leftRight, 1);
    // The word after the key keeps one key from matching another that starts alike, such as
    // CUR_STAGE and CUR_STAGE_5. A default put in place without a log line counts as a failure.
    for (const char* key : {"CUR_MAP", "CUR_STAGE_5", "CUR_STAGE_10", "CUR_STAGE_20", "OMARK", "XMARK",
                            "LAST_TAB", "LAST_PAGE", "HINT_CNT", "LEFT_RIGHT"})
        EXPECT_TRUE(logs.contains(std::string("setting ") + key + " holds")) << key << "\n" << logs.all();
    EXPECT_FALSE(logs.contains("setting CUR_STAGE_15 holds"));

    // The other side of the check: values at the edge of their range must survive. Type and tab go
    // up to 4, the page up to 18, and a stage up to 1500, which is not an index but is where a
    // finished type leaves curStage.
    putSettings(R"({"CUR_MAP": 4, "OMARK": 4, "XMARK": 1, "LAST_TAB": 4, "LAST_PAGE": 18, "HINT_CNT": 3,
                    "CUR_STAGE_5": 1500})");
    g = fresh();
    EXPECT_EQ(g->curStage[0], 1500) << "one past the last stage of a full type is where solving it ends";
    EXPECT_EQ(g->curMap, 4);
    EXPECT_EQ(g->oMark, 4);
    EXPECT_EQ(g->xMark, 1);
    EXPECT_EQ(g->lastTab, 4);
    EXPECT_EQ(g->lastPage, 18);
    EXPECT_EQ(g->hintCount, 3);
}

// The values no table is indexed with are checked too: a time, a count and a line of text that
// would show nonsense, or overflow when counted on.
TEST_F(GameEnv, StoredTimesCountsAndLinesOutOfRangeComeBackToTheirDefaults) {
    struct Case {
        const char* json;
        const char* key;  // logged as out of range ("" when the value is kept)
        std::function<void(GameData&)> check;
    };
    // 40 characters, more than the line may have; a real one such as "25X25 / 1500" has 12.
    const std::string longLine(40, 'x');
    const Case cases[] = {
        {R"({"SAVE_FLAG": true, "LAST_TIME": -5})", "LAST_TIME",
         [](GameData& g) { EXPECT_EQ(g.lastTime, 0); }},
        {R"({"SAVE_FLAG": true, "LAST_TIME": 2147483647})", "LAST_TIME",
         [](GameData& g) { EXPECT_EQ(g.lastTime, 0); }},
        {R"({"SAVE_FLAG": true, "LAST_TIME": 3725})", "", [](GameData& g) { EXPECT_EQ(g.lastTime, 3725); }},
        {R"({"PLAY_CNT": -1})", "PLAY_CNT", [](GameData& g) { EXPECT_EQ(g.playCount, 0); }},
        {R"({"PLAY_CNT": 2147483647})", "PLAY_CNT", [](GameData& g) { EXPECT_EQ(g.playCount, 0); }},
        {R"({"LEFT_RIGHT": 0})", "LEFT_RIGHT", [](GameData& g) { EXPECT_EQ(g.leftRight, 1); }},
        {R"({"LEFT_RIGHT": 2})", "", [](GameData& g) { EXPECT_EQ(g.leftRight, 2); }},
        {R"({"PLAY_HIGH_STAGE": "10X10 / 0023\nmore"})", "PLAY_HIGH_STAGE",
         [](GameData& g) { EXPECT_EQ(g.playHighStage, "No Play"); }},
        {R"({"PLAY_HIGH_STAGE": "25X25 / 1500"})", "",
         [](GameData& g) { EXPECT_EQ(g.playHighStage, "25X25 / 1500"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        putSettings(c.json);
        // The lines of the case before would answer for this one, so the log is emptied before the
        // start that reads the settings.
        logs.clear();
        GameData* g = fresh();
        c.check(*g);
        // When c.key is empty this looks for "setting " alone, so a case whose value is kept fails
        // on a complaint about any setting. With a key, the complaint has to be about that key.
        const bool logged = logs.contains(std::string("setting ") + c.key);
        EXPECT_EQ(logged, *c.key != 0) << logs.all();
    }
    putSettings(R"({"PLAY_HIGH_STAGE": ")" + longLine + R"("})");
    EXPECT_EQ(fresh()->playHighStage, "No Play");
    // Counting on from the largest count kept stops there.
    GameData* g = fresh();
    g->playCount = 1'000'000'000;
    // A count at its limit stays there instead of going on. A larger one would be saved and then
    // thrown back to 0 at the next start, since values above the limit count as out of range.
    g->boardBuilt();
    EXPECT_EQ(g->playCount, 1'000'000'000);
    // The board's clock has its own limit of 99 hours, 356400 seconds. One more tick must leave it
    // as it is.
    g->lastTime = 99 * 3600;
    g->tickBoardTime();
    EXPECT_EQ(g->lastTime, 99 * 3600);
}

// A save that cannot be written is shown once on screen, and tried again at the next moment; a
// settings file that could not be used is shown too, with where it went.
TEST_F(GameEnv, ProblemsWithTheSettingsFileAreShownToThePlayer) {
    // The banner's text outlives a single GameData, so it is cleared here and again at the end, to
    // keep this test and the others from seeing each other's message.
    SaveBanner::reset();
    GameData* g = fresh();
    std::filesystem::remove_all(data.path());
    // A plain file where the directory was makes every write below it fail. The game is started
    // before this, so that its settings load normally and it is the saving that goes wrong.
    gametest::writeFile(data.path(), "not a directory");
    logs.clear();
    g->curStage[0] = 4;
    g->saveData();
    EXPECT_EQ(SaveBanner::current(), "Progress could not be saved");
    EXPECT_TRUE(g->saveFailing());
    // Leaving to the stage list is another moment to save, and it fails again. The log notes both
    // attempts, but the player has seen the message and does not get it a second time.
    g->leaveToStageList();
    EXPECT_EQ(logs.count("SaveBanner:"), 1) << "once, not at every moment";
    EXPECT_EQ(logs.count("progress not saved at"), 2) << logs.all();
    std::filesystem::remove(data.path());
    std::filesystem::create_directory(data.path());
    // The directory is back, so any later save can work. This one was set off by a change of
    // settings and still writes the stage number that failed before, so nothing has to be
    // remembered apart from the values themselves.
    g->settingsChanged();
    EXPECT_FALSE(g->saveFailing());
    relaunchStore();
    EXPECT_EQ(fresh()->curStage[0], 4) << "the next moment got it through";
    SaveBanner::reset();

    putSettings("{\"CUR_STAGE_5\": ");
    fresh();
    // The text is compared from its start, because what follows the prefix is different for each
    // file put aside.
    EXPECT_EQ(SaveBanner::current().rfind("Saved progress unusable: kept as settings.json.corrupt-", 0), 0u)
        << SaveBanner::current();
    SaveBanner::reset();
}

// A stage file that fails to load leaves its type without stages: the cleared flags read for it
// are still written back, not erased by the next save.
TEST_F(GameEnv, ClearedFlagsOfATypeWithoutItsFileSurviveASave) {
    putSettings(R"({"BREAK_INFO_0": "1,0,1,1,0"})");
    GameData* g = fresh();
    ASSERT_EQ(g->stageCount[0], 0);
    // With a stage count of 0, writing by the count alone would leave just the closing 0 and lose
    // the three flags.
    g->saveBreakInfo();
    relaunchStore();
    g = fresh();
    EXPECT_TRUE(g->getIsBreak(0, 0));
    EXPECT_FALSE(g->getIsBreak(0, 1));
    EXPECT_TRUE(g->getIsBreak(0, 2));
    EXPECT_TRUE(g->getIsBreak(0, 3));
}

TEST_F(GameEnv, ACorruptSettingsFileStartsFromDefaults) {
    putSettings(readFile(gametest::fixturePath("settings/corrupt.json")));
    GameData* g = fresh();
    EXPECT_EQ(g->xMark, 3);
    EXPECT_EQ(g->playHighStage, "No Play");
    EXPECT_TRUE(logs.contains("SettingsStore:"));
}

// ---------------------------------------------------------------------------------------------
// World records

class WorldRecords : public GameEnv {
protected:
    GameData* at(const std::string& url) {
        // Set before the start, which is when the address is taken up and reports left from an
        // earlier run are sent. The game then stands on index 9 of the 10 x 10 type, which the
        // requests call stage 10.
        tv::AppConfig::set("ranking-url", url);
        putStageFile(1, stageFileText(20, 10));
        GameData* g = fresh();
        g->curMap = 1;
        g->curStage[1] = 9;
        return g;
    }
};

// The head of a request, line by line without the CR/LF.
std::vector<std::string> headLines(const std::string& head) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        // A last line without CR/LF ends with the text. The next position is then beyond the end,
        // which finishes the loop.
        if (end == std::string::npos) end = head.size();
        out.push_back(head.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

TEST_F(WorldRecords, RequestsAreByteExact) {
    gametest::RecordingServer server;
    GameData* g = at(server.url());
    g->lastTime = 95;
    g->saveData(1);  // stage index 9 of 10 x 10 solved in 95 s
    // Waits for the first request before making the second, as the two could otherwise arrive in
    // either order and the comparison by position would fail.
    ASSERT_TRUE(gametest::pumpUntil([&] { return server.requests().size() == 1; }, 10));
    // Solving moved curStage on to 10, so it is put back to ask about the stage that was just
    // reported.
    g->curStage[1] = 9;
    // The number passed here is in no part of the expected request: the question carries the type
    // and the stage alone.
    g->getGlobalStageData(12345);
    ASSERT_TRUE(gametest::pumpUntil([&] { return server.requests().size() == 2; }, 10));

    // The stage in the request is the index plus one, so index 9 is sent as 10. The report has to
    // name the stage that was solved and not the one curStage moves to in the same call.
    const char* targets[2] = {
        "GET /service/grivlet_process2.php?process=update&gubun=04&type=1&stage=10&score=95 HTTP/1.1",
        "GET /service/grivlet_process2.php?process=select&gubun=04&type=1&stage=10 HTTP/1.1"};
    for (int i = 0; i < 2; ++i) {
        const std::string head = server.requests()[static_cast<size_t>(i)];
        SCOPED_TRACE(head);
        // One blank line, at the end: the CR/LF of the second header text made no line of its own.
        ASSERT_GE(head.size(), 4u);
        // find() returns the first blank line, so this fails if one turned up between the headers,
        // where it would end the head early and turn the rest into a body.
        EXPECT_EQ(head.find("\r\n\r\n"), head.size() - 4);
        const std::vector<std::string> lines = headLines(head.substr(0, head.size() - 4));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], targets[i]);
        int contentType = 0, userAgent = 0;
        for (const auto& l : lines) {
            EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos);
            contentType += l == "Content-Type: text/html";
            userAgent += l == "User-Agent: Mozilla/5.0 (compatible; MSIE 5.0;* Windows NT)";
        }
        EXPECT_EQ(contentType, 1);
        EXPECT_EQ(userAgent, 1);
        // Content-Type comes before User-Agent.
        EXPECT_LT(head.find("Content-Type: text/html\r\n"), head.find("User-Agent: Mozilla"));
    }
    EXPECT_EQ(tv::HttpClient::getInstance()->getTimeoutForConnect(), 2);
}

TEST_F(WorldRecords, AnswerBodies) {
    gametest::RecordingServer server;
    GameData* g = at(server.url());
    struct Case {
        int status;
        std::string body;
        int expect;           // worldBrokenCount afterwards
        const char* logLine;  // the "callback called" line
        std::string shown;    // the body as the "global score" line shows it
        // Takes the value of expect unless a case gives its own. It has to stand after expect, as
        // members are initialised in the order they are declared.
        int logged = expect;  // the decimal value in the "global score" line
    };
    // The log shows the number as read, and the count is that number held between 0 and 999999. So
    // "1000000" logs 1000000 and counts 999999, "-5" logs -5 and counts 0, and a number too long
    // for an int logs INT_MAX. Text that does not begin with a number reads as 0.
    const Case cases[] = {
        {200, "000123", 123, "callback called[1][200]", "000123"},
        {200, "abc", 0, "callback called[1][200]", "abc"},
        {200, "", 0, "callback called[1][200]", ""},
        {200, "42 broken\n", 42, "callback called[1][200]", "42 broken\\x0a"},
        // What the screens show is six digits at most and never negative.
        {200, "999999", 999999, "callback called[1][200]", "999999"},
        {200, "1000000", 999999, "callback called[1][200]", "1000000", 1000000},
        {200, "99999999999", 999999, "callback called[1][200]", "99999999999", INT_MAX},
        {200, "-5", 0, "callback called[1][200]", "-5", -5},
        // The body is outside text: escaped, and cut to a few hundred bytes with its length.
        {200, "\x1b[2J\x1b[1;1H7", 0, "callback called[1][200]", "\\x1b[2J\\x1b[1;1H7"},
        {200, std::string(5000, '8'), 999999, "callback called[1][200]",
         std::string(tv::kLogTextLimit, '8') + "... (5000 bytes)", INT_MAX},
        {500, "7", 555, "callback called[0][500]", ""},  // a failed request leaves the count
        {404, "", 555, "callback called[0][404]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status) + " body \"" + c.body.substr(0, 20) + "\"");
        // The wait below looks for the callback's line, and the one left by the case before would
        // end it at once.
        logs.clear();
        // No successful case expects 555, so an answer that was ignored can be told from one that
        // was taken.
        g->worldBrokenCount = 555;
        server.answer(c.status, c.body);
        g->getGlobalStageData(0);
        ASSERT_TRUE(gametest::pumpUntil([&] { return logs.contains("callback called["); }, 10));
        EXPECT_EQ(g->worldBrokenCount, c.expect);
        EXPECT_TRUE(logs.contains(c.logLine)) << logs.all();
        if (c.status == 200)
            EXPECT_TRUE(logs.contains("global score: " + c.shown + "  : " + std::to_string(c.logged)))
                << logs.all();
        else
            EXPECT_FALSE(logs.contains("global score:"));
    }
    // The answer is shown six digits wide; the largest the body can give, as the most they hold.
    EXPECT_EQ(GameData::worldCountDigits(123) + " broken", "000123 broken");
    // Padding to six digits is not enough: a wider number would break the layout, so larger values
    // are shown as 999999.
    EXPECT_EQ(GameData::worldCountDigits(INT_MAX), "999999");
}

TEST_F(WorldRecords, NoServiceChangesNothing) {
    GameData* g = fresh();  // the fixture's refusing port
    g->worldBrokenCount = 31;
    g->getGlobalStageData(0);
    ASSERT_TRUE(gametest::pumpUntil([&] { return logs.contains("callback called["); }, 10));
    // Both numbers are 0: no success, and no HTTP status since no server answered. The count of 31
    // stays, because a failed question says nothing about the record.
    EXPECT_TRUE(logs.contains("callback called[0][0]")) << logs.all();
    EXPECT_EQ(g->worldBrokenCount, 31);
    // A report with no service is simply lost.
    g->setGlobalStageData(10);
    gametest::pumpFor(0.2);
    // Still the one line from the question above. The failed report does not go through that
    // callback, so it cannot touch the count.
    EXPECT_EQ(logs.count("callback called["), 1);

    // Handed no response at all, nothing happens either.
    g->onHttpRequestStageSelectRank(tv::HttpClient::getInstance(), nullptr);
    EXPECT_EQ(g->worldBrokenCount, 31);
}

TEST_F(WorldRecords, TheAnswerArrivesOnTheFrameLoopThread) {
    gametest::RecordingServer server;
    server.answer(200, "8");
    GameData* g = at(server.url());
    g->getGlobalStageData(0);
    // The transfer finishes on the client's worker, but nothing changes until a frame runs.
    const auto start = std::chrono::steady_clock::now();
    // Sleeps instead of pumping, since pumping would run frames and deliver the answer. The
    // request arriving shows that the transfer works without the frame loop.
    while (server.requests().empty() && gametest::secondsSince(start) < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Gives the worker time to take in the answer. If it changed the count from its own thread,
    // the check on the next line would see 8.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(g->worldBrokenCount, 0);
    ASSERT_TRUE(gametest::pumpUntil([&] { return g->worldBrokenCount == 8; }, 10));
    const auto lines = logs.lines();
    const auto threads = logs.threads();
    bool seen = false;
    // The lines and the threads that wrote them are two lists with the same indices. The flag
    // makes sure the loop really met the callback's line, as it would otherwise pass without
    // checking a thread.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("callback called", 0) == 0) {
            seen = true;
            EXPECT_EQ(threads[i], std::this_thread::get_id());
        }
    EXPECT_TRUE(seen);
}

TEST_F(WorldRecords, DestroyingTheClientDropsPendingAnswers) {
    GameData* g = fresh();  // refusing port: the failure would be delivered within a frame or two
    g->worldBrokenCount = 4;
    g->getGlobalStageData(0);
    // Time for the refused connection to be noticed by the worker. No frame runs here, so the
    // failure is waiting for delivery when the client is destroyed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    tv::HttpClient::destroyInstance();
    // Frames go on after the client is gone. An answer still queued would be delivered now, to a
    // request that nobody owns any more.
    gametest::pumpFor(0.3);
    EXPECT_FALSE(logs.contains("callback called[")) << logs.all();
    EXPECT_EQ(g->worldBrokenCount, 4);
}

TEST_F(WorldRecords, AgainstTheRankingServer) {
    if (std::string(TILVANE_RANKING_SERVER).empty()) GTEST_SKIP() << "built without tools/ranking-server";
    gametest::RankingServer server(data.file("ranking.log"));
    ASSERT_GT(server.port(), 0) << "ranking-server did not start";
    GameData* g = at(server.url());
    g->lastTime = 95;
    g->saveData(1);  // reports type 1 stage 10, score 95
    g->curStage[1] = 9;
    g->lastTime = 60;
    // curStage was set back to 9, so this is a second report for the same stage. The server counts
    // reports, not stages, and the answer below is 2.
    g->saveData(1);  // the same stage once more
    g->curStage[1] = 9;
    // Reports and questions travel side by side: ask once both reports are acknowledged.
    ASSERT_TRUE(gametest::pumpUntil([&] { return g->getPendingReports().reports().empty(); }, 15))
        << logs.all();
    g->getGlobalStageData(0);
    ASSERT_TRUE(gametest::pumpUntil([&] { return logs.contains("callback called["); }, 15)) << logs.all();
    EXPECT_EQ(g->worldBrokenCount, 2) << logs.all();
    EXPECT_TRUE(logs.contains("global score: 2  : 2"));

    const std::string received = readFile(data.file("ranking.log"));
    auto countOf = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_NE(
        received.find("\"GET /service/grivlet_process2.php?process=update&gubun=04&type=1&stage=10&score=95 "
                      "HTTP/1.1\" 200 "),
        std::string::npos)
        << received;
    EXPECT_NE(
        received.find(
            "\"GET /service/grivlet_process2.php?process=select&gubun=04&type=1&stage=10 HTTP/1.1\" 200 "),
        std::string::npos);
    // Every request arrived with both headers as whole lines: no stray CR inside a value.
    EXPECT_EQ(countOf(received, "ct=\"text/html\" ua=\"Mozilla/5.0 (compatible; MSIE 5.0;* Windows NT)\"\n"),
              3)
        << received;
    EXPECT_EQ(received.find("\\x0d"), std::string::npos) << "no stray CR inside a header line";
    EXPECT_EQ(received.find("\" 400 "), std::string::npos) << received;
}

// The update requests among the heads a RecordingServer kept, as "type,stage,score".
std::vector<std::string> reportsReceived(const gametest::RecordingServer& server) {
    std::vector<std::string> out;
    for (const std::string& head : server.requests()) {
        int type = 0, stage = 0, score = 0;
        // Counts a head when all three numbers were read. A question fails on the word after
        // process= and is left out, so reports and questions can share a server.
        if (std::sscanf(head.c_str(),
                        "GET /service/grivlet_process2.php?process=update&gubun=04&type=%d&stage=%d&score=%d "
                        "HTTP/1.1",
                        &type, &stage, &score) == 3)
            out.push_back(std::to_string(type) + "," + std::to_string(stage) + "," + std::to_string(score));
    }
    return out;
}

TEST_F(WorldRecords, AReportIsKeptUntilAnsweredForGoodAndSentAgainAtTheNextStart) {
    struct Case {
        int status;  // 0: nothing listens
        // Whether the report stays for another try. 200 means it was counted, and 400 and 404 that
        // sending it again would not help. 429, the 5xx answers and no answer at all may pass, so
        // the report is kept.
        bool kept;
    } cases[] = {{200, false}, {400, false}, {404, false}, {429, true}, {500, true}, {503, true}, {0, true}};
    const std::string file = data.file(PendingReports::kFileName);
    for (const Case& c : cases) {
        SCOPED_TRACE("answer " + std::to_string(c.status));
        // A report kept by the case before would be sent along with this one and upset the
        // numbers.
        std::remove(file.c_str());
        logs.clear();
        gametest::RecordingServer server;
        server.answer(c.status, c.status == 200 ? "OK" : "no");
        GameData* g = at(c.status == 0 ? "http://127.0.0.1:" + std::to_string(gametest::closedPort()) + "/"
                                       : server.url());
        g->lastTime = 95;
        g->saveData(1);  // type 1, stage 10, 95 s
        // On disk before any answer can have come.
        EXPECT_EQ(readFile(file), "1,10,95\n");
        const char* outcome = c.kept ? "ranking: a report was not acknowledged" : "";
        // The two outcomes need different signs: a report that is dropped leaves the list empty,
        // while one that is kept shows nothing but the log line.
        ASSERT_TRUE(gametest::pumpUntil(
            [&] { return c.kept ? logs.contains(outcome) : g->getPendingReports().reports().empty(); }, 20))
            << logs.all();
        gametest::pumpFor(0.1);
        EXPECT_EQ(g->getPendingReports().reports().size(), c.kept ? 1u : 0u);
        EXPECT_EQ(readFile(file), c.kept ? "1,10,95\n" : "");

        // The next start sends what was kept, once, and forgets it when the service counts it.
        logs.clear();
        server.answer(200, "OK");
        // With status 0 the first report went to a closed port, so this server has seen none and
        // the number is 0; in the other cases it is 1. Comparing with it works for both.
        const size_t before = reportsReceived(server).size();
        g = at(server.url());
        if (c.kept) {
            ASSERT_TRUE(gametest::pumpUntil([&] { return g->getPendingReports().reports().empty(); }, 10))
                << logs.all();
            EXPECT_EQ(reportsReceived(server).size(), before + 1);
            EXPECT_EQ(reportsReceived(server).back(), "1,10,95");
            EXPECT_EQ(readFile(file), "");
        }
        // More frames after the answer, so that a report sent a second time would have the chance
        // to arrive.
        gametest::pumpFor(0.2);
        EXPECT_EQ(reportsReceived(server).size(), before + (c.kept ? 1 : 0)) << "sent again after its answer";
        EXPECT_TRUE(g->getPendingReports().reports().empty());
    }
}

TEST_F(WorldRecords, AtMostAHundredReportsWaitAndTheOldestGoFirst) {
    GameData* g = fresh();  // nothing listens
    g->curMap = 0;
    for (int i = 0; i < 105; ++i) {
        g->curStage[0] = i % 7;
        g->lastTime = 1000 + i;
        g->setGlobalStageData(g->lastTime);
    }
    const auto& kept = g->getPendingReports().reports();
    ASSERT_EQ(kept.size(), 100u);
    // The scores run from 1000 to 1104 for 105 reports. The five oldest gave way, so 1005 is first
    // and 1104 last. The first one dropped was i = 0, which is stage 1 in the log line.
    EXPECT_EQ(kept.front().score, 1005);
    EXPECT_EQ(kept.back().score, 1104);
    EXPECT_TRUE(logs.contains("the oldest (type 0 stage 1) is dropped")) << logs.all();
    tv::HttpClient::destroyInstance();  // the game closes with all of them unanswered

    // Lines that are not a report are left out; the rest go in their order.
    std::string text = readFile(data.file(PendingReports::kFileName));
    // Five lines to refuse: no numbers, a type that does not exist, stage 0 where stages start at
    // 1, a negative score, and a missing field. With the 100 reports and the blank line added at
    // the end that makes 106 lines; the blank one is counted but is not called bad.
    text = "garbage\n9,1,1\n0,0,5\n0,1,-3\n1,2\n" + text + "\n";
    gametest::writeFile(data.file(PendingReports::kFileName), text);
    gametest::RecordingServer server;
    server.answer(200, "OK");
    g = at(server.url());
    EXPECT_TRUE(logs.contains("5 of 106 lines are not a report")) << logs.all();
    ASSERT_EQ(g->getPendingReports().reports().size(), 100u);
    ASSERT_TRUE(gametest::pumpUntil([&] { return g->getPendingReports().reports().empty(); }, 30))
        << server.requests().size() << " requests; " << g->getPendingReports().reports().size() << " left";
    // The server keeps the requests in the order they came. The first kept report was i = 5, so it
    // reads "0,6,1005": stage 1 + 5 % 7 = 6 and score 1005. Comparing by position shows that the
    // file's order was kept.
    const auto got = reportsReceived(server);
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(got[i], "0," + std::to_string(1 + (i + 5) % 7) + "," + std::to_string(1005 + i));
}

TEST_F(GameEnv, RankingAddressComesFromTheOptionThenTheEnvironmentThenTheDefault) {
    tv::AppConfig::set("ranking-url", "http://example.test:81/base/");
    setenv("TILVANE_RANKING_URL", "http://env.test/", 1);
    EXPECT_EQ(fresh()->getRankingUrl(), "http://example.test:81/base/");
    // Takes the option away, which is what lets the environment variable be seen; while both are
    // set, the option wins.
    tv::AppConfig::clear();
    EXPECT_EQ(fresh()->getRankingUrl(), "http://env.test/");
    setenv("TILVANE_RANKING_URL", "http://env.test/noslash", 1);
    // A missing slash is added at the end, because the request's path is joined straight onto this
    // address.
    EXPECT_EQ(fresh()->getRankingUrl(), "http://env.test/noslash/");
    // Environment variables belong to the whole process, so leaving it set would hide the default
    // here and reach the tests that run after this one.
    unsetenv("TILVANE_RANKING_URL");
    EXPECT_EQ(fresh()->getRankingUrl(), "http://127.0.0.1:8787/");
}

// ---------------------------------------------------------------------------------------------
// Device services

TEST_F(GameEnv, SoundEffectsFollowTheSettingAndTheTable) {
    GameData* g = fresh();
    tv::AudioEngine* audio = tv::AudioEngine::getInstance();
    g->soundOn = false;
    for (int id = -1; id < 8; ++id) g->soundFX(id);
    EXPECT_TRUE(audio->getPlayRecord().empty());

    g->soundOn = true;
    // Eight ids and four sounds: an id outside the table is passed over without a record. INT_MIN
    // is among them because it goes wrong easily in arithmetic on the index.
    for (int id : {-1, 0, 1, 2, 3, 4, 7, INT_MIN}) g->soundFX(id);
    const auto& played = audio->getPlayRecord();
    ASSERT_EQ(played.size(), 4u);
    const char* files[4] = {"sound/open_ok.ogg", "sound/open_error.ogg", "sound/touch.ogg",
                            "sound/change.ogg"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(played[i].file, files[i]);
        EXPECT_FALSE(played[i].loop);
        EXPECT_FLOAT_EQ(played[i].pitch, 1.0f);
        EXPECT_FLOAT_EQ(played[i].pan, 0.0f);
        EXPECT_FLOAT_EQ(played[i].gain, 1.0f);
    }
}

TEST_F(GameEnv, AdOperationsFollowTheAdFlag) {
    GameData* g = fresh();
    // The calls are recorded for the whole process, so what an earlier test left is removed first.
    tv::AdPlugin::clearCalls();
    isAdFlag = false;
    g->showAdmob();
    g->hideAdmob();
    g->showFontAd();
    EXPECT_TRUE(tv::AdPlugin::getCalls().empty());
    isAdFlag = true;
    g->showAdmob();
    g->hideAdmob();
    g->showFontAd();
    // The order matters as well as the names: the first two calls concern the home ad and the
    // third the game over one.
    EXPECT_EQ(tv::AdPlugin::getCalls(),
              (std::vector<std::string>{"show home", "hide home", "show gameover"}));
}

TEST_F(GameEnv, CommentLinkGoesThroughTheJavaBridge) {
    GameData* g = fresh();
    int calls = 0;
    g->gotoComment();  // nothing registered: nothing happens
    EXPECT_TRUE(logs.contains("not found")) << logs.all();

    // Registered under the same class and name, but taking a string. A lookup by name alone would
    // run this one.
    tv::JavaBridge::registerStaticMethod("org/tilvane/game/AppActivity", "gotoUrl", "(Ljava/lang/String;)V",
                                         [&] { ++calls; });
    g->gotoComment();
    EXPECT_EQ(calls, 0) << "another signature is another method";

    tv::JavaBridge::registerStaticMethod("org/tilvane/game/AppActivity", "gotoUrl", "()V", [&] { ++calls; });
    g->gotoComment();
    EXPECT_EQ(calls, 1);
}

}  // namespace
