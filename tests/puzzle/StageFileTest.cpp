// Tests of the stage-file reader on fixture files, and of the editor's two writers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PuzzleTestSupport.h"
#include "puzzle/PageSlice.h"
#include "puzzle/StageFile.h"

namespace puzzle {
namespace {

// Binary mode keeps carriage returns and final line feeds as they are in the file, which several
// cases depend on. A missing fixture records a failure and yields empty text instead of stopping,
// since gtest's fatal assertions cannot be used in a function that returns a value.
std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(TILVANE_STAGE_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A catalogue table of one type, filled with a marker so untouched records can be recognised.
struct Table {
    StageData stages[kMaxStages];
    uint8_t open[kMaxStages];
    Table() {
        for (StageData& s : stages) {
            s = StageData{};
            // Records that are read get their index as id, so -77 can only mean that the slot was
            // not written; the 9 in the open flags does the same work, as a read flag is 0 or 1.
            s.id = -77;
            for (auto& row : s.grid)
                for (int& cell : row) cell = 7;  // what an earlier, larger stage left behind
        }
        std::memset(open, 9, sizeof open);
    }
};

// The table lives on the heap because of its size: 1500 grids of 25 by 25 four-byte cells are
// about 3.75 MB, too much for a stack on some platforms. The pointer also makes the result cheap
// to move.
struct Loaded {
    std::unique_ptr<Table> table = std::make_unique<Table>();
    StageFileReport report;
    std::vector<std::string> log;
};

using puzzletest::testSeed;

// Reads into a freshly marked table and keeps each log line, so a test can check what was reported
// as well as what was written. No side is passed here; the tests that read for one board size call
// the reader themselves.
Loaded load(const std::string& text, const std::string& name) {
    Loaded l;
    l.report = readStageFile(text, name, l.table->stages, l.table->open,
                             [&](const std::string& line) { l.log.push_back(line); });
    return l;
}

// Shows cells as their digits, so the givens 4 and 5 stay distinct from plain 1 and 0 when a row
// is compared.
std::string rowText(const StageData& s, int r) {
    std::string text;
    for (int c = 0; c < s.width; ++c) text += static_cast<char>('0' + s.grid[r][c]);
    return text;
}

// Puts the whole log into one string, so a single search finds a wanted piece in whichever line
// holds it, and a failure can print everything that was logged.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// The expected values in the order of the file's header line, except that width and height are one
// side, since a stage must be square.
struct Record {
    int id;
    int side;
    int valueB;
    int valueA;
    int open;
    std::string name;
    std::vector<std::string> rows;  // empty: not checked
};

// The declared number is what the count line says, before it is limited by the table and by the
// records that can be read. For count_above_capacity.dat that is 1600 declared and 2 read.
struct FileCase {
    const char* file;
    int count;
    int declared;
    std::vector<Record> records;      // checked from the first record on; may be fewer than count
    std::vector<std::string> logHas;  // each must appear in some log line; none means a clean read
};

const std::vector<std::string> kRing = {"01110", "11011", "10001", "11011", "01110"};
const std::vector<std::string> kCross = {"00100", "00100", "11111", "00100", "00100"};

// Each fixture is read without a side. A record that cannot be used, such as one with a missing
// field, a wrong size or a short row, ends the reading, and the count is the number of records
// before it. A fault that can be mended, such as a long name, a wrong id or an odd cell, only adds
// a log line, and the record still counts.
TEST(StageFileReader, FixtureFiles) {
    const std::vector<FileCase> cases = {
        {"example.dat", 1, 1, {{0, 5, 800, 1, 0, "name", kRing}}, {}},
        {"count_zero.dat", 0, 0, {}, {}},
        {"count_no_number.dat", 0, 0, {}, {"count_no_number.dat:1: count line"}},
        {"header_cat.dat",
         8,
         8,
         {{0, 10, 420, 2, 0, "filler0", {}},
          {1, 10, 420, 2, 0, "filler1", {}},
          {2, 10, 420, 2, 0, "filler2", {}},
          {3, 10, 420, 2, 0, "filler3", {}},
          {4, 10, 420, 2, 0, "filler4", {}},
          {5, 10, 420, 2, 0, "filler5", {}},
          {6, 10, 420, 2, 0, "filler6", {}},
          {7,
           10,
           420,
           2,
           1,
           "Cat",
           {"0000000000", "0110000110", "0111111110", "0101111010", "0111111110", "0111001110", "0011111100",
            "0001111000", "0000110000", "0000000000"}}},
         {}},
        {"open_flags.dat",
         4,
         4,
         {{0, 5, 800, 1, 0, "zero", {}},
          {1, 5, 800, 1, 1, "one", {}},
          {2, 5, 800, 1, 1, "two", {}},
          {3, 5, 800, 1, 1, "minus", {}}},
         {}},
        {"wide_grid_line.dat", 1, 1, {{0, 5, 800, 1, 0, "wide", kRing}}, {}},
        {"trailing_newline.dat", 1, 1, {{0, 5, 800, 1, 0, "ring", kRing}}, {}},
        {"givens.dat", 1, 1, {{0, 5, 800, 1, 0, "given", {"04410", "15511", "10001", "11011", "01110"}}}, {}},
        {"count_above_capacity.dat",
         2,
         1600,
         {{0, 5, 800, 1, 0, "first", kRing}, {1, 5, 800, 1, 0, "second", kCross}},
         {"count_above_capacity.dat:1: count 1600 is above the capacity of 1500",
          "file ends after 2 of 1500"}},
        {"file_short.dat",
         2,
         3,
         {{0, 5, 800, 1, 0, "ring", kRing}, {1, 5, 800, 1, 0, "cross", kCross}},
         {"file_short.dat:19: file ends inside record 2 (2 of 5 rows)"}},
        {"file_ends_after_header.dat",
         1,
         2,
         {{0, 5, 800, 1, 0, "ring", kRing}},
         {"file ends inside record 1 (0 of 5 rows)"}},
        {"missing_field.dat",
         1,
         3,
         {{0, 5, 800, 1, 0, "ring", kRing}},
         {"missing_field.dat:10: record 1: header has 6 of 7 fields, missing the name"}},
        {"empty_field.dat",
         1,
         3,
         {{0, 5, 800, 1, 0, "ring", kRing}},
         {"empty_field.dat:10: record 1: header field height is empty"}},
        {"empty_name.dat",
         1,
         2,
         {{0, 5, 800, 1, 0, "ring", kRing}},
         {"record 1: header field name is empty"}},
        {"bad_number.dat",
         1,
         2,
         {{0, 5, 800, 1, 0, "ring", kRing}},
         {"record 1: header field valueB is not a number"}},
        {"long_name.dat",
         1,
         1,
         {{0, 5, 800, 1, 0, std::string(31, 'A'), kRing}},
         {"long_name.dat:3: record 0: name of 40 bytes cut to 31"}},
        {"long_header.dat",
         2,
         2,
         {{0, 5, 800, 1, 0, "padded", kRing}, {1, 5, 800, 1, 0, std::string(31, 'x'), kCross}},
         {"long_header.dat:3: record 0: header line of 110 bytes",
          "long_header.dat:10: record 1: header line of 109 bytes"}},
        {"comma_in_name.dat", 1, 1, {{0, 5, 800, 1, 0, "cat", kRing}}, {"name ends at a comma"}},
        {"short_grid_line.dat",
         1,
         2,
         {{0, 5, 800, 1, 0, "ring", kRing}},
         {"short_grid_line.dat:12: record 1: grid line of 4 cells for width 5"}},
        {"size_too_small.dat",
         1,
         2,
         {{0, 5, 800, 1, 0, "ring", kRing}},
         {"record 1: size 4x4 is outside 5..25"}},
        {"size_too_large.dat",
         1,
         2,
         {{0, 5, 800, 1, 0, "ring", kRing}},
         {"record 1: size 26x26 is outside 5..25"}},
        {"not_square.dat",
         1,
         2,
         {{0, 5, 800, 1, 0, "ring", kRing}},
         {"record 1: stage is not square (10x5)"}},
        {"id_mismatch.dat",
         3,
         3,
         {{0, 5, 800, 1, 0, "a", kRing}, {1, 5, 800, 1, 0, "b", kCross}, {2, 5, 800, 1, 0, "c", {}}},
         {"id_mismatch.dat:10: record 1: id 5 differs from its index, taken as 1",
          "id 1 differs from its index, taken as 2"}},
        {"bad_cells.dat",
         1,
         1,
         {{0, 5, 800, 1, 0, "odd", {"01010", "10045", "40501", "11011", "01110"}}},
         {"bad_cells.dat:4: record 0: 1 characters", "bad_cells.dat:5: record 0: 2 characters",
          "bad_cells.dat:6: record 0: 2 characters"}},
        {"crlf.dat",
         2,
         2,
         {{0, 5, 800, 1, 0, "ring", kRing}, {1, 5, 800, 1, 1, "cross", kCross}},
         {"carriage returns"}},
        {"trailing_text.dat",
         1,
         1,
         {{0, 5, 800, 1, 0, "ring", kRing}},
         {"text after the last of 1 records is ignored"}},
        {"too_many_runs.dat", 1, 1, {{0, 25, 800, 3, 0, "stripes", {}}}, {"record 0: a line has 13 runs"}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.file);
        const Loaded l = load(readFixture(c.file), c.file);
        EXPECT_FALSE(l.report.emptyText);
        EXPECT_EQ(l.report.count, c.count);
        EXPECT_EQ(l.report.declaredCount, c.declared);
        // Ties the problem counter to the log: one line for each problem, neither more nor fewer.
        EXPECT_EQ(l.report.problems, static_cast<int>(l.log.size()));
        // An empty list is an expectation of its own. Without this check, a needless warning on a
        // good file would go unseen.
        if (c.logHas.empty()) {
            EXPECT_TRUE(l.log.empty()) << joined(l.log);
        }
        for (const std::string& want : c.logHas)
            EXPECT_NE(joined(l.log).find(want), std::string::npos)
                << "no log line with \"" << want << "\" in\n"
                << joined(l.log);
        // Only the listed records are compared, so a case may name fewer than it counts, but never
        // more: the slots behind the count still hold the marker.
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            const Record& want = c.records[i];
            const StageData& got = l.table->stages[i];
            SCOPED_TRACE("record " + std::to_string(i));
            EXPECT_EQ(got.id, want.id);
            EXPECT_EQ(got.width, want.side);
            EXPECT_EQ(got.height, want.side);
            EXPECT_EQ(got.valueB, want.valueB);
            EXPECT_EQ(got.valueA, want.valueA);
            EXPECT_EQ(l.table->open[i], want.open);
            EXPECT_STREQ(got.name, want.name.c_str());
            for (std::size_t r = 0; r < want.rows.size(); ++r)
                EXPECT_EQ(rowText(got, static_cast<int>(r)), want.rows[r]);
            // The table starts with 7 in each cell, so a reader that filled just the board would
            // leave sevens around it. For a 5x5 stage, 25 cells are the board and the other 600
            // must have been set to 0.
            int leftOver = 0;
            for (int r = 0; r < kMaxSide; ++r)
                for (int col = 0; col < kMaxSide; ++col)
                    if ((r >= got.height || col >= got.width) && got.grid[r][col] != 0) ++leftOver;
            EXPECT_EQ(leftOver, 0) << "cells outside the stage keep old values";
        }
        // Nothing at or past the new count was written, not even by the record that failed.
        for (int i = c.count; i < kMaxStages; ++i) {
            // Either marker gone means that a slot was touched. Stopping at the first one keeps a
            // broken reader from reporting up to 1500 failures.
            if (l.table->stages[i].id != -77 || l.table->open[i] != 9) {
                ADD_FAILURE() << "record " << i << " past the count was written";
                break;
            }
        }
    }
}

// What a file of one board size holds, read as the game reads it (side given): records of another
// size are skipped and the rest read on; short lines never merge into a row; long names are cut
// between characters; text after the last record is reported, so a writer can refuse to go on.
TEST(StageFileReader, RecordsAsTheGameLoadsThem) {
    // The same checks as above, with the board size as a further input. One fixture may appear
    // several times, since the side decides which of its records count.
    struct Case {
        const char* file;
        int side;
        int count;
        std::vector<std::string> names;
        std::vector<std::vector<std::string>> rows;  // per record; empty: not checked
        std::vector<std::string> logHas;
        // What readsWhole says of the report. A cut name leaves it true, while a skipped record, a
        // broken one or text behind the last one makes it false.
        bool whole;
    };
    // A name has room for 31 bytes. Ten three-byte characters fill 30 and an eleventh would end at
    // byte 33, so it is dropped whole and one byte stays unused.
    const std::string thirtyA(30, 'A');
    // other_size.dat holds stages of side 5, 10 and 5. Read as 5 it gives two records, read as 10
    // it gives one, and with side 0 it gives all three without a log line.
    const Case cases[] = {
        {"other_size.dat",
         5,
         2,
         {"ring", "cross"},
         {kRing, kCross},
         {"other_size.dat:10: record 1 is 10x10 in a file of 5x5 stages; skipped"},
         false},
        // The tools read any size, as before.
        {"other_size.dat", 0, 3, {"ring", "big", "cross"}, {kRing, {}, kCross}, {}, true},
        {"other_size.dat",
         10,
         1,
         {"big"},
         {},
         {"record 0 is 5x5 in a file of 10x10 stages; skipped",
          "record 2 is 5x5 in a file of 10x10 stages; skipped"},
         false},
        {"short_lines_merged.dat",
         5,
         1,
         {"ring"},
         {kRing},
         {"short_lines_merged.dat:12: record 1: grid line of 2 cells for width 5"},
         false},
        {"utf8_long_name.dat",
         5,
         2,
         {thirtyA, "\u732b\u732b\u732b\u732b\u732b\u732b\u732b\u732b\u732b\u732b"},
         {kRing, kCross},
         {"utf8_long_name.dat:3: record 0: name of 33 bytes cut to 30",
          "utf8_long_name.dat:10: record 1: name of 33 bytes cut to 30"},
         true},
        {"trailing_text.dat", 5, 1, {"ring"}, {kRing}, {"text after the last of 1 records"}, false},
        {"example.dat", 5, 1, {"name"}, {kRing}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " as " + std::to_string(c.side));
        Loaded l;
        l.report = readStageFile(
            readFixture(c.file), c.file, l.table->stages, l.table->open,
            [&](const std::string& line) { l.log.push_back(line); }, c.side);
        // A skipped record does not use up a slot, so the count is the number of records kept and
        // not the position reached in the file.
        EXPECT_EQ(l.report.count, c.count) << joined(l.log);
        EXPECT_EQ(readsWhole(l.report), c.whole) << joined(l.log);
        for (const std::string& want : c.logHas)
            EXPECT_NE(joined(l.log).find(want), std::string::npos) << "no \"" << want << "\" in\n"
                                                                   << joined(l.log);
        if (c.logHas.empty()) {
            EXPECT_TRUE(l.log.empty()) << joined(l.log);
        }
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const StageData& got = l.table->stages[i];
            SCOPED_TRACE("record " + std::to_string(i));
            // Ids must follow the slots without a gap: "cross" is record 2 in the file, yet it has
            // id 1 when read as side 5, because "big" before it was skipped.
            EXPECT_EQ(got.id, static_cast<int>(i));
            EXPECT_STREQ(got.name, c.names[i].c_str());
            if (i < c.rows.size()) {
                for (std::size_t r = 0; r < c.rows[i].size(); ++r)
                    EXPECT_EQ(rowText(got, static_cast<int>(r)), c.rows[i][r]);
            }
        }
        // The slot right behind the last kept record would show a skipped or broken record that
        // was written before it was turned down.
        EXPECT_EQ(l.table->stages[c.count].id, -77) << "nothing past the count";
    }
    // The skipped record's open flag does not move onto its neighbour.
    Loaded l;
    l.report = readStageFile(readFixture("other_size.dat"), "x", l.table->stages, l.table->open, nullptr, 5);
    EXPECT_EQ(l.table->open[0], 0);
    // This is the flag of "cross", which was third in the file and is second in the table, so
    // record and flag have to move together.
    EXPECT_EQ(l.table->open[1], 1);
}

// The limit is 31 bytes, one less than the name field, which leaves room for the terminator. With
// 28 letters a four-byte character would end at byte 32 and is dropped; with 27 it ends at byte 31
// and stays, and only the x behind it goes.
TEST(StageFileNames, CutBetweenCharactersAndBlankNames) {
    const std::string thirty(30, 'n');
    struct Case {
        std::string in, out;
    };
    const Case cuts[] = {
        {"Cat", "Cat"},
        {std::string(31, 'a'), std::string(31, 'a')},
        {std::string(40, 'a'), std::string(31, 'a')},
        {thirty + "\xc3\xa9", thirty},  // its second byte is the 32nd: the letter goes whole
        {thirty + "a\xc3\xa9", thirty + "a"},
        {thirty + "\xe7\x8c\xab", thirty},  // a three-byte character over the end goes whole
        {std::string(28, 'n') + "\xf0\x9f\x90\xb1", std::string(28, 'n')},
        {std::string(27, 'n') + "\xf0\x9f\x90\xb1x", std::string(27, 'n') + "\xf0\x9f\x90\xb1"},
        // Found by fuzzing: bytes that are no UTF-8 were cut to nothing, an empty name that the
        // writer then wrote as "untitled". They are cut at the limit.
        {std::string(53, '\x80'), std::string(31, '\x80')},
        {"ab" + std::string(40, '\xbf'), "ab" + std::string(29, '\xbf')},
    };
    for (const Case& c : cuts) EXPECT_EQ(std::string(cutName(c.in)), c.out) << c.in;
    // A name is blank when it is empty or holds only spaces. One letter among spaces is enough to
    // make it a name, and so is a character outside ASCII.
    for (const char* blank : {"", " ", "     "}) EXPECT_TRUE(nameIsBlank(blank)) << "'" << blank << "'";
    for (const char* name : {"a", " a ", "\xce\xa9"}) EXPECT_FALSE(nameIsBlank(name)) << name;
}

// A count of 0 is also what "000" gives, so the emptyText flag is what lets a caller tell a file
// without text from a file without stages. Nothing is logged and the table stays as it was.
TEST(StageFileReader, EmptyTextKeepsThePreviousCount) {
    const Loaded l = load(readFixture("empty.dat"), "empty.dat");
    EXPECT_TRUE(l.report.emptyText);
    EXPECT_EQ(l.report.count, 0);
    EXPECT_TRUE(l.log.empty());
    EXPECT_EQ(l.table->stages[0].id, -77);
}

// Found by fuzzing: a NUL byte in a name used to make an empty name that the writer then
// turned into a file the reader refuses. The name ends at the NUL; nothing is left of it, the
// record is refused like any empty name.
TEST(StageFileReader, NameEndsAtANulByte) {
    const std::string grid = "\n01110\n11011\n10001\n11011\n01110";
    // The NUL is added as a single char because a literal with a NUL inside would end there when
    // turned into a string. The expression starts from a std::string, so each plus joins text.
    const std::string cut = std::string("002\n---------------\n0,5,5,800,1,0,Ca") + '\0' + "t" + grid +
                            "\n---------------\n1,5,5,800,1,0," + '\0' + "dog" + grid;
    const Loaded l = load(cut, "nul.dat");
    // Two records are declared and one is kept: the first name is cut to "Ca", while the second
    // begins with the NUL, has nothing left and ends the reading.
    ASSERT_EQ(l.report.count, 1) << joined(l.log);
    EXPECT_STREQ(l.table->stages[0].name, "Ca");
    EXPECT_NE(joined(l.log).find("NUL"), std::string::npos);
    EXPECT_NE(joined(l.log).find("name is empty"), std::string::npos);
    // What is kept writes back to a file that reads the same.
    const Loaded back = load(writeStageFile(l.table->stages, l.table->open, 1), "back.dat");
    ASSERT_EQ(back.report.count, 1);
    EXPECT_STREQ(back.table->stages[0].name, "Ca");
}

// The file declares eight stages and the table has room for three. Members lie in memory in the
// order they are declared, so records written past the third slot would run over the flags and
// into the guard behind them.
TEST(StageFileReader, NeverWritesPastASmallTable) {
    struct {
        StageData stages[3];
        uint8_t open[3];
        StageData guard;
        uint8_t openGuard;
    } small{};
    // Both guards get values that the reader would not produce, so a change in either points to a
    // write outside the table.
    small.guard.id = 4242;
    small.openGuard = 42;
    int lines = 0;
    const StageFileReport report =
        readStageFile(readFixture("header_cat.dat"), "header_cat.dat", small.stages, small.open, 3,
                      [&](const std::string&) { ++lines; });
    EXPECT_EQ(report.count, 3);
    // The report keeps the number from the count line even though reading was limited to three, so
    // a caller can still see that stages were left out.
    EXPECT_EQ(report.declaredCount, 8);
    EXPECT_EQ(lines, 1);  // the clamp
    EXPECT_STREQ(small.stages[2].name, "filler2");
    EXPECT_EQ(small.guard.id, 4242);
    EXPECT_EQ(small.openGuard, 42);
    EXPECT_EQ(readStageFile("001", "x", nullptr, nullptr, 5, nullptr).count, 0);  // no table, no writes
}

// readStageFile reads well-formed records by a fast path and leaves the rest to the checked reader;
// on any text the two must agree on everything: the report, each log line, every byte of the table
// (records past the count untouched). Random files of every width from 5 to 25 (the fast path works
// in 8-byte words, so 8, 9, 16, 17, 24 and 25 sit on its edges), then the same files with a few
// bytes changed, inserted, dropped or cut off, and the fixture files, read for any size and as a tab.
TEST(StageFileReader, FastPathReadsExactlyAsTheCheckedReader) {
    constexpr int kCapacity = 24;  // small, so a count above it comes up among the mutations
    struct Reading {
        StageFileReport report;
        std::vector<std::string> log;
        std::vector<StageData> stages;
        std::vector<uint8_t> open;
    };
    // Runs one of the two readers on a table where each name byte and each cell is marked. The
    // markers are the same for both, so a byte that one reader sets and the other leaves alone
    // shows up as a difference between the tables.
    auto read = [](bool fast, const std::string& text, int side) {
        Reading r;
        StageData marker{};
        marker.id = -77;
        std::memset(marker.name, 'Z', sizeof marker.name);
        for (auto& row : marker.grid)
            for (int& cell : row) cell = 7;
        r.stages.assign(kCapacity, marker);
        r.open.assign(kCapacity, 9);
        const StageLog log = [&](const std::string& line) { r.log.push_back(line); };
        // The text alone in a block of its own size, so a read past its end is a fault the
        // sanitizer build sees.
        const std::unique_ptr<char[]> bytes(new char[text.size()]);
        std::memcpy(bytes.get(), text.data(), text.size());
        const std::string_view exact(bytes.get(), text.size());
        // Both calls get the same arguments, name and side included, since the file name is part
        // of the log lines that are compared.
        r.report =
            fast ? readStageFile(exact, "f.dat", r.stages.data(), r.open.data(), kCapacity, log, side)
                 : readStageFileChecked(exact, "f.dat", r.stages.data(), r.open.data(), kCapacity, log, side);
        return r;
    };
    // Reads the text with both readers and compares the results, quoting at most 400 bytes of it
    // on failure. The return value tells the caller whether to go on.
    auto expectSame = [&](const std::string& text, int side, const std::string& what) {
        const Reading fast = read(true, text, side);
        const Reading checked = read(false, text, side);
        const std::string where = what + " read as " + std::to_string(side) + ":\n" + text.substr(0, 400);
        EXPECT_EQ(fast.report.count, checked.report.count) << where;
        EXPECT_EQ(fast.report.declaredCount, checked.report.declaredCount) << where;
        EXPECT_EQ(fast.report.emptyText, checked.report.emptyText) << where;
        EXPECT_EQ(fast.report.trailingText, checked.report.trailingText) << where;
        EXPECT_EQ(fast.report.problems, checked.report.problems) << where;
        EXPECT_EQ(fast.log, checked.log) << where;
        // Goes through the whole table and not just up to the count, so a reader that touches a
        // slot behind its last record is caught too.
        for (int i = 0; i < kCapacity; ++i) {
            if (std::memcmp(&fast.stages[i], &checked.stages[i], sizeof(StageData)) != 0 ||
                fast.open[i] != checked.open[i]) {
                ADD_FAILURE() << "record " << i << " differs, " << where;
                break;
            }
        }
        // HasFailure looks at the whole test so far, which comes to the same here because the
        // callers stop at the first false.
        return !::testing::Test::HasFailure();
    };

    // All random choices come from this one generator in turn, so the seed fixes the whole run. An
    // added or removed pick changes each file and mutation that follows it.
    std::mt19937 rng(testSeed());
    // Gives 0 to n - 1. n must be above 0, as the remainder would otherwise divide by zero; the
    // callers make sure of it by adding 1 or by checking for empty text first.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int kWidths[] = {5, 6, 7, 8, 9, 10, 13, 15, 16, 17, 20, 21, 23, 24, 25};
    const int kCells[] = {0, 1, 4, 5};
    // Names are put together from single bytes, so the two multi-byte characters in here are often
    // torn apart, and the last byte is a continuation byte without a start. This brings up names
    // that are not valid UTF-8.
    const std::string kNameBytes = "Abc xyz-_09\xC3\xA9\xE7\x8C\xAB\x80";
    auto randomFile = [&] {
        // Gives 0 to 19 stages for a table of 24, so an unchanged file fits and only an edited
        // count line can go above the capacity.
        const int count = pick(kCapacity - 4);
        // One file in three has the same width throughout, which reading for a given side expects;
        // 0 means that each stage draws its own.
        const int oneWidth = pick(3) == 0 ? kWidths[pick(std::size(kWidths))] : 0;
        std::vector<StageData> stages(static_cast<std::size_t>(count));
        std::vector<uint8_t> open(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            StageData& st = stages[static_cast<std::size_t>(i)];
            st = StageData{};
            // About one id in fifteen is drawn from -3 to 36 instead of taken from the index, so
            // the report of a wrong id, and negative ids, come up as well.
            st.id = pick(15) == 0 ? pick(40) - 3 : i;
            st.width = st.height = oneWidth ? oneWidth : kWidths[pick(std::size(kWidths))];
            st.valueA = pick(9) - 3;
            // A third of the values run up to nearly two thousand million, so numbers of nine and
            // ten digits are read and not just short ones.
            st.valueB = pick(3) == 0 ? pick(2000000000) : pick(2000);
            // At least one byte, and at most one less than the field holds, so the zeroed last
            // byte still ends the name.
            const int nameLength = 1 + pick(kNameSize - 1);
            for (int k = 0; k < nameLength; ++k)
                st.name[k] = kNameBytes[static_cast<std::size_t>(pick(static_cast<int>(kNameBytes.size())))];
            const bool stripes = pick(6) == 0;  // lines of more runs than a clue shows, on wide boards
            // In the striped stages every second cell is filled, with 1 on even rows and 4 on odd
            // ones, and the cells between are 0 or the empty given 5. The top row of a 25 wide
            // board then has 13 runs. In the others, a third of the cells are forced to 0.
            for (int r = 0; r < st.height; ++r)
                for (int c = 0; c < st.width; ++c)
                    st.grid[r][c] = stripes ? ((r + c) % 2 == 0 ? 1 + 3 * (r % 2) : 5 * (c % 3 == 0))
                                            : kCells[pick(4)] * (pick(3) != 0);
            open[static_cast<std::size_t>(i)] = static_cast<uint8_t>(pick(2));
        }
        std::string text = writeStageFile(stages.data(), open.data(), count);
        // The writer puts no line feed after the last row, so one is added to some files to cover
        // both endings.
        if (pick(3) == 0) text += '\n';
        return text;
    };
    // Digits, separators, line ends, a sign, a letter, a NUL and halves of multi-byte characters:
    // bytes that mean something in the format or do not belong where they land. The NUL is added
    // as a char so that it does not end the literal.
    const std::string kEdits = std::string("0145 2999\n\r,-x") + '\0' + "\xC3\x80";
    // Edits of one line, where the format's rules meet: a carriage return or a byte at its end, one
    // byte fewer, a line dropped, doubled, split, or joined to the next (with or without a digit for
    // the line feed); often near the end of the text, where the fast path cannot read whole words.
    auto editLine = [&](const std::string& text) {
        std::vector<std::string> lines;
        // Splits at each line feed and keeps the last piece even when it is empty, so joining the
        // pieces again gives the same text. There is always at least one line, which the choice of
        // a line below needs.
        for (std::size_t at = 0;;) {
            const std::size_t feed = text.find('\n', at);
            lines.push_back(text.substr(at, feed == std::string::npos ? std::string::npos : feed - at));
            if (feed == std::string::npos) break;
            at = feed + 1;
        }
        const int n = static_cast<int>(lines.size());
        // Half of the edits go to one of the last four lines. In a text of two lines a pick of 3
        // would give 2 - 1 - 3 = -2, which the max turns into the first line.
        const std::size_t i = static_cast<std::size_t>(pick(2) == 0 ? std::max(0, n - 1 - pick(4)) : pick(n));
        // This refers into the vector, so an edit that removes or inserts lines must be done with
        // it by then; erasing the line behind it leaves it valid.
        std::string& line = lines[i];
        switch (pick(10)) {
            case 9:  // joined by a cell digit: every other byte stays where it was
                if (i + 1 < lines.size()) {
                    line += "1" + lines[i + 1];
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i + 1));
                }
                break;
            case 0:
                line += '\r';
                break;
            case 8:
                // The position may equal the length, so the byte can also go at the very end, and
                // an empty line is handled too.
                line.insert(static_cast<std::size_t>(pick(static_cast<int>(line.size()) + 1)), 1,
                            kEdits[static_cast<std::size_t>(pick(static_cast<int>(kEdits.size())))]);
                break;
            case 1:
                line += kEdits[static_cast<std::size_t>(pick(static_cast<int>(kEdits.size())))];
                break;
            case 2:
                if (!line.empty()) line.pop_back();
                break;
            case 3:
                if (!line.empty()) line.erase(0, 1);
                break;
            case 4:
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            case 5:
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), line);
                break;
            case 6:
                // The line feed goes inside this one element and makes two lines of it only when
                // the text is joined again.
                line.insert(line.size() / 2, "\n");
                break;
            // This is the pick of 7: two lines become one with nothing between them, so all later
            // bytes move forward by one. On the last line there is nothing to join and the text
            // stays as it was.
            default:
                if (i + 1 < lines.size()) {
                    line += lines[i + 1];
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i + 1));
                }
                break;
        }
        std::string out;
        // Line feeds go between the lines and not after the last, which mirrors the split above.
        for (std::size_t k = 0; k < lines.size(); ++k) out += (k ? "\n" : "") + lines[k];
        return out;
    };
    // Takes the text by value, so the caller's copy stays whole for the next mutation. Half of the
    // calls edit one line and the others change one to three single bytes.
    auto mutate = [&](std::string text) {
        if (pick(2) == 0) return editLine(text);
        // A cut can leave no text at all, and then there is no position left to pick, so the loop
        // ends early.
        for (int edits = 1 + pick(3); edits > 0 && !text.empty(); --edits) {
            const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(text.size())));
            const char byte = kEdits[static_cast<std::size_t>(pick(static_cast<int>(kEdits.size())))];
            switch (pick(4)) {
                case 0:
                    text[at] = byte;
                    break;
                case 1:
                    text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte);
                    break;
                case 2:
                    text.erase(at, 1);
                    break;
                default:
                    // Cuts the text at a random byte, which may be in the middle of a number, a
                    // name or a row.
                    text.resize(at);
                    break;
            }
        }
        return text;
    };
    // The edges the fast path must leave to the checked reader, each certain to come up.
    const std::string ring = "01110\n11011\n10001\n11011\n01110";
    const std::string sep = "---------------\n";
    // A 21 by 21 board that is empty but for its fourth row, where filled cells on the even
    // columns 0 to 20 make eleven runs. The rows are separated by line feeds, with none at the
    // end.
    const std::string stripes21 = [] {
        std::string rows;
        for (int r = 0; r < 21; ++r)
            rows += (r ? "\n" : "") + std::string(r == 3 ? "101010101010101010101" : "0") +
                    std::string(r == 3 ? 0 : 20, '0');
        return rows;
    }();
    // A 25 x 25 board whose rows hold `rowRuns` runs and whose last column holds `lastColumnRuns`.
    auto board25 = [](int rowRuns, int lastColumnRuns) {
        std::string rows;
        for (int r = 0; r < 25; ++r) {
            std::string line(25, '0');
            // Only the top row gets these runs, on columns 0, 2, 4 and so on. Thirteen is the most
            // that fits, with the last one on column 24.
            for (int k = 0; k < rowRuns && r == 0; ++k) line[static_cast<std::size_t>(2 * k)] = '1';
            // Puts a given filled cell on every second row of the last column; eleven runs use the
            // rows 0 to 20. The top row takes one of them as well, so board25(12, 13) has 13
            // filled cells in its top row.
            if (r % 2 == 0 && r / 2 < lastColumnRuns) line[24] = '4';
            rows += (r ? "\n" : "") + line;
        }
        return "001\n---------------\n0,25,25,800,3,0,runs\n" + rows;
    };
    // Most of these come in pairs around a limit: 2147483647 is the largest value of a 32-bit int
    // and the next number no longer fits; a name of 31 bytes fits and one of 32 is cut. Others
    // vary a line end, a sign, or the last bytes of the text, where one byte more or less decides
    // whether the last row is complete.
    const std::string edges[] = {
        board25(10, 10),
        board25(11, 0),
        board25(0, 11),
        board25(12, 13),
        "001\n" + sep + "0,5,5,800,1,0,ring\r\n" + ring,
        "001\r\n" + sep + "0,5,5,800,1,0,ring\n" + ring,
        "001\n---------------\r\n0,5,5,800,1,0,ring\n" + ring,
        "001\n" + sep + "0,5,5,999999999,1,0,nine digits\n" + ring,
        "001\n" + sep + "0,5,5,2147483647,1,0,ten digits\n" + ring,
        "001\n" + sep + "0,5,5,2147483648,1,0,past the top\n" + ring,
        "001\n" + sep + "0,5,5,99999999999,1,0,eleven digits\n" + ring,
        "001\n" + sep + "-0,5,5,-800,-1,-0,minus\n" + ring,
        "001\n" + sep + "0,+5,5,800,1,0,plus\n" + ring,
        "001\n" + sep + "0,5,5,800,1,0,ring\n" + ring + "\r",
        "001\n" + sep + "0,5,5,800,1,0,ring\n" + ring + "0",
        "001\n" + sep + "0,5,5,800,1,0,ring\n" + ring + "\n\n",
        "001\n" + sep + "0,5,5,800,1,0," + std::string(31, 'n') + "\n" + ring,
        "001\n" + sep + "0,5,5,800,1,0," + std::string(32, 'n') + "\n" + ring,
        "001\n" + sep + "0,21,21,800,3,0,eleven runs\n" + stripes21,
        "001\n" + sep + "0,21,21,800,3,0,eleven runs\n" + stripes21.substr(0, stripes21.size() - 1),
    };
    // Each text is read for any size and for side 5, so the larger boards also go through the
    // skipping of other sizes. The first difference ends the test, as later ones would mostly
    // repeat it.
    for (const std::string& text : edges)
        for (const int side : {0, 5})
            if (!expectSame(text, side, "edge case")) return;

    const int kSides[] = {0, 5, 10, 15, 20, 25};
    // Each file is compared as written and then in eight changed forms, which makes 600 x 9 = 5400
    // comparisons. Each mutation starts from the unchanged text, so damage does not pile up.
    for (int f = 0; f < 600; ++f) {
        const std::string text = randomFile();
        const int side = kSides[pick(std::size(kSides))];
        if (!expectSame(text, side, "random file " + std::to_string(f))) return;
        for (int m = 0; m < 8; ++m)
            if (!expectSame(mutate(text), side,
                            "mutation " + std::to_string(m) + " of file " + std::to_string(f)))
                return;
    }
    // Takes whatever lies directly in the fixture folder, so a new fixture is covered without
    // being listed here. The order of the entries is not fixed, which is why the file name goes
    // into the message.
    for (const auto& entry : std::filesystem::directory_iterator(TILVANE_STAGE_FIXTURES))
        for (const int side : {0, 5, 10, 25})
            if (!expectSame(puzzletest::readFile(entry.path().string()), side,
                            entry.path().filename().string()))
                return;
}

// ---- writers -----------------------------------------------------------------------------------

StageData makeStage(int id, int side, const std::vector<std::string>& rows, const char* name,
                    int valueB = 800, int valueA = 1) {
    // The record starts zeroed, so rows that are not given stay empty and the name is terminated
    // even when it fills all the bytes copied. Each row that is given must have at least as many
    // characters as the side, as the loop does not check its length.
    StageData s{};
    s.id = id;
    s.width = s.height = side;
    s.valueA = valueA;
    s.valueB = valueB;
    std::strncpy(s.name, name, kNameSize - 1);
    for (int r = 0; r < side && r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < side; ++c) s.grid[r][c] = rows[r][c] - '0';
    return s;
}

// Compares what a file can hold: the numbers, the name up to its terminator and the cells inside
// the board. Bytes behind the name and cells outside the board do not count. Open flags are kept
// outside the record, so the tests compare them separately.
bool sameRecord(const StageData& a, const StageData& b) {
    if (a.id != b.id || a.width != b.width || a.height != b.height || a.valueA != b.valueA ||
        a.valueB != b.valueB || std::strcmp(a.name, b.name) != 0)
        return false;
    for (int r = 0; r < a.height; ++r)
        for (int c = 0; c < a.width; ++c)
            if (a.grid[r][c] != b.grid[r][c]) return false;
    return true;
}

// The field is padded with zeros to three digits and grows to four from 1000 on, so 5 gives "005"
// and 1500 gives "1500".
TEST(StageFileWriter, CountField) {
    const std::pair<int, const char*> cases[] = {{0, "000"},     {5, "005"},     {80, "080"},   {999, "999"},
                                                 {1000, "1000"}, {1234, "1234"}, {1500, "1500"}};
    for (const auto& [count, text] : cases) EXPECT_EQ(countField(count), text) << count;
}

// Fixes the exact bytes, since a round trip alone would also pass if reader and writer shared a
// mistake. Line feeds separate the lines, so the last row has none after it. A file without stages
// is the exception: it is "000" with a line feed.
TEST(StageFileWriter, FullRewriteIsTheFormatByteForByte) {
    const StageData one = makeStage(0, 5, kRing, "name");
    const uint8_t closed = 0;
    EXPECT_EQ(writeStageFile(&one, &closed, 1), readFixture("example.dat"));
    EXPECT_EQ(writeStageFile(nullptr, nullptr, 0), "000\n");
    const StageData two[2] = {one, makeStage(1, 5, kCross, "cross", 420, 2)};
    const uint8_t flags[2] = {0, 1};
    EXPECT_EQ(writeStageFile(two, flags, 2),
              "002\n---------------\n0,5,5,800,1,0,name\n01110\n11011\n10001\n11011\n01110\n"
              "---------------\n1,5,5,420,2,1,cross\n00100\n00100\n11111\n00100\n00100");
}

// Writes 60 random stages and reads them back. Unlike an append, the full rewrite keeps the givens
// 4 and 5, so the cells must return as they were and not as plain 1 and 0.
TEST(StageFileWriter, RoundTripOfRandomStages) {
    std::mt19937 rng(testSeed());
    constexpr int kCount = 60;
    std::vector<StageData> stages(kCount);
    std::vector<uint8_t> flags(kCount);
    const char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 _-";
    const int kCells[] = {0, 1, 4, 5};
    for (int i = 0; i < kCount; ++i) {
        StageData& s = stages[i];
        s = StageData{};
        s.id = i;
        // Gives one of the sides 5, 10, 15, 20 and 25.
        s.width = s.height = 5 * (1 + static_cast<int>(rng() % 5));
        s.valueA = static_cast<int>(rng() % 7) - 2;
        s.valueB = static_cast<int>(rng() % 2000);
        const int nameLength = 1 + static_cast<int>(rng() % 31);
        // The size of the array counts its terminator, so one is taken off to keep a NUL from
        // ending the name early.
        for (int k = 0; k < nameLength; ++k) s.name[k] = kNameChars[rng() % (sizeof kNameChars - 1)];
        for (int r = 0; r < s.height; ++r)
            for (int c = 0; c < s.width; ++c) s.grid[r][c] = kCells[rng() % 4];
        flags[i] = static_cast<uint8_t>(rng() % 2);
    }
    const Loaded l = load(writeStageFile(stages.data(), flags.data(), kCount), "roundtrip.dat");
    ASSERT_EQ(l.report.count, kCount);
    // Random cells easily make a line of many runs, and the reader reports those. Lines about
    // anything else would mean that the writer made something the reader does not like.
    for (const std::string& line : l.log)
        EXPECT_NE(line.find("runs"), std::string::npos) << line;  // noise pictures
    for (int i = 0; i < kCount; ++i) {
        EXPECT_TRUE(sameRecord(l.table->stages[i], stages[i])) << "record " << i;
        EXPECT_EQ(l.table->open[i], flags[i]) << "record " << i;
    }
}

// A comma would end the name early, a line break would end the header line and an empty name would
// make the reader refuse the record. The writer puts a space for the first two and "untitled" for
// the last, and the result must read without a log line.
TEST(StageFileWriter, NamesThatWouldBreakTheFileAreMended) {
    const StageData stages[3] = {makeStage(0, 5, kRing, "cat,dog"), makeStage(1, 5, kCross, "two\nlines"),
                                 makeStage(2, 5, kRing, "")};
    const Loaded l = load(writeStageFile(stages, nullptr, 3), "names.dat");
    ASSERT_EQ(l.report.count, 3);
    EXPECT_TRUE(l.log.empty()) << joined(l.log);
    EXPECT_STREQ(l.table->stages[0].name, "cat dog");
    EXPECT_STREQ(l.table->stages[1].name, "two lines");
    EXPECT_STREQ(l.table->stages[2].name, "untitled");
    // The bottom row of the last record would be off if the line break in the second name had got
    // into the file and moved the lines behind it.
    EXPECT_EQ(rowText(l.table->stages[2], 4), "01110");
}

// Ids follow the index, so a file made of these stages reads without a report of wrong ids, and
// the tests can demand an empty log.
std::vector<StageData> manyStages(int count) {
    std::vector<StageData> stages;
    for (int i = 0; i < count; ++i) stages.push_back(makeStage(i, 5, i % 2 ? kRing : kCross, "page"));
    return stages;
}

// Checks both sides of the step from three digits to four: 999 still fills the short field
// exactly, while 1000 and 1001 need the wider one.
TEST(StageFileWriter, FourDigitCountFromOneThousand) {
    for (int count : {999, 1000, 1001}) {
        const std::vector<StageData> stages = manyStages(count);
        const std::string text = writeStageFile(stages.data(), nullptr, count);
        EXPECT_EQ(text.substr(0, text.find('\n')), countField(count));
        const Loaded l = load(text, "many.dat");
        EXPECT_EQ(l.report.count, count);
        EXPECT_TRUE(l.log.empty()) << joined(l.log);
    }
}

TEST(StageFileAppend, AddsOneRecordAndKeepsTheOthers) {
    const std::string old = readFixture("append_base.dat");
    const Loaded before = load(old, "append_base.dat");
    ASSERT_EQ(before.report.count, 4);

    // Givens of a loaded stage are written as plain filled / empty cells.
    StageData added = makeStage(99, 10, {"1111111111", "4000000005", "1010101010"}, "name", 420, 2);
    std::string out;
    ASSERT_EQ(appendStage(old, before.report.count, added, false, out), AppendStatus::Ok);
    EXPECT_EQ(out.substr(0, 3), "005");
    // From 4 to 5 the count keeps its three digits, so all the old text behind it must stand
    // unchanged at the same offsets.
    EXPECT_EQ(out.substr(3, old.size() - 3), old.substr(3));
    // The header starts with a line feed because the old text ends without one. The id in it is 4,
    // the number of records before it.
    const std::string header = "\n---------------\n4,10,10,420,2,0,name\n";
    EXPECT_EQ(out.substr(old.size(), header.size()), header);
    EXPECT_EQ(out.back(), '0');  // still no line feed at the end

    const Loaded after = load(out, "appended.dat");
    ASSERT_EQ(after.report.count, 5);
    EXPECT_TRUE(after.log.empty()) << joined(after.log);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(sameRecord(after.table->stages[i], before.table->stages[i])) << i;
        EXPECT_EQ(after.table->open[i], before.table->open[i]) << i;
    }
    const StageData& got = after.table->stages[4];
    EXPECT_EQ(got.id, 4);
    EXPECT_EQ(got.width, 10);
    EXPECT_EQ(rowText(got, 0), "1111111111");
    // The row was given as 4000000005: the filled given becomes 1 and the empty given becomes 0.
    EXPECT_EQ(rowText(got, 1), "1000000000");
    EXPECT_EQ(rowText(got, 2), "1010101010");
    EXPECT_EQ(rowText(got, 9), "0000000000");
    EXPECT_EQ(after.table->open[4], 0);

    // And the next append goes on from there.
    std::string again;
    // Works on the output of the first append, which shows that an appended file is a proper base
    // for the next one. This time the stage is open, and the flag must arrive as 1.
    ASSERT_EQ(appendStage(out, 5, makeStage(0, 5, kRing, "open one"), true, again), AppendStatus::Ok);
    const Loaded third = load(again, "again.dat");
    ASSERT_EQ(third.report.count, 6);
    EXPECT_EQ(third.table->open[5], 1);
    EXPECT_STREQ(third.table->stages[5].name, "open one");
}

// With no stages loaded, an empty text is a valid start, while the refusal cases below turn it
// down when four stages are loaded. The id of 7 becomes 0, as the stage is the first in its file.
TEST(StageFileAppend, StartsFilesWithoutStages) {
    // "000\n" is what the full rewrite makes of a type without stages.
    for (const char* old : {"", "000", "000\n"}) {
        std::string out;
        ASSERT_EQ(appendStage(old, 0, makeStage(7, 5, kRing, "first"), false, out), AppendStatus::Ok) << old;
        const Loaded l = load(out, "new.dat");
        EXPECT_EQ(l.report.count, 1) << old;
        EXPECT_TRUE(l.log.empty()) << joined(l.log);
        EXPECT_EQ(l.table->stages[0].id, 0);
    }
}

// Going from 999 to 1000 makes the count field one digit wider and moves all the text behind it by
// one byte, so this append cannot just overwrite the field in place. The next two stay at four
// digits.
TEST(StageFileAppend, CountFieldWidensAtOneThousand) {
    std::vector<StageData> stages = manyStages(999);
    std::string text = writeStageFile(stages.data(), nullptr, 999);
    for (int count = 999; count <= 1001; ++count) {
        std::string out;
        ASSERT_EQ(appendStage(text, count, makeStage(0, 5, kRing, "next"), false, out), AppendStatus::Ok)
            << count;
        EXPECT_EQ(out.substr(0, out.find('\n')), countField(count + 1));
        const Loaded l = load(out, "wide.dat");
        ASSERT_EQ(l.report.count, count + 1);
        EXPECT_TRUE(l.log.empty()) << joined(l.log);
        EXPECT_EQ(l.table->stages[count].id, count);
        EXPECT_STREQ(l.table->stages[count].name, "next");
        // Each output is the input of the next round, so the last file read has 1002 stages, three
        // of them appended.
        text = out;
    }
}

TEST(StageFileAppend, RefusesWhatWouldCorruptTheFile) {
    const std::string base = readFixture("append_base.dat");
    const StageData ok = makeStage(0, 5, kRing, "x");
    // Each bad stage is the good one with a single thing spoiled, so the refusal can only come
    // from that.
    StageData noName = ok;
    noName.name[0] = '\0';
    StageData tiny = ok;
    tiny.width = tiny.height = 4;
    StageData oblong = ok;
    oblong.width = 10;
    const std::vector<StageData> many = manyStages(1500);
    // A file at the limit of 1500 whose count is right, so that being full is the only reason left
    // to refuse.
    const std::string full = writeStageFile(many.data(), nullptr, 1500);
    // The count passed in is what the caller has loaded, and it must agree with the text. The base
    // file holds four records: passing 3 is a mismatch of counts, while "0004" is a mismatch of
    // the field itself, since a count below 1000 is written with three digits.
    struct Case {
        const char* what;
        std::string old;
        int stageCount;
        const StageData* stage;
        AppendStatus expected;
    } cases[] = {
        {"count field of 4 digits below 1000", "0004" + base.substr(3), 4, &ok,
         AppendStatus::CountFieldMismatch},
        {"count field of 3 digits above 1000", "100" + base.substr(3), 1000, &ok,
         AppendStatus::CountFieldMismatch},
        {"no count field", base.substr(3), 4, &ok, AppendStatus::CountFieldMismatch},
        {"catalogue stopped early", base, 3, &ok, AppendStatus::CountMismatch},
        {"missing file but stages loaded", "", 4, &ok, AppendStatus::CountMismatch},
        {"full type", full, 1500, &ok, AppendStatus::Full},
        {"empty name", base, 4, &noName, AppendStatus::BadStage},
        {"too small", base, 4, &tiny, AppendStatus::BadStage},
        {"not square", base, 4, &oblong, AppendStatus::BadStage},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so each refusal has to clear the output itself and a caller
        // cannot write old text to disk by mistake.
        std::string out = "stale";
        EXPECT_EQ(appendStage(c.old, c.stageCount, *c.stage, false, out), c.expected) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        // A refusal must have a text of its own and not the one for success.
        EXPECT_STRNE(appendStatusText(c.expected), "ok");
    }
}

// The cases fit a block being open when fewer than a tenth or more than nine tenths of its cells
// are dark, with exactly a tenth or nine tenths not enough: 10 and 90 of 100 stay closed. On a
// 25x25 block the limits are 62.5 and 562.5, so 563 is open, although its share cut to whole
// percent is 90. The comparison therefore must not round the share first.
TEST(StageFileSlicing, OpenWhenNearlyEmptyOrNearlyFull) {
    struct Case {
        int dark;
        int side;
        bool open;
    } cases[] = {
        {2, 5, true},     {23, 5, true},   {3, 5, false},   {22, 5, false},  {0, 5, true},    {25, 5, true},
        {9, 10, true},    {10, 10, false}, {90, 10, false}, {91, 10, true},  {62, 25, true},  {63, 25, false},
        {562, 25, false}, {563, 25, true}, {22, 15, true},  {23, 15, false}, {40, 20, false}, {39, 20, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(slicedBlockIsOpen(c.dark, c.side), c.open)
            << c.dark << " dark of " << c.side << "x" << c.side;
}

}  // namespace
}  // namespace puzzle
