// The stage editor through real touches and keys: the grid and its clues, the three fields, slicing,
// appending, writing back, every refusal, the data-directory fallback, F2 and the ways in, and a
// designer's session in the real program that ends with the new stage solved on the play screen.
#include "MapEditor.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "AppShell.h"
#include "GameData.h"
#include "GameTestSupport.h"
#include "IntroScene.h"
#include "MapScene.h"
#include "engine/base/Json.h"
#include "engine/core/AppConfig.h"
#include "engine/core/Director.h"
#include "engine/core/Transition.h"
#include "engine/core/View.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/services/Clipboard.h"
#include "engine/services/MessageBox.h"
#include "engine/services/SettingsStore.h"
#include "engine/testing/Harness.h"
#include "puzzle/Runs.h"
#include "puzzle/StageFile.h"

#ifndef TILVANE_EXE
#define TILVANE_EXE ""  // built without the program: the session test says so and fails
#endif

namespace fs = std::filesystem;
using puzzle::StageData;
using tv::Vec2;

namespace {

const fs::path kRepo = TILVANE_SOURCE_DIR;

using gametest::builtResources;

std::string fixture(const std::string& name) {
    return gametest::readFile((kRepo / "tests/fixtures/editor" / name).string());
}

template <typename T>
T* layerOf(tv::Scene* scene) {
    if (!scene) return nullptr;
    for (tv::Node* n : scene->getChildren())
        if (auto* t = dynamic_cast<T*>(n)) return t;
    return nullptr;
}

// Every file below a folder with its bytes: what "the files as they were" means.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) out[it->path().string()] = gametest::readFile(it->path().string());
    return out;
}

struct Stages {
    puzzle::StageFileReport report;
    std::vector<StageData> stages = std::vector<StageData>(puzzle::kMaxStages);
    std::vector<uint8_t> open = std::vector<uint8_t>(puzzle::kMaxStages);
};
std::unique_ptr<Stages> readStages(const std::string& text) {
    auto s = std::make_unique<Stages>();
    s->report = puzzle::readStageFile(text, "test", s->stages.data(), s->open.data(), puzzle::kMaxStages,
                                      [](const std::string&) {});
    return s;
}

bool sameRecord(const StageData& a, const StageData& b) {
    return a.id == b.id && a.width == b.width && a.height == b.height && a.valueA == b.valueA &&
           a.valueB == b.valueB && std::strcmp(a.name, b.name) == 0 &&
           std::memcmp(a.grid, b.grid, sizeof a.grid) == 0;
}

std::string rows(const int (&grid)[puzzle::kMaxSide][puzzle::kMaxSide], int side) {
    std::string s;
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) s += static_cast<char>('0' + grid[r][c]);
        s += '\n';
    }
    return s;
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// The page fixture's rule (make_fixtures.py): block b has darkCount(b) dark cells, the first of
// the order (7k + 3b) mod 25, a cell numbered row * 5 + column.
int darkCount(int b) {
    switch (b) {
        case 0:
            return 2;
        case 1:
            return 3;
        case 2:
            return 22;
        case 3:
            return 23;
        default:
            return 3 + (b * 7) % 20;
    }
}
bool darkCell(int b, int column, int row) {
    for (int k = 0; k < darkCount(b); ++k)
        if ((7 * k + 3 * b) % 25 == row * 5 + column) return true;
    return false;
}

// Points of the editor's 2400 x 2500 screen.
const Vec2 kMake(1075, 2465);
const Vec2 kSave(1275, 2465);
const Vec2 kFileField(80, 2380);
const Vec2 kIndexField(240, 2380);
const Vec2 kElsewhere(2380, 2300);     // no control and no grid: the name field
const Vec2 kOffGridInArea(2000, 500);  // the grid area, but no cell of a small grid
Vec2 tabPoint(int t) {
    return Vec2(100 + 200.0f * t, 2460);
}
Vec2 cellPoint(int column, int row) {
    return Vec2(295 + 90.0f * column, 2055 - 90.0f * row);
}

class MapEditorTest : public gametest::GameEnv {
protected:
    void SetUp() override {
        GameEnv::SetUp();
        built = builtResources();
        ASSERT_FALSE(built.empty()) << "the resources target has not been built";
        gametest::writeFile(resources.file("fonts/lohit.ttf"),
                            gametest::readFile((kRepo / "Resources/fonts/lohit.ttf").string()));
        tv::FileUtils::getInstance()->setSearchPaths({resources.path(), built});
        tv::MessageBox::clearShown();
        tv::Clipboard::clearTexts();
    }
    void TearDown() override {
        harness.reset();
        tv::MessageBox::clearShown();
        tv::Clipboard::clearTexts();
        GameEnv::TearDown();
    }

    void openEditor(bool render = false) {
        harness.reset();
        tv::Harness::Options options;
        options.render = render;
        harness = std::make_unique<tv::Harness>(options);
        gd = fresh();
        harness->director()->runWithScene(MapEditor::createScene());
        harness->step(1);
        ed = layerOf<MapEditor>(harness->director()->getRunningScene());
        ASSERT_NE(ed, nullptr);
    }

    void tap(const Vec2& p) { harness->tap(p.x, p.y); }
    // Selects a field by touch, empties it with F3 and types into it.
    void typeField(const Vec2& where, const std::string& text) {
        tap(where);
        harness->pressKey(tv::KeyCode::KEY_F3);
        ASSERT_TRUE(harness->typeText(text)) << text;
    }
    // MAKE on a tab with the file and index fields typed first (the index field can never be
    // "-1" again once typed into: slicing tests leave it alone).
    void make(int tab, const std::string& file, const std::string& index) {
        tap(tabPoint(tab));
        typeField(kFileField, file);
        typeField(kIndexField, index);
        tap(kMake);
    }
    void slice(int tab, const std::string& picture, const std::string& name = "Page") {
        tap(tabPoint(tab));
        typeField(kElsewhere, name);
        typeField(kFileField, picture);
        tap(kMake);
    }
    void paint(const std::vector<std::pair<int, int>>& cellsToTap) {
        for (auto [c, r] : cellsToTap) tap(cellPoint(c, r));
    }
    // Frames until the worker's verdict of the drawing is on the screen (the ctest time-out
    // catches one that never comes).
    void settleVerdict() {
        while (ed->verdictPending) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            harness->step(1);
        }
    }
    void putPicture(int side, const std::string& name, const std::string& bytes) {
        gametest::writeFile(resources.file("map/" + std::to_string(side) + "/" + name + ".png"), bytes);
    }
    std::string stageFile(int type) {
        return gametest::readFile(resources.file(puzzle::stageFileName(type)));
    }
    int filledCells() const {
        int n = 0;
        for (auto& row : ed->cells)
            for (int v : row) n += v;
        return n;
    }
    std::string lastBox() const {
        const auto& shown = tv::MessageBox::getShown();
        return shown.empty() ? "(none)" : shown.back().title + ": " + shown.back().text;
    }
    tv::Label* clueLabelAt(const Vec2& p) const {
        for (tv::Label* l : ed->clueLabels)
            if (std::fabs(l->getPosition().x - p.x) < 0.01f && std::fabs(l->getPosition().y - p.y) < 0.01f)
                return l;
        return nullptr;
    }

    std::string built;
    std::unique_ptr<tv::Harness> harness;
    GameData* gd = nullptr;
    MapEditor* ed = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Screen and grid

TEST_F(MapEditorTest, ScreenAsLaidOut) {
    openEditor();
    tv::View* view = harness->view();
    EXPECT_EQ(view->getFrameSize(), tv::Size(700, 800));
    EXPECT_EQ(view->getDesignResolutionSize(), tv::Size(2400, 2500));
    EXPECT_EQ(view->getResolutionPolicy(), tv::ResolutionPolicy::SHOW_ALL);
    EXPECT_EQ(ed->visibleSize, tv::Size(2400, 2500));
    EXPECT_EQ(ed->originX, 250);
    EXPECT_EQ(ed->originY, 2100);
    EXPECT_EQ(ed->gridWidth, 0);
    EXPECT_EQ(ed->gridHeight, 0);
    EXPECT_EQ(ed->fileMode + 2 * ed->indexMode + 4 * ed->nameMode, 1);

    struct Expect {
        tv::Label* label;
        const char* text;
        Vec2 position;
        tv::Color3B color;
    };
    const tv::Color3B white(255, 255, 255), yellow(255, 255, 0), blue(0, 0, 255);
    const Expect expected[] = {
        {ed->tabLabels[0], "5 X 5", Vec2(50, 2420), blue},
        {ed->tabLabels[1], "10 X 10", Vec2(250, 2420), white},
        {ed->tabLabels[2], "15 X 15", Vec2(450, 2420), white},
        {ed->tabLabels[3], "20 X 20", Vec2(650, 2420), white},
        {ed->tabLabels[4], "25 X 25", Vec2(850, 2420), white},
        {ed->makeLabel, "MAKE ", Vec2(1000, 2420), white},
        {ed->saveLabel, "SAVE ", Vec2(1200, 2420), white},
        {ed->nameLabel, "[name]", Vec2(1400, 2420), yellow},
        {ed->countLabel, "< 0 >", Vec2(1600, 2420), tv::Color3B(0, 255, 255)},
        {ed->fileLabel, "[FILE]", Vec2(50, 2375), yellow},
        {ed->indexLabel, "[-1]", Vec2(200, 2375), yellow},
    };
    for (const Expect& e : expected) {
        ASSERT_NE(e.label, nullptr) << e.text;
        EXPECT_EQ(e.label->getString(), e.text);
        EXPECT_EQ(e.label->getPosition(), e.position) << e.text;
        EXPECT_EQ(e.label->getAnchorPoint(), Vec2(0, 0)) << e.text;
        EXPECT_EQ(e.label->getColor(), e.color) << e.text;
        EXPECT_EQ(e.label->getFontFile(), "fonts/lohit.ttf");
        EXPECT_EQ(e.label->getFontSize(), 40);
        EXPECT_TRUE(e.label->isShadowEnabled()) << e.text;
        EXPECT_EQ(e.label->getLocalZOrder(), 1);
    }
    ASSERT_NE(ed->cellBatch, nullptr);
    EXPECT_EQ(ed->cellBatch->getLocalZOrder(), 2);

    // A tab is chosen by touch and keeps the field mode as it was.
    tap(tabPoint(3));
    EXPECT_EQ(ed->tab, 3);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ed->tabLabels[i]->getColor(), i == 3 ? blue : white) << i;
    EXPECT_EQ(ed->fileMode, 1);
    EXPECT_TRUE(logs.contains("[MapEditor] began (700.00, 2460.00)")) << logs.all();
}

TEST_F(MapEditorTest, GridLinesAndCoversAreDrawn) {
    putStageFile(0, fixture("four.dat"));
    openEditor(true);
    make(0, "x", "0");
    paint({{0, 0}});
    harness->step(1);
    tv::Image frame;
    ASSERT_TRUE(harness->director()->getRenderer()->readFrame(frame));
    ASSERT_EQ(frame.width, 700);
    // Somewhere within a pixel of a design point, a pixel that passes the test.
    auto near = [&](const Vec2& design, const std::function<bool(const uint8_t*)>& want) {
        const Vec2 px = harness->view()->designToPixel(design);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int x = static_cast<int>(px.x) + dx, y = static_cast<int>(px.y) + dy;
                if (x >= 0 && y >= 0 && x < frame.width && y < frame.height && want(frame.at(x, y)))
                    return true;
            }
        return false;
    };
    auto yellow = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 80; };
    auto white = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    auto black = [](const uint8_t* p) { return p[0] < 20 && p[1] < 20 && p[2] < 20; };
    EXPECT_TRUE(near(Vec2(250, 1900), yellow)) << "the grid's left edge, a line of five";
    EXPECT_TRUE(near(Vec2(250, 2250), yellow)) << "it reaches up into the column clues";
    EXPECT_TRUE(near(Vec2(430, 1900), white)) << "an inner line";
    EXPECT_TRUE(near(Vec2(100, 1920), white)) << "a row line reaches into the row clues";
    EXPECT_FALSE(near(Vec2(475, 1875), [&](const uint8_t* p) { return !black(p); })) << "an empty cell";
    EXPECT_FALSE(near(cellPoint(0, 0), black)) << "the cover of the filled cell";
}

TEST_F(MapEditorTest, AStrokeTogglesEachCellOnce) {
    putStageFile(0, fixture("four.dat"));
    openEditor();
    make(0, "x", "0");
    ASSERT_EQ(ed->gridWidth, 5);
    ASSERT_EQ(ed->cellBatch->getChildrenCount(), 0u);

    // Out to the fourth cell and back to the first, in one stroke.
    const int path[] = {0, 1, 2, 3, 2, 1, 0, 1};
    const Vec2 start = cellPoint(0, 0);
    harness->down(start.x, start.y);
    for (int c : path) harness->move(cellPoint(c, 0).x, cellPoint(c, 0).y + 20);
    harness->up(cellPoint(1, 0).x, cellPoint(1, 0).y);
    for (int c = 0; c < 5; ++c) EXPECT_EQ(ed->cells[0][c], c < 4 ? 1 : 0) << c;
    EXPECT_EQ(filledCells(), 4);
    EXPECT_EQ(ed->strokeCells.size(), 4u);
    ASSERT_EQ(ed->cellBatch->getChildrenCount(), 4u);
    ASSERT_NE(ed->covers[0][2], nullptr);
    EXPECT_EQ(ed->covers[0][2]->getPosition(), Vec2(250 + 180 + 45, 2100 - 45));
    EXPECT_FLOAT_EQ(ed->covers[0][2]->getScaleX(), 0.9f);
    EXPECT_EQ(ed->covers[0][2]->getLocalZOrder(), 5);

    // A new stroke over two of them toggles them back, each once.
    harness->drag(cellPoint(0, 0).x, cellPoint(0, 0).y, cellPoint(1, 0).x, cellPoint(1, 0).y, 6);
    EXPECT_EQ(ed->cells[0][0], 0);
    EXPECT_EQ(ed->cells[0][1], 0);
    EXPECT_EQ(ed->cells[0][2], 1);
    EXPECT_EQ(ed->cells[0][3], 1);
    EXPECT_EQ(ed->covers[0][0], nullptr);
    EXPECT_EQ(ed->cellBatch->getChildrenCount(), 2u);
}

TEST_F(MapEditorTest, TouchesAtTheEdgesOfTheGrid) {
    putStageFile(0, fixture("four.dat"));
    openEditor();
    struct Case {
        const char* what;
        Vec2 point;
        int column, row;  // -1: nothing painted
    };
    const float row3 = 2100 - 90 * 3 - 45;
    const Case cases[] = {
        {"30 points left of the grid at row 3", Vec2(220, row3), 0, 3},
        {"100 points left of the grid", Vec2(150, row3), -1, -1},
        {"on the left edge", Vec2(250, row3), 0, 3},
        {"30 points above the grid", Vec2(295, 2130), 0, 0},
        {"a cell above the grid", Vec2(295, 2200), -1, -1},
        {"right of a 5 x 5 grid", Vec2(250 + 90 * 5 + 10, row3), -1, -1},
        {"below a 5 x 5 grid", Vec2(295, 2100 - 90 * 5 - 10), -1, -1},
    };
    make(0, "x", "0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tap(kMake);  // an empty grid again
        tap(c.point);
        EXPECT_EQ(filledCells(), c.column < 0 ? 0 : 1);
        if (c.column >= 0) {
            EXPECT_EQ(ed->cells[c.row][c.column], 1);
        }
    }
    // A stroke that starts off the grid paints from the first cell inside.
    tap(kMake);
    harness->drag(150, row3, cellPoint(2, 3).x, row3, 8);
    EXPECT_EQ(ed->cells[3][0] + ed->cells[3][1] + ed->cells[3][2], 3);
    EXPECT_EQ(filledCells(), 3);
}

// Every grid lies inside the grid area, so each of its cells can be touched and its clues are
// recomputed when a stroke ends on it; grids that fit at 90 points a cell keep that size.
TEST_F(MapEditorTest, EveryGridFitsTheGridAreaAndEachCornerCanBeDrawn) {
    openEditor();
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        const int side = (t + 1) * 5;
        SCOPED_TRACE(std::to_string(side) + " x " + std::to_string(side));
        make(t, "x", "0");
        ASSERT_EQ(ed->gridWidth, side);
        const float cell = ed->cellSize;
        if (side <= 20) {
            EXPECT_EQ(cell, 90.0f);
        }
        EXPECT_LE(250 + side * cell, 2350.0f) << "the last column inside the grid area";
        EXPECT_GE(2100 - side * cell, 10.0f) << "the last row inside the grid area";
        for (auto [c, r] : {std::pair{0, 0}, {side - 1, 0}, {0, side - 1}, {side - 1, side - 1}})
            tap(Vec2(250 + cell * (c + 0.5f), 2100 - cell * (r + 0.5f)));
        EXPECT_EQ(filledCells(), 4);
        EXPECT_EQ(ed->cells[side - 1][side - 1], 1);
        EXPECT_EQ(ed->countLabel->getString(), "< 4 >") << "the clues follow the last cell drawn";
        ASSERT_NE(ed->covers[side - 1][side - 1], nullptr);
        EXPECT_FLOAT_EQ(ed->covers[side - 1][side - 1]->getScaleX(), 0.9f * cell / 90);
        EXPECT_EQ(ed->covers[side - 1][side - 1]->getPosition(),
                  Vec2(250 + cell * (side - 0.5f), 2100 - cell * (side - 0.5f)));
        EXPECT_NE(ed->clueTextShown.find("[1,1]],\"hor\""), std::string::npos) << ed->clueTextShown;
    }
}

TEST_F(MapEditorTest, CluesTextAndLabels) {
    for (int t = 0; t < 2; ++t) putStageFile(t, gametest::stageFileText(2, (t + 1) * 5));
    openEditor();
    struct Case {
        const char* what;
        int tab;
        std::vector<std::pair<int, int>> filled;
        const char* text;      // the clue text; empty: puzzle::clueText of the grid
        const char* firstRow;  // the first row's list and label
        const char* firstLabel;
        const char* verdict;
    };
    const Case cases[] = {
        {"empty 5 x 5",
         0,
         {},
         R"({"ver":[[0],[0],[0],[0],[0]],"hor":[[0],[0],[0],[0],[0]]})",
         "[0]",
         "0 ",
         "unique, line by line"},
        {"two cells of the top row",
         0,
         {{0, 0}, {1, 0}},
         R"({"ver":[[2],[0],[0],[0],[0]],"hor":[[1],[1],[0],[0],[0]]})",
         "[2]",
         "2 ",
         "unique, line by line"},
        {"row 1, 2", 0, {{0, 0}, {2, 0}, {3, 0}}, "", "[1,2]", "1 2 ", "unique, line by line"},
        {"a full row of 10 x 10",
         1,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}},
         "",
         "[10]",
         "10 ",
         "unique, line by line"},
        {"two solutions", 0, {{0, 0}, {1, 1}}, "", "[1]", "1 ", "several solutions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tv::Clipboard::clearTexts();
        make(c.tab, "x", "0");
        const int side = (c.tab + 1) * 5;
        paint(c.filled);
        tap(kOffGridInArea);  // ends in the grid area: the clues are computed even with no cell hit
        ASSERT_FALSE(tv::Clipboard::getTexts().empty());
        const std::string text = tv::Clipboard::getTexts().back();
        EXPECT_EQ(text, std::strlen(c.text) ? std::string(c.text) : puzzle::clueText(ed->cells, side, side));
        EXPECT_EQ(text, puzzle::clueText(ed->cells, side, side));
        EXPECT_EQ(text.substr(0, 8 + std::strlen(c.firstRow)), std::string("{\"ver\":[") + c.firstRow);
        EXPECT_EQ(ed->countLabel->getString(), "< " + std::to_string(c.filled.size()) + " >");
        EXPECT_EQ(ed->filledCount, static_cast<int>(c.filled.size()));
        settleVerdict();
        EXPECT_EQ(ed->solverLabel->getString(), c.verdict);

        // One label per row, right-aligned against the grid; one per run of each column, the
        // last run nearest the grid.
        tv::Label* row0 = clueLabelAt(Vec2(240, 2100 - 48));
        ASSERT_NE(row0, nullptr);
        EXPECT_EQ(row0->getString(), c.firstLabel);
        EXPECT_EQ(row0->getAnchorPoint(), Vec2(1, 0.5f));
        EXPECT_EQ(row0->getHorizontalAlignment(), tv::TextHAlignment::RIGHT);
        EXPECT_EQ(row0->getFontSize(), 38);
        EXPECT_EQ(row0->getLocalZOrder(), 6);
        ASSERT_NE(clueLabelAt(Vec2(240, 2100 - 48 - 90 * (side - 1))), nullptr);
        size_t columnLabels = 0;
        for (int col = 0; col < side; ++col) {
            const puzzle::Runs runs =
                puzzle::columnRuns(ed->cells, col, side, puzzle::FillRule::Solution, puzzle::EmptyLine::Zero);
            for (int p = 0; p < runs.count; ++p) {
                tv::Label* l = clueLabelAt(Vec2(250 + 45 + 90.0f * col, 2100 - 7 + 40.0f * (runs.count - p)));
                ASSERT_NE(l, nullptr) << "column " << col << " run " << p;
                EXPECT_EQ(l->getString(), std::to_string(runs.nums[p]));
                EXPECT_EQ(l->getAnchorPoint(), Vec2(0.5f, 0.5f));
                ++columnLabels;
            }
        }
        EXPECT_EQ(ed->clueLabels.size(), static_cast<size_t>(side) + columnLabels);
    }
    // The clues of a touch that ends outside the grid area are not computed again.
    const size_t texts = tv::Clipboard::getTexts().size();
    tap(kElsewhere);
    EXPECT_EQ(tv::Clipboard::getTexts().size(), texts);
}

// ---------------------------------------------------------------------------------------------
// Keyboard

TEST_F(MapEditorTest, FieldsFromTheKeyboard) {
    openEditor();
    struct Field {
        const char* what;
        Vec2 touch;
        std::string MapEditor::*text;
        tv::Label* MapEditor::*label;
        int mode;  // 1 file, 2 index, 4 name
    };
    const Field fields[] = {
        {"file", kFileField, &MapEditor::fileText, &MapEditor::fileLabel, 1},
        {"index", kIndexField, &MapEditor::indexText, &MapEditor::indexLabel, 2},
        {"name", kElsewhere, &MapEditor::nameText, &MapEditor::nameLabel, 4},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.what);
        tap(f.touch);
        EXPECT_EQ(ed->fileMode + 2 * ed->indexMode + 4 * ed->nameMode, f.mode);
        std::string& text = ed->*f.text;
        tv::Label* label = ed->*f.label;
        const std::string others = ed->fileText + "|" + ed->indexText + "|" + ed->nameText;

        harness->pressKey(tv::KeyCode::KEY_F3);
        EXPECT_EQ(text, "");
        EXPECT_EQ(label->getString(), "[]");
        harness->pressKey(tv::KeyCode::KEY_BACKSPACE);  // nothing to remove
        EXPECT_EQ(text, "");
        ASSERT_TRUE(harness->typeText("aZ09 q"));
        EXPECT_EQ(text, "aZ09 q");
        for (tv::KeyCode refused : {tv::KeyCode::KEY_MINUS, tv::KeyCode::KEY_ENTER, tv::KeyCode::KEY_F1,
                                    tv::KeyCode::KEY_BACK, tv::KeyCode::KEY_OTHER})
            harness->pressKey(refused);
        EXPECT_EQ(text, "aZ09 q");
        harness->pressKey(tv::KeyCode::KEY_BACKSPACE);
        EXPECT_EQ(text, "aZ09 ");
        EXPECT_EQ(label->getString(), "[aZ09 ]");
        ASSERT_TRUE(harness->typeText("abcdefghijklmnopqrstuvwxyz"));
        EXPECT_EQ(text, "aZ09 abcdefghijklmno");
        EXPECT_EQ(label->getString(), "[aZ09 abcdefghijklmno]");
        harness->pressKey(tv::KeyCode::KEY_F3);
        ASSERT_TRUE(harness->typeText("-1"));
        EXPECT_EQ(text, "1") << "the minus key is refused, so -1 cannot be typed again";

        // The other two fields did not change.
        std::string now = ed->fileText + "|" + ed->indexText + "|" + ed->nameText;
        auto dropField = [&](const std::string& all) {
            std::vector<std::string> parts;
            std::stringstream ss(all);
            std::string part;
            while (std::getline(ss, part, '|')) parts.push_back(part);
            parts.resize(3);
            parts[f.mode == 1 ? 0 : (f.mode == 2 ? 1 : 2)].clear();
            return parts[0] + "|" + parts[1] + "|" + parts[2];
        };
        EXPECT_EQ(dropField(now), dropField(others));
    }
    EXPECT_TRUE(logs.contains("Key with keycode " + std::to_string(static_cast<int>(tv::KeyCode::KEY_F3)) +
                              " released  [32]  [97]"))
        << logs.all();
}

// A field shows its text from the start ("[FILE]", "[-1]", "[name]") until the first key, which
// replaces it instead of adding to it; from then on keys edit the field as it is.
TEST_F(MapEditorTest, TheFirstKeyReplacesTheTextAFieldStartsWith) {
    struct Field {
        const char* what;
        Vec2 touch;
        std::string MapEditor::*text;
        tv::Label* MapEditor::*label;
    };
    const Field fields[] = {
        {"file", kFileField, &MapEditor::fileText, &MapEditor::fileLabel},
        {"index", kIndexField, &MapEditor::indexText, &MapEditor::indexLabel},
        {"name", kElsewhere, &MapEditor::nameText, &MapEditor::nameLabel},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.what);
        openEditor();
        tap(f.touch);
        ASSERT_TRUE(harness->typeText("0"));
        EXPECT_EQ(ed->*f.text, "0");
        EXPECT_EQ((ed->*f.label)->getString(), "[0]");
        tap(kElsewhere);
        tap(f.touch);  // selecting the field again does not bring its first text back
        ASSERT_TRUE(harness->typeText("1"));
        EXPECT_EQ(ed->*f.text, "01");
        harness->pressKey(tv::KeyCode::KEY_BACKSPACE);
        EXPECT_EQ(ed->*f.text, "0");

        // Backspace as the first key empties the field rather than leaving a stump of its text.
        openEditor();
        tap(f.touch);
        harness->pressKey(tv::KeyCode::KEY_BACKSPACE);
        EXPECT_EQ(ed->*f.text, "");
        EXPECT_EQ((ed->*f.label)->getString(), "[]");
    }
    // The other fields keep their first texts, and with them what MAKE and SAVE do.
    openEditor();
    tap(kFileField);
    ASSERT_TRUE(harness->typeText("mine"));
    EXPECT_EQ(ed->fileText, "mine");
    EXPECT_EQ(ed->indexText, "-1");
    EXPECT_EQ(ed->nameText, "name");
}

// ---------------------------------------------------------------------------------------------
// Files

TEST_F(MapEditorTest, SlicingAPictureAppendsAPage) {
    const std::string before = fixture("four.dat");
    putStageFile(0, before);
    putPicture(5, "page5", fixture("page5.png"));
    openEditor();
    slice(0, "page5", "Letters");
    // The four stages start a page the slice does not share: it starts on the next one and says so.
    ASSERT_EQ(lastBox(),
              "Save: Save Complete!!\nThe page starts at stage 81 (page 2); stages 5 to 80 are empty open "
              "stages that fill the page before it");

    const std::string after = stageFile(0);
    EXPECT_EQ(firstLine(after), "160");
    EXPECT_EQ(after.substr(3, before.size() - 3), before.substr(3)) << "the four records stay as they were";
    EXPECT_NE(after.back(), '\n');
    auto read = readStages(after);
    ASSERT_EQ(read->report.count, 160);
    EXPECT_EQ(read->report.problems, 0);
    for (int i = 4; i < 80; ++i) {
        SCOPED_TRACE("filler " + std::to_string(i));
        const StageData& s = read->stages[i];
        EXPECT_EQ(s.id, i);
        EXPECT_EQ(s.width, 5);
        EXPECT_STREQ(s.name, read->stages[3].name) << "the first page keeps the title of its own last stage";
        EXPECT_EQ(read->open[i], 1);
        EXPECT_EQ(rows(s.grid, 5), "00000\n00000\n00000\n00000\n00000\n");
    }
    for (int b = 0; b < 80; ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        const StageData& s = read->stages[80 + b];
        EXPECT_EQ(s.id, 80 + b);
        EXPECT_EQ(s.width, 5);
        EXPECT_EQ(s.valueB, 800);
        EXPECT_EQ(s.valueA, 1);
        EXPECT_STREQ(s.name, "Letters");
        EXPECT_EQ(read->open[80 + b], (b == 0 || b == 3) ? 1 : 0) << darkCount(b) << " dark cells";
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c) ASSERT_EQ(s.grid[r][c], darkCell(b, c, r) ? 1 : 0) << c << "," << r;
    }
    // The grid is left empty, and no cover of any block is left over it.
    EXPECT_EQ(filledCells(), 0);
    EXPECT_EQ(ed->cellBatch->getChildrenCount(), 0u);

    GameData* again = fresh();
    EXPECT_EQ(again->stageCount[0], 160);
    EXPECT_EQ(again->openFlag[0][79], 1);
    EXPECT_EQ(again->openFlag[0][80], 1);
    EXPECT_EQ(again->openFlag[0][81], 0);
    EXPECT_EQ(again->openFlag[0][82], 0);
    EXPECT_EQ(again->openFlag[0][83], 1);
    EXPECT_EQ(again->getStageName(0, 1), "Letters");
}

// The shipped 10 x 10 pages were drawn into the sheets the editor slices: slicing them again into
// an empty file gives the shipped pictures, record for record.
TEST_F(MapEditorTest, SlicingTheShippedSheetsGivesTheShippedStages) {
    putStageFile(1, "000");
    for (const char* sheet : {"animals", "home"})
        putPicture(10, sheet,
                   gametest::readFile((kRepo / "Resources/map/10" / (std::string(sheet) + ".png")).string()));
    openEditor();
    slice(1, "animals", "name");
    ASSERT_EQ(lastBox(), "Save: Save Complete!!");
    typeField(kFileField, "home");
    tap(kMake);
    ASSERT_EQ(lastBox(), "Save: Save Complete!!");

    auto made = readStages(stageFile(1));
    auto shipped = readStages(gametest::readFile((kRepo / "Resources/data/map_10.dat").string()));
    ASSERT_EQ(made->report.count, 160);
    ASSERT_EQ(shipped->report.count, 160);
    for (int i = 0; i < 160; ++i) {
        StageData a = made->stages[i];
        EXPECT_STREQ(a.name, "name");
        std::memcpy(a.name, shipped->stages[i].name, sizeof a.name);
        EXPECT_TRUE(sameRecord(a, shipped->stages[i])) << "stage " << i << "\n"
                                                       << rows(a.grid, 10) << "shipped\n"
                                                       << rows(shipped->stages[i].grid, 10);
        EXPECT_EQ(made->open[i], shipped->open[i]) << i;
    }
}

TEST_F(MapEditorTest, CountLineTurnsFourDigitsAtAThousand) {
    putPicture(5, "page5", fixture("page5.png"));
    struct Case {
        int oldCount;
        int first;  // where the slice starts: the next whole page
        const char* countLine;
    };
    for (const Case& c :
         {Case{880, 880, "960"}, Case{960, 960, "1040"}, Case{920, 960, "1040"}, Case{10, 80, "160"}}) {
        SCOPED_TRACE(c.oldCount);
        putStageFile(0, gametest::stageFileText(c.oldCount, 5));
        openEditor();
        slice(0, "page5");
        if (c.first == c.oldCount) {
            ASSERT_EQ(lastBox(), "Save: Save Complete!!");
        } else {
            ASSERT_NE(lastBox().find("The page starts at stage " + std::to_string(c.first + 1)),
                      std::string::npos)
                << lastBox();
        }
        const std::string text = stageFile(0);
        EXPECT_EQ(firstLine(text), c.countLine);
        auto read = readStages(text);
        ASSERT_EQ(read->report.count, c.first + 80);
        EXPECT_EQ(read->report.declaredCount, c.first + 80);
        EXPECT_EQ(read->report.problems, 0);
        for (int i = 0; i < c.first + 80; ++i) ASSERT_EQ(read->stages[i].id, i);
        EXPECT_STREQ(read->stages[c.oldCount - 1].name, ("S" + std::to_string(c.oldCount - 1)).c_str());
        for (int i = c.oldCount; i < c.first; ++i) ASSERT_EQ(read->open[i], 1) << "filler " << i;
        EXPECT_STREQ(read->stages[c.first].name, "Page");
        EXPECT_EQ(read->open[c.first], 1);
        EXPECT_EQ(fresh()->stageCount[0], c.first + 80);
    }
}

TEST_F(MapEditorTest, AppendingToAFileOfFourRecords) {
    const std::string before = fixture("four.dat");
    putStageFile(0, before);
    openEditor();
    make(0, "x", "0");
    paint({{0, 0}, {2, 2}, {4, 4}, {4, 0}});
    typeField(kElsewhere, "Kite");
    tap(kSave);
    EXPECT_TRUE(tv::MessageBox::getShown().empty()) << lastBox();
    EXPECT_EQ(stageFile(0), "005" + before.substr(3) +
                                "\n---------------\n4,5,5,800,1,0,Kite\n10001\n00000\n00100\n00000\n00001");
    EXPECT_EQ(filledCells(), 0) << "saving empties the grid";
    EXPECT_EQ(ed->cellBatch->getChildrenCount(), 0u) << "the covers go with the cells";
    EXPECT_EQ(ed->newStageIndex, 4);
    EXPECT_STREQ(ed->stageName, "Kite");

    GameData* again = fresh();
    ASSERT_EQ(again->stageCount[0], 5);
    EXPECT_STREQ(again->stages[0][4].name, "Kite");
    EXPECT_EQ(again->openFlag[0][4], 0);
}

TEST_F(MapEditorTest, HeaderOfANewStageOnEveryTab) {
    struct Case {
        int tab, valueB, valueA;
    };
    for (const Case& c :
         {Case{0, 800, 1}, Case{1, 420, 2}, Case{2, 600, 3}, Case{3, 800, 3}, Case{4, 800, 3}}) {
        SCOPED_TRACE(c.tab);
        const int side = (c.tab + 1) * 5;
        putStageFile(c.tab, gametest::stageFileText(3, side));
        openEditor();
        make(c.tab, "x", "1");
        ASSERT_EQ(ed->gridWidth, side);
        paint({{1, 0}});
        typeField(kElsewhere, "Test Stage");
        tap(kSave);
        const std::string text = stageFile(c.tab);
        const std::string header = "\n3," + std::to_string(side) + "," + std::to_string(side) + "," +
                                   std::to_string(c.valueB) + "," + std::to_string(c.valueA) +
                                   ",0,Test Stage\n01" + std::string(static_cast<size_t>(side - 2), '0') +
                                   "\n";
        EXPECT_NE(text.find(header), std::string::npos) << text.substr(text.size() - 200);
        EXPECT_EQ(text.substr(text.size() - static_cast<size_t>(side) - 1),
                  "\n" + std::string(static_cast<size_t>(side), '0'))
            << "the last row, and no line feed after it";
        GameData* again = fresh();
        ASSERT_EQ(again->stageCount[c.tab], 4);
        EXPECT_EQ(again->stages[c.tab][3].grid[0][1], 1);
    }
}

TEST_F(MapEditorTest, AnEditedStageIsWrittenBack) {
    const std::string before = fixture("four.dat");
    putStageFile(0, before);
    auto original = readStages(before);
    openEditor();
    make(0, "FILE", "1");
    ASSERT_TRUE(ed->editLoaded) << lastBox();
    EXPECT_EQ(ed->editIndex, 1);
    // Filled and given-filled cells are on the grid; given X marks are empty cells.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            const int v = original->stages[1].grid[r][c];
            EXPECT_EQ(ed->cells[r][c], (v == 1 || v == 4) ? 1 : 0) << c << "," << r;
        }
    EXPECT_EQ(gd->curMap, 0);

    paint({{0, 0}, {4, 0}});  // the given (0, 0) goes, (4, 0) comes
    int edited[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    std::memcpy(edited, ed->cells, sizeof edited);
    const unsigned long writesBefore = tv::SettingsStore::getInstance()->getWriteCount();
    tap(kSave);
    ASSERT_TRUE(tv::MessageBox::getShown().empty()) << lastBox();
    // The cleared mark and the board reach the settings in one write, never a kill apart.
    EXPECT_EQ(tv::SettingsStore::getInstance()->getWriteCount(), writesBefore + 1);

    const std::string after = stageFile(0);
    EXPECT_EQ(firstLine(after), "004");
    auto read = readStages(after);
    ASSERT_EQ(read->report.count, 4);
    for (int i : {0, 2, 3}) {
        EXPECT_TRUE(sameRecord(read->stages[i], original->stages[i])) << i;
        EXPECT_EQ(read->open[i], original->open[i]) << i;
    }
    StageData expected = original->stages[1];
    std::memcpy(expected.grid, edited, sizeof expected.grid);
    EXPECT_TRUE(sameRecord(read->stages[1], expected)) << rows(read->stages[1].grid, 5);
    EXPECT_EQ(rows(read->stages[1].grid, 5), "01101\n01100\n00110\n00110\n00011\n");
    EXPECT_EQ(gd->cleared[0][1], 1);
    EXPECT_EQ(filledCells(), 0);
    EXPECT_EQ(tv::SettingsStore::getInstance()->getStringForKey("BREAK_INFO_0"), "0,1,0,0,0");

    // The game reads the same back, the cleared mark included.
    GameData* again = fresh();
    ASSERT_EQ(again->stageCount[0], 4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(sameRecord(again->stages[0][i], read->stages[i])) << i;
    EXPECT_EQ(again->openFlag[0][3], 1);
    EXPECT_EQ(again->cleared[0][1], 1);
    EXPECT_EQ(again->cleared[0][0], 0);

    // Saving emptied the grid and its covers: a second SAVE has nothing to write and says so,
    // leaving the stage, its cleared mark and the saved settings as the first SAVE left them.
    EXPECT_EQ(ed->cellBatch->getChildrenCount(), 0u);
    gd = GameData::sharedData();
    gd->cleared[0][1] = 0;
    tv::SettingsStore::getInstance()->setStringForKey("BREAK_INFO_0", "0,0,0,0,0");
    tap(kSave);
    EXPECT_EQ(lastBox(), "ERROR: The grid is empty: draw the picture before SAVE");
    EXPECT_EQ(stageFile(0), after);
    EXPECT_EQ(gd->cleared[0][1], 0);
    EXPECT_EQ(tv::SettingsStore::getInstance()->getStringForKey("BREAK_INFO_0"), "0,0,0,0,0");
    // Drawn again, the stage is written again.
    paint({{2, 2}});
    tap(kSave);
    EXPECT_EQ(rows(readStages(stageFile(0))->stages[1].grid, 5), "00000\n00000\n00100\n00000\n00000\n");
}

TEST_F(MapEditorTest, RefusalsLeaveTheFilesAsTheyWere) {
    struct Case {
        const char* what;
        std::function<void()> files;    // before the editor opens
        std::function<void()> prepare;  // in the editor, before the files are looked at
        std::function<void()> act;
        const char* box;  // part of the "ERROR" box's text
    };
    const std::string four = fixture("four.dat");
    auto newStage = [this] {
        make(0, "x", "0");
        paint({{1, 1}});
    };
    auto save = [this] { tap(kSave); };
    const Case cases[] = {
        {"no stage file", [] {}, newStage, save, "File Not Found [data/map_5.dat]"},
        {"the stage file is a folder", [this] { fs::create_directories(resources.file("data/map_5.dat")); },
         newStage, save, "Cannot read ["},
        {"an empty stage file", [this] { putStageFile(0, ""); }, newStage, save, "Cannot read ["},
        {"shorter than its count", [this] { putStageFile(0, fixture("short.dat")); }, newStage, save,
         "shorter than its count"},
        {"a count line of one digit", [this] { putStageFile(0, fixture("narrow_count.dat")); }, newStage,
         save, "Cannot append"},
        {"a full stage file", [this] { putStageFile(0, gametest::stageFileText(puzzle::kMaxStages, 5)); },
         newStage, save, "Stage file full"},
        {"an empty name", [&] { putStageFile(0, four); },
         [&] {
             newStage();
             typeField(kElsewhere, "");
         },
         save, "name field is empty"},
        {"SAVE with FILE before any MAKE", [&] { putStageFile(0, four); }, [] {}, save, "No stage loaded"},
        {"SAVE with FILE after a MAKE of a new stage", [&] { putStageFile(0, four); },
         [&] {
             newStage();
             typeField(kFileField, "FILE");
         },
         save, "No stage loaded"},
        {"MAKE of a stage the file lacks", [&] { putStageFile(0, four); }, [] {},
         [this] { make(0, "FILE", "9"); }, "No stage 9 in [data/map_5.dat]: it holds 4"},
        {"SAVE after a MAKE that loaded nothing", [&] { putStageFile(0, four); },
         [this] { make(0, "FILE", "9"); }, save, "No stage loaded"},
        {"SAVE of a stage loaded on another tab", [&] { putStageFile(0, four); },
         [this] {
             make(0, "FILE", "1");
             tap(tabPoint(1));
         },
         save, "select that tab"},
        {"the stage went from the file since MAKE", [&] { putStageFile(0, four); },
         [this] {
             make(0, "FILE", "2");
             putStageFile(0, gametest::stageFileText(2, 5));
         },
         save, "Stage 2 is no longer in"},
        {"SAVE before any grid", [&] { putStageFile(0, four); }, [this] { typeField(kFileField, "x"); }, save,
         "Nothing to save"},
        {"a picture that is not there", [&] { putStageFile(0, four); }, [] {},
         [this] { slice(0, "nothing"); }, "File Not Found [map/5/nothing.png]"},
        {"a picture that is no picture",
         [&] {
             putStageFile(0, four);
             putPicture(5, "text", "not a picture at all");
         },
         [] {}, [this] { slice(0, "text"); }, "Not a picture ["},
        {"a picture of another kind under the .png name",
         [&] {
             putStageFile(0, four);
             putPicture(5, "drawing",
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"50\">"
                        "<rect width=\"40\" height=\"50\"/></svg>");
         },
         [] {}, [this] { slice(0, "drawing"); }, "Not a picture ["},
        {"a PNG file cut short",
         [&] {
             putStageFile(0, four);
             const std::string whole = fixture("square5.png");
             putPicture(5, "cut", whole.substr(0, whole.size() / 2));
         },
         [] {}, [this] { slice(0, "cut"); }, "Not a picture ["},
        {"a picture of the wrong size",
         [&] {
             putStageFile(0, four);
             putPicture(5, "square", fixture("square5.png"));
         },
         [] {}, [this] { slice(0, "square"); }, "is 40 x 40 pixels; a 5 X 5 page needs 40 x 50"},
        {"a 10 x 10 sheet on the 5 x 5 tab",
         [&] {
             putStageFile(0, four);
             putPicture(5, "animals", gametest::readFile((kRepo / "Resources/map/10/animals.png").string()));
         },
         [] {}, [this] { slice(0, "animals"); }, "is 80 x 100 pixels"},
        {"a page that does not fit",
         [&] {
             putStageFile(0, gametest::stageFileText(puzzle::kMaxStages - 79, 5));
             putPicture(5, "page5", fixture("page5.png"));
         },
         [] {}, [this] { slice(0, "page5"); }, "Stage file full"},
        {"text after the last stage",
         [&] { putStageFile(0, four + "\n---------------\nnot a stage at all"); }, newStage, save,
         "does not read back whole"},
        {"slicing onto text after the last stage",
         [&] {
             putStageFile(0, four + "\n\x1b[2Jgarbage");
             putPicture(5, "page5", fixture("page5.png"));
         },
         [] {}, [this] { slice(0, "page5"); }, "does not read back whole"},
        {"a 10 x 10 stage inside the 5 x 5 file", [this] { putStageFile(0, fixture("other_size.dat")); },
         newStage, save, "it holds 2 stages it can load, its count line says 3"},
        {"an empty new stage", [&] { putStageFile(0, four); }, [this] { make(0, "x", "0"); }, save,
         "The grid is empty"},
        {"a loaded stage drawn empty", [&] { putStageFile(0, four); },
         [this] {
             make(0, "FILE", "3");
             for (int r = 0; r < 5; ++r)
                 for (int c = 0; c < 5; ++c)
                     if (ed->cells[r][c]) tap(cellPoint(c, r));
         },
         save, "The grid is empty"},
        {"a name of spaces only", [&] { putStageFile(0, four); },
         [&] {
             newStage();
             typeField(kElsewhere, "   ");
         },
         save, "only spaces"},
        {"slicing with an empty name",
         [&] {
             putStageFile(0, four);
             putPicture(5, "page5", fixture("page5.png"));
         },
         [] {}, [this] { slice(0, "page5", ""); }, "name field is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(resources.file("data"));
        fs::remove_all(resources.file("map"));
        c.files();
        openEditor();
        c.prepare();
        tv::MessageBox::clearShown();
        const auto resourcesBefore = snapshot(resources.path());
        const auto dataBefore = snapshot(data.path());
        int drawing[puzzle::kMaxSide][puzzle::kMaxSide];
        std::memcpy(drawing, ed->cells, sizeof drawing);
        c.act();
        const auto& shown = tv::MessageBox::getShown();
        ASSERT_EQ(shown.size(), 1u) << lastBox();
        EXPECT_EQ(shown[0].title, "ERROR");
        EXPECT_NE(shown[0].text.find(c.box), std::string::npos) << shown[0].text;
        EXPECT_EQ(snapshot(resources.path()), resourcesBefore);
        EXPECT_EQ(snapshot(data.path()), dataBefore);
        if (c.act.target_type() == typeid(save)) {
            EXPECT_EQ(std::memcmp(drawing, ed->cells, sizeof drawing), 0)
                << "a refused SAVE keeps the drawing";
        }
    }
}

// Directory permissions only hold for an ordinary user, so these run the editor in a child
// process that gives up root first when the suite runs as root. The child reports what it saw
// on a pipe; the parent looks at the files.
class MapEditorAsUser : public MapEditorTest {
protected:
    std::string inChild(const std::function<std::string()>& body) {
        int fds[2];
        if (pipe(fds) != 0) return "no pipe";
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0) return "no fork";
        if (pid == 0) {
            close(fds[0]);
            std::string said;
            if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                said = "cannot become an ordinary user";
            else
                said = body();
            if (!said.empty() && write(fds[1], said.data(), said.size()) < 0) _exit(3);
            _exit(0);
        }
        close(fds[1]);
        std::string said;
        char buf[512];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += " (the child did not end normally)";
        return said;
    }
    // The editor in the child: a new stage appended on the 5 x 5 tab. Returns the boxes shown.
    std::string appendInChild() {
        return inChild([this] {
            openEditor();
            make(0, "x", "0");
            paint({{2, 2}});
            typeField(kElsewhere, "Mine");
            tap(kSave);
            std::string boxes;
            for (const auto& b : tv::MessageBox::getShown()) boxes += b.title + ": " + b.text + "\n";
            harness.reset();
            return boxes;
        });
    }
    void openUp(const std::string& dir, mode_t mode) {
        chmod(dir.c_str(), mode);
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            chmod(it->path().c_str(), it->is_directory() ? mode : 0644);
    }
    void TearDown() override {
        openUp(resources.path(), 0755);
        openUp(data.path(), 0755);
        MapEditorTest::TearDown();
    }
};

TEST_F(MapEditorAsUser, AReadOnlyResourceRootGetsItsCopyInTheDataDirectory) {
    const std::string four = fixture("four.dat");
    putStageFile(0, four);
    openUp(resources.path(), 0555);
    openUp(data.path(), 0777);
    EXPECT_EQ(appendInChild(), "");

    EXPECT_EQ(stageFile(0), four) << "the resource root is not touched";
    const std::string copy = gametest::readFile(data.file("data/map_5.dat"));
    EXPECT_EQ(copy, "005" + four.substr(3) +
                        "\n---------------\n4,5,5,800,1,0,Mine\n00000\n00000\n00100\n00000\n00000");
    GameData* again = fresh();
    EXPECT_EQ(again->stageCount[0], 5) << "the game reads the data directory first";
    EXPECT_STREQ(again->stages[0][4].name, "Mine");
}

TEST_F(MapEditorAsUser, AFailedWriteLeavesTheFileWhole) {
    const std::string four = fixture("four.dat");
    putStageFile(0, four);
    openUp(resources.path(), 0555);
    openUp(data.path(), 0555);
    const std::string said = appendInChild();
    EXPECT_NE(said.find("ERROR: Cannot write [" + data.path() + "/data/map_5.dat]"), std::string::npos)
        << said;
    EXPECT_EQ(stageFile(0), four);
    EXPECT_FALSE(fs::exists(data.file("data/map_5.dat")));
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(resources.path(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        EXPECT_EQ(it->path().string().find(".tmp"), std::string::npos) << it->path();
}

// ---------------------------------------------------------------------------------------------
// Leaving and entering

TEST_F(MapEditorTest, F2ShowsTheStageSelectScreenWithTheNewStages) {
    putStageFile(0, fixture("four.dat"));
    openEditor();
    make(0, "x", "0");
    paint({{0, 0}});
    tap(kSave);
    ASSERT_EQ(firstLine(stageFile(0)), "005");
    // Written behind the editor's back: F2 itself reads the files again.
    putStageFile(0, gametest::stageFileText(7, 5));
    harness->pressKey(tv::KeyCode::KEY_F2);
    harness->step(1);

    tv::View* view = harness->view();
    EXPECT_EQ(view->getFrameSize(), tv::Size(360, 640));
    EXPECT_EQ(view->getDesignResolutionSize(), tv::Size(720, 1280));
    EXPECT_EQ(view->getResolutionPolicy(), tv::ResolutionPolicy::SHOW_ALL);
    tv::Scene* running = harness->director()->getRunningScene();
    EXPECT_EQ(dynamic_cast<tv::TransitionSlideIn*>(running), nullptr) << "no transition";
    MapScene* map = layerOf<MapScene>(running);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(gd->stageCount[0], 7);
    EXPECT_EQ(map->icons.size(), 7u);
    EXPECT_NE(harness->find("0_6"), nullptr);
    EXPECT_EQ(map->visibleSize, tv::Size(720, 1280));
}

TEST_F(MapEditorTest, TheStageSelectKeyOpensTheEditor) {
    putStageFile(0, fixture("four.dat"));
    harness = std::make_unique<tv::Harness>();
    gd = fresh();
    harness->director()->runWithScene(MapScene::createScene());
    harness->step(1);
    harness->pressKey(tv::KeyCode::KEY_F12);
    harness->step(1);
    tv::Scene* running = harness->director()->getRunningScene();
    EXPECT_EQ(dynamic_cast<tv::TransitionSlideIn*>(running), nullptr) << "no transition";
    EXPECT_NE(layerOf<MapEditor>(running), nullptr);
    EXPECT_EQ(harness->view()->getFrameSize(), tv::Size(700, 800));
    EXPECT_TRUE(logs.contains("gotoEditor!!"));
}

TEST_F(MapEditorTest, TheEditorOptionOpensTheEditorAfterStartUp) {
    tv::AppConfig::set("open-editor", "1");
    std::unique_ptr<tv::Application> app(tilvaneCreateApplication());
    ASSERT_NE(app, nullptr);
    app->initGLContextAttrs();
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    tv::Director* director = tv::Director::getInstance();
    EXPECT_NE(layerOf<IntroScene>(director->getRunningScene()), nullptr) << "the game starts as always";
    director->mainLoop(1.0f / 60);
    EXPECT_NE(layerOf<MapEditor>(director->getRunningScene()), nullptr);
    EXPECT_EQ(director->getView()->getDesignResolutionSize(), tv::Size(2400, 2500));
    app.reset();  // the shutdown save, before the folders go
}

// ---------------------------------------------------------------------------------------------
// The real program

struct Program {
    int status = -1;
    std::string log;
};

// Runs tilvane in `dir` with its output in dir/log.txt; killed after `timeout` seconds.
Program runTilvane(const std::vector<std::string>& args, const std::string& dir, double timeout = 60) {
    Program out;
    const std::string logPath = dir + "/log.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<std::string> all = {TILVANE_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (gametest::secondsSince(start) > timeout) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            out.log = "(killed after " + std::to_string(timeout) + " s)\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.log += gametest::readFile(logPath);
    return out;
}

bool parseJsonFile(const std::string& path, tv::Json& out) {
    return tv::Json::parse(gametest::readFile(path), out);
}

void eachNode(const tv::Json& n, const std::function<void(const tv::Json&)>& f) {
    f(n);
    if (const tv::Json* children = n.find("children"))
        for (size_t i = 0; i < children->size(); ++i) eachNode(children->at(i), f);
}
std::string str(const tv::Json& n, const char* key) {
    const tv::Json* v = n.find(key);
    return v ? v->asString() : "";
}
double num(const tv::Json& n, const char* a, const char* b) {
    const tv::Json* v = n.find(a);
    const tv::Json* w = v ? v->find(b) : nullptr;
    return w ? w->asNumber() : 0;
}
int countType(const tv::Json& root, const std::string& type) {
    int n = 0;
    eachNode(root, [&](const tv::Json& node) { n += str(node, "type") == type ? 1 : 0; });
    return n;
}
std::string labelText(const tv::Json& root, const std::string& name) {
    std::string text = "(no label " + name + ")";
    eachNode(root, [&](const tv::Json& node) {
        if (str(node, "type") == "Label" && str(node, "name") == name) text = str(node, "text");
    });
    return text;
}

// The session of tests/fixtures/editor/session.txt: a 10 x 10 stage drawn, saved, found on the
// stage list and opened; then a second run opens it again and solves it by touch.
TEST(MapEditorProgram, ADesignersSessionEndsWithTheNewStageSolved) {
    ASSERT_TRUE(std::strlen(TILVANE_EXE) > 0 && fs::exists(TILVANE_EXE))
        << "the tilvane program is not built";
    const std::string built = builtResources();
    ASSERT_FALSE(built.empty()) << "the resources target has not been built";
    gametest::TempDir work, copy, dataDir;
    // The shipped stage files, copied: the resource root that comes first, so the editor writes
    // here and the shipped ones stay as they are.
    for (int t = 0; t < puzzle::kStageTypes; ++t)
        gametest::writeFile(copy.file(puzzle::stageFileName(t)),
                            gametest::readFile((kRepo / "Resources" / puzzle::stageFileName(t)).string()));
    const std::string shipped10 = gametest::readFile((kRepo / "Resources/data/map_10.dat").string());
    const std::vector<std::string> common = {
        "--headless",    "--editor",
        "--data-dir",    dataDir.path(),
        "--resources",   copy.path(),
        "--resources",   (kRepo / "Resources").string(),
        "--resources",   built,
        "--ranking-url", "http://127.0.0.1:" + std::to_string(gametest::closedPort()) + "/"};

    std::vector<std::string> args = common;
    args.insert(args.end(), {"--script", (kRepo / "tests/fixtures/editor/session.txt").string()});
    Program first = runTilvane(args, work.path());
    ASSERT_EQ(first.status, 0) << first.log;

    const std::string made = gametest::readFile(copy.file("data/map_10.dat"));
    const std::string robot =
        "\n---------------\n160,10,10,420,2,0,Robot\n"
        "1111111111\n1000000001\n1000000001\n1001001001\n1000000001\n"
        "1000000001\n1011111101\n1000000001\n1000000001\n1111111111";
    EXPECT_EQ(made, "161" + shipped10.substr(3) + robot);
    EXPECT_EQ(gametest::readFile((kRepo / "Resources/data/map_10.dat").string()), shipped10);

    tv::Json editor, map, page, game;
    ASSERT_TRUE(parseJsonFile(work.file("editor.json"), editor));
    EXPECT_EQ(countType(editor, "MapEditor"), 1);
    EXPECT_EQ(labelText(editor, "name"), "[Robot]");
    EXPECT_EQ(labelText(editor, "file"), "[robot]");
    EXPECT_EQ(labelText(editor, "count"), "< 44 >");
    EXPECT_EQ(labelText(editor, "solver"), "unique, line by line");
    EXPECT_EQ(labelText(editor, "tab1"), "10 X 10");
    tv::Image shot;
    ASSERT_TRUE(tv::decodeImageFile(work.file("editor.png"), shot));
    EXPECT_EQ(shot.width, 700);
    EXPECT_EQ(shot.height, 800);

    ASSERT_TRUE(parseJsonFile(work.file("map.json"), map));
    EXPECT_EQ(countType(map, "MapScene"), 1);
    EXPECT_EQ(num(map, "contentSize", "width"), 720);
    ASSERT_TRUE(parseJsonFile(work.file("page.json"), page));
    bool listed = false;
    eachNode(page, [&](const tv::Json& n) { listed = listed || str(n, "name") == "1_160"; });
    EXPECT_TRUE(listed) << "the new stage is on page 3 of the 10 x 10 tab";

    ASSERT_TRUE(parseJsonFile(work.file("game.json"), game));
    ASSERT_EQ(countType(game, "GameScene"), 1);
    ASSERT_EQ(countType(game, "BoardLayer"), 1);
    // The board's cells, top row first, from their pictures' places on the screen.
    struct Cell {
        double x, y;
    };
    std::vector<Cell> tiles;
    eachNode(game, [&](const tv::Json& n) {
        const double w = num(n, "boundingBox", "width"), h = num(n, "boundingBox", "height");
        if (str(n, "frame") == "block_cover_new.png" && std::fabs(w - h) < 1)
            tiles.push_back({num(n, "boundingBox", "x") + w / 2, num(n, "boundingBox", "y") + h / 2});
    });
    ASSERT_EQ(tiles.size(), 100u);
    std::sort(tiles.begin(), tiles.end(),
              [](const Cell& a, const Cell& b) { return std::fabs(a.y - b.y) > 1 ? a.y > b.y : a.x < b.x; });

    // Second run: back to the stage list (it opens on the page last shown), the stage again, and
    // every filled cell of its picture touched.
    std::string script = "wait 0.1\nkey f2\nwait 0.2\ntap 114 944\nwait 1.5\ntap 360 640\nwait 1.5\n";
    const std::string picture = robot.substr(robot.size() - 109);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            if (picture[static_cast<size_t>(r * 11 + c)] == '1') {
                char line[64];
                std::snprintf(line, sizeof line, "tap %.1f %.1f\n", tiles[r * 10 + c].x, tiles[r * 10 + c].y);
                script += line;
            }
    script += "wait 3\ndump solved.json\nquit\n";
    gametest::writeFile(work.file("solve.txt"), script);
    args = common;
    args.insert(args.end(), {"--script", work.file("solve.txt")});
    Program second = runTilvane(args, work.path());
    ASSERT_EQ(second.status, 0) << second.log;
    tv::Json solved;
    ASSERT_TRUE(parseJsonFile(work.file("solved.json"), solved));
    EXPECT_EQ(countType(solved, "Navigator"), 1) << "the success popup";
    tv::Json settings;
    ASSERT_TRUE(parseJsonFile(dataDir.file("settings.json"), settings));
    const tv::Json* flags = settings.find("BREAK_INFO_1");
    ASSERT_NE(flags, nullptr);
    std::vector<std::string> tokens;
    std::stringstream ss(flags->asString());
    for (std::string t; std::getline(ss, t, ',');) tokens.push_back(t);
    ASSERT_GT(tokens.size(), 160u);
    EXPECT_EQ(tokens[160], "1") << "stage 161 is cleared";
}

// ---------------------------------------------------------------------------------------------
// Verdict, grade and ambiguity

TEST_F(MapEditorTest, VerdictGradeAndTheCellsTwoSolutionsDisagreeOn) {
    putStageFile(0, fixture("four.dat"));
    openEditor(true);
    make(0, "x", "0");
    auto outlined = [&]() {
        std::vector<std::pair<int, int>> out;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                if (ed->ambiguousCells[r][c]) out.emplace_back(c, r);
        return out;
    };
    struct Case {
        const char* why;
        std::vector<std::pair<int, int>> toggle;  // cells tapped, one stroke each, from the drawing before
        const char* verdict;
        const char* grade;
        std::vector<std::pair<int, int>> outline;  // (column, row)
        bool onAWorker;
    };
    const std::vector<Case> cases = {
        {"two cells on a diagonal: the square they span",
         {{1, 1}, {2, 2}},
         "several solutions",
         "",
         {{1, 1}, {2, 1}, {1, 2}, {2, 2}},
         true},
        {"a third cell makes it unique", {{2, 1}}, "unique, line by line", "grade 1", {}, false},
        {"back to two ways, then one that needs a guess",
         {{2, 1},
          {1, 1},
          {2, 2},
          {1, 0},
          {3, 0},
          {2, 1},
          {3, 1},
          {0, 2},
          {0, 3},
          {1, 3},
          {4, 3},
          {1, 4},
          {2, 4}},
         "unique, needs guessing",
         "grade 4",
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        paint(c.toggle);
        EXPECT_EQ(ed->verdictPending, c.onAWorker)
            << "single lines answer on the frame, the search on the worker";
        settleVerdict();
        EXPECT_EQ(ed->solverLabel->getString(), c.verdict);
        EXPECT_EQ(ed->gradeLabel->getString(), c.grade);
        EXPECT_EQ(outlined(), c.outline);
        EXPECT_EQ(ed->ambiguousCount, static_cast<int>(c.outline.size()));
    }

    // The outline is drawn over the grid, thin, inside the cells it marks; none elsewhere.
    make(0, "x", "0");
    paint({{1, 1}, {2, 2}});
    settleVerdict();
    harness->step(1);
    tv::Image frame;
    ASSERT_TRUE(harness->director()->getRenderer()->readFrame(frame));
    auto magentaNear = [&](const Vec2& design) {
        const Vec2 px = harness->view()->designToPixel(design);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int x = static_cast<int>(px.x) + dx, y = static_cast<int>(px.y) + dy;
                if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) continue;
                const uint8_t* p = frame.at(x, y);
                if (p[0] > 180 && p[1] < 80 && p[2] > 180) return true;
            }
        return false;
    };
    const float left = 250 + 90 * 2 + 8, middle = 2100 - 90 * 1 - 45;  // cell (2, 1), 8 points in
    EXPECT_TRUE(magentaNear(Vec2(left, middle))) << "the left side of the outline of an empty cell";
    EXPECT_TRUE(magentaNear(Vec2(250 + 90 * 1 + 45, 2100 - 90 * 1 - 8))) << "the top side over a filled cell";
    EXPECT_FALSE(magentaNear(Vec2(250 + 90 * 3 + 8, middle))) << "cell (3, 1) has none";

    // A change to the drawing takes the outline away at once, and a verdict of the old drawing
    // that comes later is not shown for the new one.
    const Vec2 corner = cellPoint(0, 4);
    harness->down(corner.x, corner.y);
    EXPECT_EQ(ed->ambiguousCount, 0) << "the first cell of a stroke";
    EXPECT_EQ(ed->solverLabel->getString(), "");
    harness->up(corner.x, corner.y);
    tap(corner);  // back to the two cells: to the worker again
    EXPECT_TRUE(ed->verdictPending);
    paint({{2, 1}});  // unique before the worker has answered
    EXPECT_FALSE(ed->verdictPending);
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        harness->step(1);
    }
    EXPECT_EQ(ed->solverLabel->getString(), "unique, line by line");
    EXPECT_EQ(ed->ambiguousCount, 0);
    // Saving empties the grid, and what was said of the drawing goes with it.
    make(0, "x", "0");
    paint({{1, 1}, {2, 2}});
    settleVerdict();
    ASSERT_EQ(ed->ambiguousCount, 4);
    tap(kSave);
    EXPECT_EQ(ed->ambiguousCount, 0);
    EXPECT_EQ(ed->gradeLabel->getString(), "");

    // On the 25 x 25 grid, scaled to fit, the outline still sits inside the cells it marks.
    make(4, "x", "0");
    for (int rc : {23, 24}) {
        const Vec2 p = ed->map2real(Vec2(static_cast<float>(rc), static_cast<float>(rc)));
        tap(p);
    }
    settleVerdict();
    ASSERT_EQ(ed->ambiguousCount, 4);
    EXPECT_TRUE(ed->ambiguousCells[23][24] && ed->ambiguousCells[24][23]);
    harness->step(1);
    ASSERT_TRUE(harness->director()->getRenderer()->readFrame(frame));
    const Vec2 centre = ed->map2real(Vec2(24, 23));
    const float half = ed->cellSize / 2, inset = 8 * ed->cellSize / 90;
    EXPECT_TRUE(magentaNear(Vec2(centre.x - half + inset, centre.y))) << "inside cell (24, 23)";
    EXPECT_FALSE(magentaNear(ed->map2real(Vec2(22, 23)) - Vec2(half - inset, 0))) << "cell (22, 23) has none";
}

}  // namespace
