// The stage content we ship: every stage file loads cleanly, every stage is a fair puzzle, and the
// files are exactly what the designers' sheets and sources give.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "puzzle/PageSlice.h"
#include "puzzle/Runs.h"
#include "puzzle/Solver.h"
#include "puzzle/StageData.h"
#include "puzzle/StageFile.h"
#include "tools/stagegen/Catalogue.h"
#include "tools/stagegen/PictureSource.h"
#include "tools/stagegen/Sheet.h"

namespace {

// Loads the five shipped stage files once into static tables, then checks those tables from
// several sides: the load reports, the header values, the solvability of each picture and its
// agreement with the sheet pixels it is cut from. The loops over stages run up to the loaded
// count, so a record that failed to load is invisible to them; the load test, which compares that
// count with the declared one, covers this gap. The rebuild test stands apart: it takes nothing
// from the tables and compares a fresh build from the sources with the files on disk.
const std::string kRoot = TILVANE_RESOURCES_DIR;
// Lower bounds by type, not exact counts, so adding pages needs no change here. Each is a whole
// number of 80-stage pages: 160 is two pages, 80 is one.
constexpr int kMinStages[puzzle::kStageTypes] = {160, 160, 80, 80, 80};

// Both arrays have room for kMaxStages records, the capacity passed to the reader. The open flags
// start uninitialised and the reader fills only those below report.count, so a test must not look
// at a flag beyond it.
struct Loaded {
    std::unique_ptr<puzzle::StageData[]> stages{new puzzle::StageData[puzzle::kMaxStages]};
    std::unique_ptr<uint8_t[]> open{new uint8_t[puzzle::kMaxStages]};
    puzzle::StageFileReport report;
    std::vector<std::string> log;
};

// The five files are read once; every test looks at the same tables.
class ShippedStages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (int t = 0; t < puzzle::kStageTypes; ++t) {
            Loaded& l = files[t];
            std::string text;
            ASSERT_TRUE(stagegen::readWholeFile(kRoot + "/" + puzzle::stageFileName(t), text))
                << puzzle::stageFileName(t);
            // The reader leaves records at or above the returned count untouched, so the unused
            // tail is zeroed here. Clearing by bytes is right only while StageData stays a plain
            // struct without members that need construction.
            std::memset(l.stages.get(), 0, sizeof(puzzle::StageData) * puzzle::kMaxStages);
            // The side argument is left at its default of 0, so a record of a wrong board size is
            // loaded rather than skipped and the width check of the header test can see it. The
            // lambda may hold l by reference because l is an element of the static table.
            l.report = puzzle::readStageFile(text, puzzle::stageFileName(t), l.stages.get(), l.open.get(),
                                             puzzle::kMaxStages,
                                             [&l](const std::string& line) { l.log.push_back(line); });
        }
    }
    static Loaded files[puzzle::kStageTypes];
};
Loaded ShippedStages::files[puzzle::kStageTypes];

std::string where(int type, int index, const puzzle::StageData& s) {
    return std::string(puzzle::stageFileName(type)) + " #" + std::to_string(index) + " '" + s.name + "'";
}

TEST_F(ShippedStages, FilesLoadWithoutProblemsAndHoldWholePages) {
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        const Loaded& l = files[t];
        SCOPED_TRACE(puzzle::stageFileName(t));
        // Each diagnostic becomes a failure of its own, so the test output names the file and line
        // to mend and not just a number of problems.
        for (const std::string& line : l.log) ADD_FAILURE() << line;
        EXPECT_EQ(l.report.problems, 0);
        // Catches a reader that stopped early or clamped the count. With 160 declared and a broken
        // record at index 90, the count is 90: this line fails, and so does the page check, as 90
        // % 80 is 10.
        EXPECT_EQ(l.report.count, l.report.declaredCount);
        EXPECT_GE(l.report.count, kMinStages[t]);
        EXPECT_EQ(l.report.count % stagegen::kPageStages, 0) << "a stage page holds 80 stages";
    }
}

TEST_F(ShippedStages, HeadersMatchTheirTypeAndIndex) {
    const int valueB[puzzle::kStageTypes] = {800, 420, 600, 800, 800};
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        const Loaded& l = files[t];
        std::set<std::string> titles;
        for (int i = 0; i < l.report.count; ++i) {
            const puzzle::StageData& s = l.stages[i];
            SCOPED_TRACE(where(t, i, s));
            // The reader already replaces a differing id by the index, so this holds for the
            // table; a wrong id in the file itself shows up in the log checked by the load test.
            EXPECT_EQ(s.id, i);
            EXPECT_EQ(s.width, puzzle::sideForType(t));
            EXPECT_EQ(s.height, puzzle::sideForType(t));
            // Types 0 to 4 give 1, 2, 3, 3, 3.
            EXPECT_EQ(s.valueA, std::min(t + 1, 3));
            EXPECT_EQ(s.valueB, valueB[t]);
            // The length is bounded by the array, so a name without a terminator gives a failed
            // check instead of a read past the field.
            size_t len = strnlen(s.name, sizeof s.name);
            EXPECT_GT(len, 0u);
            EXPECT_LE(len, 31u);
            EXPECT_EQ(std::strchr(s.name, ','), nullptr);
            for (int r = 0; r < s.height; ++r)
                for (int c = 0; c < s.width; ++c) {
                    // Stricter than the reader, which also accepts the cell digits 4 and 5.
                    EXPECT_TRUE(s.grid[r][c] == 0 || s.grid[r][c] == 1) << "cell " << r << "," << c;
                }
            // The last stage of a page names the page: two pages with one title would look like one.
            if (i % stagegen::kPageStages == stagegen::kPageStages - 1) {
                // Reached at indexes 79, 159 and so on. The set is made anew for each type, so two
                // types may share a page title but two pages of one type may not.
                EXPECT_TRUE(titles.insert(s.name).second) << "page title used twice";
            }
        }
    }
}

TEST_F(ShippedStages, EveryStageIsAFairPuzzle) {
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        const Loaded& l = files[t];
        std::map<std::vector<int>, int> seen;
        for (int i = 0; i < l.report.count; ++i) {
            const puzzle::StageData& s = l.stages[i];
            SCOPED_TRACE(where(t, i, s));
            puzzle::Verdict v = puzzle::analyseStage(s).verdict;
            // The first two types must yield to line reasoning alone. The larger boards may need
            // search, but their solution must still be unique.
            if (t <= 1) {
                EXPECT_EQ(v, puzzle::Verdict::LineSolvable) << puzzle::verdictName(v);
            } else {
                EXPECT_TRUE(v == puzzle::Verdict::LineSolvable || v == puzzle::Verdict::UniqueWithSearch)
                    << puzzle::verdictName(v);
            }
            int filled = 0;
            std::vector<int> cells;
            // One index walks rows and columns together, which works because the reader accepts
            // only square boards.
            for (int k = 0; k < s.width; ++k) {
                puzzle::Runs row =
                    puzzle::rowRuns(s.grid, k, s.width, puzzle::FillRule::Solution, puzzle::EmptyLine::None);
                puzzle::Runs col = puzzle::columnRuns(s.grid, k, s.height, puzzle::FillRule::Solution,
                                                      puzzle::EmptyLine::None);
                // A line of n cells holds at most (n + 1) / 2 runs, so this can fail only from
                // side 21 on: 21 alternating cells make 11 runs.
                EXPECT_FALSE(row.overflow) << "row " << k << " has more than ten runs";
                EXPECT_FALSE(col.overflow) << "column " << k << " has more than ten runs";
                for (int c = 0; c < s.width; ++c) {
                    cells.push_back(s.grid[k][c]);
                    filled += s.grid[k][c] != 0;
                }
            }
            // Open stages are cleared without play; we ship none, so each stage must stay out of the
            // editor's nearly-empty / nearly-full band, and its flag must say so.
            EXPECT_FALSE(puzzle::slicedBlockIsOpen(filled, s.width)) << filled << " filled cells";
            EXPECT_EQ(l.open[i], 0);
            // emplace keeps the entry already there, so a repeat is reported against the first
            // stage with that picture. The cells are collected row by row, and the map is new for
            // each type.
            auto [it, fresh] = seen.emplace(cells, i);
            EXPECT_TRUE(fresh) << "same picture as stage #" << it->second;
        }
    }
}

TEST_F(ShippedStages, SheetsSliceToTheStageFiles) {
    std::string listText;
    ASSERT_TRUE(stagegen::readWholeFile(kRoot + "/map/pages.txt", listText));
    std::vector<std::string> errors;
    std::vector<stagegen::PageRef> pages = stagegen::parsePageList(listText, "map/pages.txt", errors);
    ASSERT_TRUE(errors.empty()) << errors.front();
    // One running index per type. Pages are taken in list order, so the second page of a type must
    // match stages 80 to 159, and swapping two lines of the list breaks the match.
    int next[puzzle::kStageTypes] = {};
    for (const stagegen::PageRef& page : pages) {
        std::string path = kRoot + "/map/" + std::to_string(page.size) + "/" + page.sheet + ".png";
        SCOPED_TRACE(path);
        stagegen::Sheet sheet;
        std::string error;
        ASSERT_TRUE(stagegen::readPng(path, sheet, error)) << error;
        ASSERT_EQ(sheet.width, stagegen::kBlockColumns * page.size);
        ASSERT_EQ(sheet.height, stagegen::kBlockRows * page.size);
        int t = puzzle::typeForSide(page.size);
        // Cut by the one rule the editor cuts by, read straight from the sheet's pixels.
        std::vector<puzzle::SlicedBlock> blocks;
        ASSERT_EQ(puzzle::slicePage(sheet.rgb.data(), sheet.rgb.size(), sheet.width, sheet.height, 3,
                                    page.size, blocks),
                  puzzle::SliceStatus::Ok);
        for (int k = 0; k < stagegen::kPageStages; ++k) {
            int index = next[t]++;
            // Fatal because the index is used to read the tables right below.
            ASSERT_LT(index, files[t].report.count) << "the sheets hold more stages than the file";
            const puzzle::StageData& s = files[t].stages[index];
            const puzzle::SlicedBlock& block = blocks[static_cast<size_t>(k)];
            EXPECT_EQ(files[t].open[index], puzzle::slicedBlockIsOpen(block.darkCount, page.size) ? 1 : 0);
            for (int r = 0; r < page.size; ++r) {
                for (int c = 0; c < page.size; ++c) {
                    // Fatal on purpose: one shifted page would otherwise report thousands of
                    // cells.
                    ASSERT_EQ(block.dark[r][c], s.grid[r][c])
                        << where(t, index, s) << " block " << k << " cell " << r << "," << c;
                }
            }
        }
    }
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        // The opposite direction of the bound inside the loop: stages at the end of a file that no
        // sheet covers are found here.
        EXPECT_EQ(next[t], files[t].report.count) << puzzle::stageFileName(t) << ": stages without a sheet";
    }
}

TEST(ShippedSources, RebuildGivesTheShippedFilesExactly) {
    stagegen::Build build;
    std::vector<std::string> errors;
    ASSERT_TRUE(stagegen::buildFromSources(kRoot, build, errors)) << errors.front();
    EXPECT_TRUE(stagegen::compareBuild(kRoot, build, errors));
    for (const std::string& e : errors) ADD_FAILURE() << e << " (run: stagegen build)";
}

}  // namespace
