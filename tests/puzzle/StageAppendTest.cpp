// Tests of the appending writer's checks: what it appends, and the files it refuses to touch.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "PuzzleTestSupport.h"
#include "puzzle/StageAppend.h"

namespace puzzle {
namespace {

// The name is joined to the fixture folder as plain text, so it may climb out of that folder: the
// board-size case below passes "../editor/other_size.dat".
std::string stageFixture(const std::string& name) {
    return puzzletest::readFile(std::string(TILVANE_STAGE_FIXTURES) + "/" + name);
}

// Builds a square stage with a filled cell (1) in the first corner and a given filled cell (4) in
// the last, so a test can see how the writer treats each. The id stays 0, as the writer has to
// number the stages itself. With side 4 the same helper makes the stage that must be refused.
StageData stage(const char* name, int side = 5) {
    StageData s{};
    s.width = s.height = side;
    s.valueA = 1;
    s.valueB = 800;
    std::snprintf(s.name, sizeof s.name, "%s", name);
    s.grid[0][0] = 1;
    s.grid[side - 1][side - 1] = 4;
    return s;
}

// Both buffers are refilled to full capacity before each reading, so two readings start from equal
// records and can be compared byte by byte afterwards.
int readCount(const std::string& text, std::vector<StageData>& out, std::vector<uint8_t>& open) {
    out.assign(kMaxStages, StageData{});
    open.assign(kMaxStages, 0);
    return readStageFile(text, "t.dat", out.data(), open.data(), kMaxStages, nullptr).count;
}

TEST(StageAppend, AppendsAfterTheRecordsAFileHolds) {
    const std::string old = stageFixture("append_base.dat");
    std::vector<StageData> before, after;
    std::vector<uint8_t> openBefore, openAfter;
    // The count comes from the fixture, so records may be added to it freely; with none, the
    // comparison loop further down would check nothing, hence the assertion.
    const int n = readCount(old, before, openBefore);
    ASSERT_GT(n, 0);
    std::string out;
    std::vector<StageData> existing;
    // The flags run parallel to the stages: "one" is closed and "two" is open.
    const AppendOutcome r = appendStagesToText(old, "append_base.dat", 5, false, {stage("one"), stage("two")},
                                               {false, true}, out, nullptr, &existing);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.firstId, n);
    EXPECT_EQ(static_cast<int>(existing.size()), n);
    ASSERT_EQ(readCount(out, after, openAfter), n + 2);
    // Compares whole records, name bytes behind the terminator included, so an old record must
    // read back exactly as it did before the append.
    for (int i = 0; i < n; ++i) EXPECT_EQ(std::memcmp(&before[i], &after[i], sizeof(StageData)), 0) << i;
    EXPECT_STREQ(after[n].name, "one");
    // The stage was handed in with id 0 and must come back with its index in the file.
    EXPECT_EQ(after[n + 1].id, n + 1);
    EXPECT_EQ(openAfter[n], 0);
    EXPECT_EQ(openAfter[n + 1], 1);
    // A given cell is written as a plain filled cell, as the editor writes its grid.
    EXPECT_EQ(after[n].grid[4][4], 1);
}

TEST(StageAppend, RefusesWhatWouldBeCorruptedOrLost) {
    // Starts with text so that the first refusal shows the output being cleared, not just left
    // alone; the later cases show that nothing is put into it.
    std::string out = "left over";
    struct Case {
        const char* why;
        std::string text;
        bool allowNew;
        std::vector<StageData> stages;
        const char* error;
    };
    std::vector<StageData> full(1, stage("x"));
    const std::vector<Case> cases = {
        {"an empty file", "", false, {stage("a")}, "missing, empty or unreadable"},
        {"a file shorter than its count",
         stageFixture("file_short.dat"),
         false,
         {stage("a")},
         "complete stages"},
        {"a count line without a number",
         stageFixture("count_no_number.dat"),
         false,
         {stage("a")},
         "complete stages"},
        {"text after the last record",
         stageFixture("trailing_text.dat"),
         false,
         {stage("a")},
         "does not read back whole"},
        {"a record of another board size",
         stageFixture("../editor/other_size.dat"),
         false,
         {stage("a")},
         "complete stages"},
        {"a stage without a name", stageFixture("example.dat"), false, {stage("")}, "cannot append"},
        {"a stage of no game size", stageFixture("example.dat"), false, {stage("a", 4)}, "cannot append"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const AppendOutcome r =
            appendStagesToText(c.text, "f.dat", 5, c.allowNew, c.stages, {}, out, nullptr);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(out.empty());
        // Only a part of the message is matched, so the rest of its wording may change.
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    // Full: 1500 records and one more.
    std::vector<StageData> many(kMaxStages, stage("m"));
    std::string big;
    // The full file is made by the writer itself, from empty text with new files allowed, so the
    // limit is tested on a file it accepts.
    ASSERT_TRUE(appendStagesToText("", "big.dat", 5, true, many, {}, big, nullptr).ok);
    const AppendOutcome over =
        appendStagesToText(big, "big.dat", 5, false, {stage("one more")}, {}, out, nullptr);
    EXPECT_FALSE(over.ok);
    EXPECT_NE(over.error.find("exceed the 1500"), std::string::npos) << over.error;
    // A new file is a file without stages.
    const AppendOutcome fresh =
        appendStagesToText("", "new.dat", 5, true, {stage("first")}, {}, out, nullptr);
    ASSERT_TRUE(fresh.ok);
    // A single stage gives a count line padded to three digits.
    EXPECT_EQ(out.substr(0, 4), "001\n");
}

}  // namespace
}  // namespace puzzle
