// Tests of the stage tool run in-process: what import says and appends per file, export round trips,
// and the grade table.
#include "tools/stagetool/Stagetool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "puzzle/PuzzleText.h"
#include "puzzle/StageFile.h"

namespace {

namespace fs = std::filesystem;

const std::string kFormats = TILVANE_FORMAT_FIXTURES;

// What one run of the tool gave back: its exit status and the text it wrote to each stream.
struct ToolRun {
    int status = 0;
    std::string out;
    std::string err;
};

// Runs the tool on memory streams in place of stdout and stderr, so a test can check both texts
// and the status without starting a process.
ToolRun stagetool(std::vector<std::string> args) {
    char* outBuf = nullptr;
    char* errBuf = nullptr;
    size_t outLen = 0, errLen = 0;
    FILE* out = open_memstream(&outBuf, &outLen);
    FILE* err = open_memstream(&errBuf, &errLen);
    ToolRun r;
    r.status = stagetool::run(args, out, err);
    // The buffer pointers and lengths are sure to be current only after a flush or close, so the
    // streams are closed before the text is copied. The buffers then belong to the caller, hence
    // the two frees.
    std::fclose(out);
    std::fclose(err);
    r.out.assign(outBuf, outLen);
    r.err.assign(errBuf, errLen);
    std::free(outBuf);
    std::free(errBuf);
    return r;
}

// A file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads into buffers of the largest size a file may have and then cuts the list down to the count
// reported. A problem in the file fails the test but does not stop it, so callers still check the
// size.
std::vector<puzzle::StageData> stagesOf(const std::string& path) {
    std::vector<puzzle::StageData> s(puzzle::kMaxStages);
    std::vector<uint8_t> open(puzzle::kMaxStages);
    const auto report =
        puzzle::readStageFile(slurp(path), path, s.data(), open.data(), puzzle::kMaxStages, nullptr);
    EXPECT_EQ(report.problems, 0) << path;
    s.resize(static_cast<size_t>(report.count));
    return s;
}

// A stage file holding one 10 x 10 record, which a 5 x 5 file must not take in.
std::string tenByTen() {
    // The count line, a separator, the header with the name last, then ten rows of ten cells, with
    // no line break at the end.
    std::string text = "001\n---------------\n0,10,10,420,2,0,big";
    for (int r = 0; r < 10; ++r) text += "\n0000000001";
    return text;
}

class StagetoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name give each test its own directory, also when several test
        // processes run at once.
        dir = fs::temp_directory_path() / ("stagetool-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Import appends to a target that exists, so anything left behind under the same name
        // would shift the stage numbers.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const std::string& name) const { return (dir / name).string(); }
    fs::path dir;
};

// One run takes good and bad files together. Each refused file must be reported with its reason
// without stopping the others, and the numbers of the added stages must run on without gaps.
TEST_F(StagetoolTest, ImportSaysPerFileWhatItDidAndAppendsOnlyUniqueGameSizes) {
    struct Case {
        const char* file;
        const char* says;
    };
    // The order matters: the files are passed as listed, and the stage numbers in the texts follow
    // from it. steps.xml has two rows because it holds two puzzles, each reported with its own
    // line.
    const Case cases[] = {
        {"cross.non", "cross.non: added as stage 0 \"Cross\" (5x5, grade 1, line-solvable)"},
        {"steps.xml", "steps.xml:7: added as stage 1 \"Steps & Stairs\" (5x5, grade 4, unique-with-search)"},
        {"steps.xml", "steps.xml:36: added as stage 2 \"Ladder\" (5x5, grade 2, line-solvable)"},
        {"heart.txt", "heart.txt: added as stage 3 \"heart\""},
        {"ambiguous.txt", "ambiguous.txt: not added: multiple solutions"},
        {"contradiction.non", "contradiction.non: not added: no solution"},
        {"six.txt", "six.txt: not added: unsupported size 6x6"},
        {"oblong.non", "oblong.non: not added: unsupported size 10x5"},
        {"guess10.txt", "guess10.txt: not added: a 10x10 puzzle does not belong in map_5.dat"},
        {"bad_clue.non",
         "bad_clue.non:7: not added: bad clue line (row 2): runs need 7 cells, the line has 5"},
        {"bad_number.non", "bad_number.non:12: not added: bad clue line"},
        {"bad_char.txt", "bad_char.txt:3: not added: the character \"o\" is neither"},
        {"unclosed.xml", "unclosed.xml:6: not added: not well-formed XML"},
        {"colour.xml", "colour.xml:7: not added: a colour puzzle"},
        {"goal_mismatch.non", "goal_mismatch.non: not added: its goal is not the one solution of its clues"},
        {"no_such_file.non", "no_such_file.non: not added: cannot read the file"},
    };
    // A file that fills several neighbouring rows is passed once, since only the last argument is
    // compared.
    std::vector<std::string> args = {"import"};
    for (const Case& c : cases)
        if (args.back() != kFormats + "/" + c.file) args.push_back(kFormats + "/" + c.file);
    args.insert(args.end(), {"--into", at("map_5.dat")});
    const ToolRun r = stagetool(args);
    // Status 1 tells that something was not added, even though four stages were; 2 is for runs
    // that could not be carried out at all.
    EXPECT_EQ(r.status, 1) << r.err;
    // Looks for each text anywhere in the output, so a row may give only the start of a longer
    // message.
    for (const Case& c : cases) EXPECT_NE(r.out.find(c.says), std::string::npos) << c.says << "\n" << r.out;
    EXPECT_NE(r.out.find("map_5.dat: 4 stages appended, 4 in all"), std::string::npos) << r.out;

    // The records are the editor's: its header values for a 5x5 stage, the picture the clues force.
    const auto stages = stagesOf(at("map_5.dat"));
    ASSERT_EQ(stages.size(), 4u);
    for (const auto& s : stages) {
        EXPECT_EQ(s.valueA, 1);
        EXPECT_EQ(s.valueB, 800);
    }
    const puzzle::TextPuzzle cross = puzzle::parsePuzzleText(slurp(kFormats + "/cross.non")).puzzles.at(0);
    EXPECT_EQ(puzzle::puzzleOfStage(stages[0]).goal, cross.goal);
    // A stage stores the picture, and its clues are worked out again from it. Equal clues in both
    // directions show that the solved picture is the one the puzzle asks for.
    const puzzle::TextPuzzle ladder = puzzle::puzzleOfStage(stages[2]);
    const puzzle::TextPuzzle ladderClues =
        puzzle::parsePuzzleText(slurp(kFormats + "/steps.xml")).puzzles.at(1);
    EXPECT_EQ(ladder.rows, ladderClues.rows);
    EXPECT_EQ(ladder.columns, ladderClues.columns);

    // Again: every picture is already there, and the file is not touched.
    const std::string before = slurp(at("map_5.dat"));
    // The new name makes no difference, because stages are told apart by their pictures.
    const ToolRun again =
        stagetool({"import", kFormats + "/heart.txt", "--into", at("map_5.dat"), "--name", "Heart"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.out.find("not added: the same picture as stage 3"), std::string::npos) << again.out;
    // Compares the whole file, so even its count line must not be rewritten.
    EXPECT_EQ(slurp(at("map_5.dat")), before);
}

// A target that cannot be read in full, or whose name gives no usable size, stops the run with
// status 2 before anything is written.
TEST_F(StagetoolTest, ImportLeavesADamagedOrUnnamedTargetAlone) {
    struct Damaged {
        const char* why;
        std::string text;
        const char* error;
    };
    // Begins with a line break so that each case can put its own count line in front.
    const std::string record = "\n---------------\n0,5,5,800,1,0,a\n00000\n00000\n00000\n00000\n00100";
    const std::vector<Damaged> damaged = {
        {"shorter than its count line", "003" + record, "holds 1 complete stages, its count line says 3"},
        {"text after its last record", "001" + record + "\nstray text", "text follows its last stage"},
        {"a record of another size", tenByTen(), "complete stages"},
    };
    for (const Damaged& d : damaged) {
        SCOPED_TRACE(d.why);
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the tool reads it. Truncating drops the previous case's text.
        std::ofstream(at("map_5.dat"), std::ios::binary | std::ios::trunc) << d.text;
        const ToolRun r = stagetool({"import", kFormats + "/cross.non", "--into", at("map_5.dat")});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(d.error), std::string::npos) << r.err;
        EXPECT_EQ(slurp(at("map_5.dat")), d.text);
    }

    // An existing file without content is refused, whereas the missing map_5.dat of the first test
    // was created.
    std::ofstream(at("map_10.dat"), std::ios::binary) << "";
    const ToolRun empty = stagetool({"import", kFormats + "/guess10.txt", "--into", at("map_10.dat")});
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.err.find("missing, empty or unreadable"), std::string::npos) << empty.err;

    // The stage size comes from the file name, as in map_5.dat for 5 x 5. None of these names
    // gives one that is accepted, and a refused target must not be created.
    for (const char* name : {"stages.dat", "map_7.dat", "map_.dat", "map_30.dat"}) {
        const ToolRun bad = stagetool({"import", kFormats + "/cross.non", "--into", at(name)});
        EXPECT_EQ(bad.status, 2) << name;
        EXPECT_FALSE(fs::exists(at(name))) << name;
    }
    // Import without any input file and an unknown command are usage errors too.
    EXPECT_EQ(stagetool({"import", "--into", at("map_5.dat")}).status, 2);
    EXPECT_EQ(stagetool({"frobnicate"}).status, 2);
}

// import -> export in every format -> import gives the same stages.
TEST_F(StagetoolTest, ExportedStagesImportAsTheyWere) {
    // The name has a comma, which separates header fields, and quotes and angle brackets, which
    // need escaping in XML.
    ASSERT_EQ(stagetool({"import", kFormats + "/cross.non", kFormats + "/steps.xml", kFormats + "/heart.txt",
                         "--into", at("map_5.dat"), "--name", "Tilvane, \"test\" <set>"})
                  .status,
              0);
    const auto first = stagesOf(at("map_5.dat"));
    ASSERT_EQ(first.size(), 4u);
    // Only the comma changes, into a space; with the one that followed it this makes two.
    EXPECT_STREQ(first[0].name, "Tilvane  \"test\" <set>");

    for (const char* format : {"non", "xml", "grid"}) {
        SCOPED_TRACE(format);
        const std::string out = at(std::string("out-") + format);
        // The xml form puts all the stages in one file, the other two write a directory with one
        // file per stage.
        const bool oneFile = std::string(format) == "xml";
        const ToolRun e =
            stagetool({"export", at("map_5.dat"), "--format", format, "--out", oneFile ? out + ".xml" : out});
        ASSERT_EQ(e.status, 0) << e.err;
        std::vector<std::string> args = {"import"};
        if (oneFile)
            args.push_back(out + ".xml");
        else
            for (int i = 0; i < 4; ++i)
                args.push_back(out + "/stage-000" + std::to_string(i) +
                               (std::string(format) == "non" ? ".non" : ".txt"));
        // Each format gets a directory of its own, because the target must be called map_5.dat for
        // its size to be known.
        const std::string target = at(std::string("again-") + format + "/map_5.dat");
        fs::create_directories(fs::path(target).parent_path());
        args.insert(args.end(), {"--into", target});
        // A text grid is named after its file, as heart.txt showed, so the name is given again;
        // otherwise the stages would come back under the export's file names.
        if (std::string(format) == "grid") args.insert(args.end(), {"--name", first[0].name});
        const ToolRun i = stagetool(args);
        ASSERT_EQ(i.status, 0) << i.out << i.err;
        const auto second = stagesOf(target);
        ASSERT_EQ(second.size(), first.size());
        for (size_t k = 0; k < first.size(); ++k) {
            // Compares whole records byte by byte, so unused cells and the bytes after the end of
            // the name have to agree as well.
            EXPECT_EQ(std::memcmp(&first[k], &second[k], sizeof first[k]), 0) << "stage " << k;
        }
    }
    // One stage goes to stdout; the sheet of a page names each stage.
    const ToolRun one = stagetool({"export", at("map_5.dat"), "--stage", "1", "--format", "grid"});
    EXPECT_EQ(one.out, puzzle::writeGrid(first[1]));
    const ToolRun sheet = stagetool({"export", at("map_5.dat"), "--page", "0", "--format", "svg"});
    EXPECT_EQ(sheet.status, 0);
    // The sheet numbers stages from 1, so stage 3 appears as 4, with the name escaped for the SVG
    // text.
    EXPECT_NE(sheet.out.find(">4 Tilvane  &quot;test&quot; &lt;set&gt;</text>"), std::string::npos);
    // Four stages cannot go to stdout as separate files, so a directory is required.
    const ToolRun several = stagetool({"export", at("map_5.dat"), "--format", "non"});
    EXPECT_EQ(several.status, 2);
    EXPECT_NE(several.err.find("need --out DIR"), std::string::npos);
    // With stages 0 to 3, number 4 is the first that does not exist.
    EXPECT_EQ(stagetool({"export", at("map_5.dat"), "--stage", "4", "--format", "non"}).status, 2);
    // All four stages fit on page 0, so there is no page 1.
    EXPECT_EQ(stagetool({"export", at("map_5.dat"), "--page", "1", "--format", "svg"}).status, 2);
    EXPECT_EQ(stagetool({"export", at("map_5.dat"), "--format", "png"}).status, 2);
}

// The ambiguous file is refused, hence status 1, and three graded stages are left as 0 to 2.
TEST_F(StagetoolTest, GradeTablePerStageAndPerPage) {
    ASSERT_EQ(stagetool({"import", kFormats + "/cross.non", kFormats + "/steps.xml",
                         kFormats + "/ambiguous.txt", "--into", at("map_5.dat")})
                  .status,
              1);
    // A stage file may hold an ambiguous stage (the editor writes what it is given); it stays ungraded.
    std::string text = slurp(at("map_5.dat"));
    // Value-initialised, so every cell not set below is empty.
    puzzle::StageData twoWays{};
    twoWays.width = twoWays.height = 5;
    std::snprintf(twoWays.name, sizeof twoWays.name, "two ways");
    // Two cells on a diagonal give the clue 1 for the first two rows and columns. The opposite
    // diagonal gives the same clues, so there are two solutions.
    twoWays.grid[0][0] = twoWays.grid[1][1] = 1;
    std::string appended;
    ASSERT_EQ(puzzle::appendStage(text, 3, twoWays, false, appended), puzzle::AppendStatus::Ok);
    std::ofstream(at("map_5.dat"), std::ios::binary) << appended;
    const ToolRun g = stagetool({"grade", at("map_5.dat")});
    // An ungraded stage is no error: it gets a dash in the grade column and is left out of the
    // mean.
    EXPECT_EQ(g.status, 0) << g.err;
    EXPECT_NE(g.out.find("    0  Cross"), std::string::npos) << g.out;
    EXPECT_NE(g.out.find("    3  two ways                         5x5        -  multiple"), std::string::npos)
        << g.out;
    // page, stages, grades 1..5, ungraded, mean of the graded: (1 + 4 + 2) / 3.
    EXPECT_NE(g.out.find("   0       4     1     1     0     1     0         1   2.33"), std::string::npos)
        << g.out;
    EXPECT_EQ(stagetool({"grade", at("missing.dat")}).status, 2);
}

// The result must fit the header of a stage record, where a comma would end the field and the
// length is limited.
TEST(StageName, OutsideTextBecomesAHeaderName) {
    struct Case {
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {"Cat", "Cat"},
        {"  Cat, Dog  ", "Cat  Dog"},
        {"Caf\xC3\xA9 au lait", "Caf? au lait"},
        {"tab\there", "tab here"},
        {"   ", "fallback"},
        {"", "fallback"},
        {"0123456789012345678901234567890123456789", "0123456789012345678901234567890"},
    };
    // The two bytes of the accented letter become one question mark, so characters are replaced,
    // not bytes. Commas and tabs turn into spaces, the ends are trimmed, and 40 digits are cut to
    // 31. Text with nothing left after trimming gives the fallback.
    for (const Case& c : cases) EXPECT_EQ(stagetool::stageName(c.text, "fallback"), c.name) << c.text;
}

}  // namespace
