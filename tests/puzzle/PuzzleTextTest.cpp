// Tests of the outside puzzle formats: the fixtures of each format, malformed text, and writers whose
// output the readers give back unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "PuzzleTestSupport.h"
#include "puzzle/PuzzleText.h"

namespace puzzle {
namespace {

// Checks that puzzle text in the .non, XML and grid formats is recognised, read or refused as
// expected, and that written puzzles read back the same. Tables of cases drive parsePuzzleText
// with fixture files and inline strings; each case says whether the text is taken and, if not, on
// which line and with what message. The writer tests go the other way: randomStage builds
// pictures, a writer turns them into text, the parser reads that back, and expectSame compares the
// result with puzzleOfStage.
std::string fixture(const std::string& name) {
    return puzzletest::readFile(std::string(TILVANE_FORMAT_FIXTURES) + "/" + name);
}

using puzzletest::testSeed;

using Clues = std::vector<std::vector<int>>;

TEST(PuzzleText, FixturesOfEachFormat) {
    struct Case {
        const char* file;
        PuzzleFormat format;
        int puzzles;  // 0: the file is refused
        int errorLine;
        // A part of the message is enough, as it is searched for inside the parser's error text.
        const char* error;
    };
    const Case cases[] = {
        {"cross.non", PuzzleFormat::Non, 1, 0, ""},
        {"contradiction.non", PuzzleFormat::Non, 1, 0, ""},
        {"oblong.non", PuzzleFormat::Non, 1, 0, ""},
        {"goal_mismatch.non", PuzzleFormat::Non, 1, 0, ""},
        {"steps.xml", PuzzleFormat::Xml, 2, 0, ""},
        {"heart.txt", PuzzleFormat::Grid, 1, 0, ""},
        {"six.txt", PuzzleFormat::Grid, 1, 0, ""},
        {"bad_clue.non", PuzzleFormat::Non, 0, 7, "bad clue line (row 2): runs need 7 cells, the line has 5"},
        {"bad_number.non", PuzzleFormat::Non, 0, 12, "bad clue line: not a list of run lengths"},
        {"bad_char.txt", PuzzleFormat::Grid, 0, 3, "neither # (filled) nor . (empty)"},
        {"ragged.txt", PuzzleFormat::Grid, 0, 4, "a row of 4 cells, the first has 5"},
        {"unclosed.xml", PuzzleFormat::Xml, 0, 6, "</puzzle> closes <clues>"},
        {"colour.xml", PuzzleFormat::Xml, 0, 7, "a colour puzzle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const PuzzleParse p = parsePuzzleText(fixture(c.file));
        EXPECT_EQ(p.format, c.format);
        ASSERT_EQ(p.ok, c.puzzles > 0) << p.errorLine << ": " << p.error;
        if (!p.ok) {
            EXPECT_EQ(p.errorLine, c.errorLine);
            EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
            continue;
        }
        EXPECT_EQ(static_cast<int>(p.puzzles.size()), c.puzzles);
    }

    const TextPuzzle cross = parsePuzzleText(fixture("cross.non")).puzzles.at(0);
    EXPECT_EQ(cross.title, "Cross");
    EXPECT_EQ(cross.rows, (Clues{{1}, {1}, {5}, {1}, {1}}));
    EXPECT_EQ(cross.columns, cross.rows);
    ASSERT_EQ(cross.goal.size(), 25u);
    // The goal is stored row by row, so with 5 columns index 2 is the top of the upright bar, and
    // 10 and 14 are both ends of row 2. With cells of 0 or 1, a sum of 3 means all three are
    // filled.
    EXPECT_EQ(cross.goal[2] + cross.goal[10] + cross.goal[14], 3);

    const PuzzleParse steps = parsePuzzleText(fixture("steps.xml"));
    EXPECT_EQ(steps.puzzles[0].title, "Steps & Stairs");
    EXPECT_EQ(steps.puzzles[0].columns, (Clues{{2}, {1, 2}, {1, 1}, {2}, {1}}));
    EXPECT_EQ(steps.puzzles[0].goal.size(), 25u);
    EXPECT_EQ(steps.puzzles[1].title, "Ladder");
    // The second puzzle comes with clues alone, and its goal stays empty instead of being worked
    // out from them.
    EXPECT_TRUE(steps.puzzles[1].goal.empty());
    EXPECT_EQ(steps.puzzles[1].columns.back(), std::vector<int>{});  // <line/> is an empty line

    const TextPuzzle six = parsePuzzleText(fixture("six.txt")).puzzles.at(0);
    EXPECT_EQ(six.width, 6);
    EXPECT_EQ(six.height, 6);
    // Grid text carries a picture without clues, and the reader leaves the clue lists empty rather
    // than deriving them. expectSame depends on this when it decides whether to compare clues.
    EXPECT_TRUE(six.rows.empty());
}

TEST(PuzzleText, SmallTextsReadAndRefused) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        int errorLine;
        const char* error;
    };
    const Case cases[] = {
        {"non with CRLF, blanks as separators, unquoted goal",
         "width 2\r\nheight 1\r\nrows\r\n1 1\r\ncolumns\r\n1\r\n0\r\ngoal 10\r\n", false, 4,
         "runs need 3 cells, the line has 2"},
        {"non minimal", "height 1\nwidth 2\nrows\n2\n\ncolumns\n1\n1\n", true, 0, ""},
        {"non blank lines after the keyword", "width 1\nheight 1\nrows\n\n\n1\ncolumns\n\n1\n", true, 0, ""},
        {"non without width", "height 1\nrows\n1\ncolumns\n1\n", false, 1, "width or height is missing"},
        {"non width zero", "width 0\n", false, 1, "width must be a number from 1 to 200"},
        {"non width huge", "width 99999999999\n", false, 1, "width must be a number"},
        {"non second rows", "width 1\nheight 1\nrows\n1\n\nrows\n1\n", false, 6, "a second rows section"},
        {"non negative run", "width 2\nheight 1\nrows\n-1\ncolumns\n1\n1\n", false, 4, "bad clue line"},
        {"non zero beside runs", "width 3\nheight 1\nrows\n1,0\ncolumns\n1\n0\n0\n", false, 4,
         "a run of length 0"},
        {"non too few rows", "width 1\nheight 2\nrows\n1\ncolumns\n1\n", false, 3,
         "1 row clues and 1 column clues"},
        {"non goal of the wrong length", "width 1\nheight 1\nrows\n1\ncolumns\n1\ngoal \"10\"\n", false, 7,
         "the goal has 2 cells"},
        {"non goal with other characters", "width 1\nheight 1\nrows\n1\ncolumns\n1\ngoal \"x\"\n", false, 7,
         "other than 0 and 1"},
        {"non clue outside a section", "width 1\nheight 1\n1\n", false, 3, "outside the rows and columns"},
        {"non nothing", "", false, 1, "width or height is missing"},
        {"xml entities and a self-closing line",
         "<puzzle><title>&lt;A&#66;&#x43;&gt; &unknown; &#1234;</title><clues "
         "type='rows'><line><count>1</count>"
         "</line></clues><clues type=\"columns\"><line><count> 1 </count></line></clues></puzzle>",
         true, 0, ""},
        {"xml only a solution", "<puzzle><solution><image>|X.|\n|.X|</image></solution></puzzle>", true, 0,
         ""},
        {"xml saved state is not the goal",
         "<puzzle><solution type='saved'><image>|X|</image></solution></puzzle>", false, 1,
         "neither clues nor a picture"},
        {"xml rows without columns", "<puzzle><clues type='rows'><line/></clues></puzzle>", false, 1,
         "row clues without column clues"},
        {"xml clue not a number",
         "<puzzle>\n<clues type='rows'><line><count>x</count></line></clues></puzzle>", false, 2,
         "is not a run length"},
        {"xml unknown clue type", "<puzzle><clues type='diagonal'/></puzzle>", false, 1, "rows or columns"},
        {"xml not a grid puzzle", "<puzzle type='triddler'/>", false, 1, "only grid puzzles"},
        {"xml no puzzle", "<puzzleset/>", false, 1, "no <puzzle> element"},
        {"xml attribute without quotes", "<puzzle type=grid/>", false, 1, "without quotes"},
        {"xml never closed", "<puzzle>\n<title>x", false, 2, "<title> is never closed"},
        {"xml unfinished comment", "<puzzle><!-- x", false, 1, "unfinished comment"},
        {"xml deep",
         "<a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>"
         "<a><a><a><a>",
         false, 1, "nested deeper"},
        {"xml ragged solution", "<puzzle><solution><image>|X.|\n|X|</image></solution></puzzle>", false, 1,
         "different widths"},
        {"xml a good puzzle, then a bad one",
         "<puzzleset><puzzle><solution><image>|X|</image></solution></"
         "puzzle>\n<puzzle>\n<solution><image>|X|\n|"
         "XX|</image></solution></puzzle></puzzleset>",
         false, 3, "different widths"},
        {"grid with trailing blank lines and spaces", "\n#.  \n.#\n\n\n", true, 0, ""},
        {"grid with a blank line inside", "#.\n\n.#\n", false, 2, "a blank line inside the grid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PuzzleParse p = parsePuzzleText(c.text);
        ASSERT_EQ(p.ok, c.ok) << p.errorLine << ": " << p.error;
        if (!c.ok) {
            EXPECT_TRUE(p.puzzles.empty()) << "a file is taken whole or not at all";
            EXPECT_EQ(p.errorLine, c.errorLine) << p.error;
            EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
        }
    }
    // Entry 14 covers how entities decode: decimal 66 and hexadecimal 43 give B and C, an unknown
    // name stays as written with its ampersand, and code 1234, outside ASCII, becomes a question
    // mark.
    const PuzzleParse entities = parsePuzzleText(cases[14].text);
    EXPECT_EQ(entities.puzzles.at(0).title, "<ABC> &unknown; ?");
    const PuzzleParse grid = parsePuzzleText(cases[28].text);
    EXPECT_EQ(grid.puzzles.at(0).goal, (std::vector<int8_t>{1, 0, 0, 1}));
    EXPECT_EQ(grid.puzzles.at(0).line, 2);
}

// Makes a square picture that mixes the plain values 1 and 0 with the given ones 4 and 5, so the
// writers are tried on both kinds.
StageData randomStage(std::mt19937& rng, int side, const char* name) {
    StageData s{};
    s.width = s.height = side;
    std::snprintf(s.name, sizeof s.name, "%s", name);
    // One draw per picture sets the chance of a filled cell, from 20 to 79 percent, so sparse and
    // crowded pictures both occur.
    const unsigned density = 20 + rng() % 60;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            s.grid[r][c] = rng() % 100 < density ? (rng() % 4 ? 1 : 4) : (rng() % 4 ? 0 : 5);
    return s;
}

// Compares a reader's result with the stage's own puzzle, using EXPECT so that the differences of
// one stage are listed together. The arguments are not interchangeable, since got decides whether
// clues are compared.
void expectSame(const TextPuzzle& got, const TextPuzzle& want, bool withTitle) {
    if (withTitle) {
        EXPECT_EQ(got.title, want.title);
    }
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.goal, want.goal);
    // A grid read back has no clue lists, and there the goal alone has to match.
    if (!got.rows.empty()) {
        EXPECT_EQ(got.rows, want.rows);
        EXPECT_EQ(got.columns, want.columns);
    }
}

// Names that could break each format: quotes for .non, markup for XML, nothing for the grid.
TEST(PuzzleText, WritersAreReadBackUnchanged) {
    std::mt19937 rng(testSeed());
    const char* names[] = {"Cat", "say \"hi\"", "a<b>&c'd", "  spaced  ", "x"};
    std::vector<StageData> stages;
    // Side and name both follow i % 5, so each name keeps one size: Cat is 5 wide, the quoted one
    // 10, up to x at 25. The 25 stages give five random pictures for each pair.
    for (int i = 0; i < 25; ++i) stages.push_back(randomStage(rng, 5 * (1 + i % 5), names[i % 5]));
    for (const StageData& s : stages) {
        SCOPED_TRACE(s.name);
        // The expected puzzle comes from the stage directly, not through text, so a slip shared by
        // a writer and its reader can still show up as a difference.
        const TextPuzzle want = puzzleOfStage(s);
        const PuzzleParse non = parsePuzzleText(writeNon(s));
        ASSERT_TRUE(non.ok) << non.error;
        EXPECT_EQ(non.format, PuzzleFormat::Non);
        expectSame(non.puzzles.at(0), want, true);
        const PuzzleParse grid = parsePuzzleText(writeGrid(s));
        ASSERT_TRUE(grid.ok) << grid.error;
        EXPECT_EQ(grid.format, PuzzleFormat::Grid);
        expectSame(grid.puzzles.at(0), want, false);
    }
    const PuzzleParse xml = parsePuzzleText(writeXml(stages.data(), static_cast<int>(stages.size())));
    ASSERT_TRUE(xml.ok) << xml.errorLine << ": " << xml.error;
    // The loop below indexes the parsed puzzles by stage number, so the counts have to match
    // first.
    ASSERT_EQ(xml.puzzles.size(), stages.size());
    for (std::size_t i = 0; i < stages.size(); ++i) {
        // XML text around a title is not part of it.
        expectSame(xml.puzzles[i], puzzleOfStage(stages[i]), puzzleOfStage(stages[i]).title != "  spaced  ");
    }
}

TEST(PuzzleText, SvgSheetNamesEveryStageAndIsWellFormed) {
    std::mt19937 rng(testSeed());
    std::vector<StageData> stages;
    for (int i = 0; i < 80; ++i) stages.push_back(randomStage(rng, 10, i == 5 ? "Fish & <Chips>" : "Page"));
    // The last argument is the number before the first label: with 160, stage i is labelled 160 +
    // i + 1, so index 0 gives 161, index 5 gives 166 and index 79 gives 240.
    const std::string svg = writeSvgSheet(stages.data(), 80, 160);
    EXPECT_NE(svg.find(">161 Page</text>"), std::string::npos);
    EXPECT_NE(svg.find(">166 Fish &amp; &lt;Chips&gt;</text>"), std::string::npos);
    EXPECT_NE(svg.find(">240 Page</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">241 "), std::string::npos);
    EXPECT_NE(svg.find("width=\""), std::string::npos);
    // Our XML reader finds no puzzle in it, but reads it to the end without a markup error.
    const PuzzleParse p = parseXml(svg);
    EXPECT_EQ(p.error, "no <puzzle> element");
    // A cell of an empty line is labelled 0, so a printed sheet shows it.
    StageData blank{};
    blank.width = blank.height = 5;
    std::snprintf(blank.name, sizeof blank.name, "blank");
    const std::string one = writeSvgSheet(&blank, 1, 0);
    EXPECT_NE(one.find(">1 blank</text>"), std::string::npos);
    EXPECT_NE(one.find("text-anchor=\"end\">0</text>"), std::string::npos);
}

}  // namespace
}  // namespace puzzle
