// Board tests: geometry, labels, touches, clue colours, auto-fill, completion, hint, undo, restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BoardLayer.h"
#include "GameData.h"
#include "GameScene.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventListener.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/services/HttpClient.h"
#include "engine/services/SettingsStore.h"
#include "engine/testing/Harness.h"
#include "puzzle/StageFile.h"

// Readable colours and points in failure messages.
namespace tv {
inline void PrintTo(const Color3B& c, std::ostream* os) {
    *os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}
inline void PrintTo(const Vec2& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ")";
}
}  // namespace tv
namespace puzzle {
inline void PrintTo(const CellPos& p, std::ostream* os) {
    *os << "(" << p.column << ", " << p.row << ")";
}
}  // namespace puzzle

namespace {

namespace fs = std::filesystem;
using tv::Color3B;
using tv::Vec2;

const fs::path kRepo = TILVANE_SOURCE_DIR;
const fs::path kSheetDir = kRepo / "tests/fixtures/board";

const Color3B kWhite(255, 255, 255);
const Color3B kGreen(0, 255, 0);
const Color3B kPink(255, 170, 170);

// How the play screen places the board for each width: scale about the layer's centre and an
// offset, inside the clipping node at (5, 330).
struct Placement {
    int width;
    float scale;
    Vec2 position;
};
const Placement kPlacements[] = {
    {5, 1.01f, {0, 0}},
    {10, 0.627f, {-127.3f, -235}},
    {15, 0.445f, {-189.7f, -350}},
    {20, 0.345f, {-215.5f, -400}},
    {25, 0.288f, {-223, -450}},
};
const Placement& placementFor(int width) {
    for (const Placement& p : kPlacements)
        if (p.width == width) return p;
    return kPlacements[0];
}

// A stage from rows of cell digits (0 empty, 1 filled, 4 given filled, 5 given X).
puzzle::StageData stageOf(int id, const std::vector<std::string>& rows) {
    puzzle::StageData s{};
    s.id = id;
    s.height = static_cast<int>(rows.size());
    s.width = static_cast<int>(rows[0].size());
    s.valueA = 1;
    s.valueB = 800;
    std::snprintf(s.name, sizeof s.name, "test%d", id);
    for (int r = 0; r < s.height; ++r)
        for (int c = 0; c < s.width; ++c) s.grid[r][c] = rows[r][c] - '0';
    return s;
}

// The square stage of side n with one filled cell per row on the diagonal.
std::vector<std::string> diagonal(int n) {
    std::vector<std::string> rows(n, std::string(n, '0'));
    for (int i = 0; i < n; ++i) rows[i][i] = '1';
    return rows;
}

// The stage files of the tests, by stage type.
std::vector<puzzle::StageData> catalogue(int type) {
    switch (type) {
        case 0:
            return {
                // 13 cells: rows [5] [1,1] [1,1,1] [1,1] [1]
                stageOf(0, {"11111", "10001", "10101", "10001", "00100"}),
                // given cells: an O at (0,0), X marks at (4,0) and (1,3); 8 solution cells
                stageOf(1, {"41005", "00000", "11100", "05000", "00111"}),
                // two solutions: the other diagonal of the top-left square matches the clues too
                stageOf(2, {"10000", "01000", "00000", "00000", "00000"}),
                // rows [2,1] [0] [5] [1] [1]
                stageOf(3, {"11010", "00000", "11111", "10000", "00001"}),
                // rows [2,1] [1,1] [2,1] [1,1] [1,1]; no column is met by row 0 alone
                stageOf(4, {"11010", "10010", "01101", "00101", "10001"}),
            };
        case 1: {
            std::vector<std::string> rows = {"1110111100", "1111111111"};
            for (int r = 2; r < 10; ++r) rows.push_back(r % 2 ? "1000000001" : "0100000010");
            return {stageOf(0, rows)};
        }
        case 2:
            return {stageOf(0, diagonal(15))};
        case 3: {
            // Long row clues: nine and ten numbers.
            std::vector<std::string> rows = diagonal(20);
            rows[0] = "10101010101010101000";
            rows[1] = "10101010101010101010";
            return {stageOf(0, diagonal(20)), stageOf(1, rows)};
        }
        case 4: {
            std::vector<std::string> rows = diagonal(25);
            rows[0] = "1010101010101010000000000";  // 8 numbers
            rows[1] = "1101000000000000000000000";  // [2, 1]
            rows[2] = "1011011101111000000000000";  // [1, 2, 3, 4]
            rows[3] = "1100000000000000000000000";  // [2]
            rows[4] = "1111111111110111000000000";  // [12, 3]
            rows[5] = "1010101010101010101000000";  // ten 1s
            // Long row clues: ten and nine numbers, and two two-digit numbers side by side.
            std::vector<std::string> long_ = diagonal(25);
            long_[0] = "1010101010101010101000000";
            long_[1] = "1010101010101010100000000";
            long_[2] = "1111111111110111111111110";
            long_[3] = "1101101101101101101101101";  // [2, 2, 2, 2, 2, 2, 2, 2, 1]
            return {stageOf(0, rows), stageOf(1, long_)};
        }
        default:
            return {};
    }
}

std::string makeTempDir(const char* tag) {
    std::string pattern = (fs::temp_directory_path() / (std::string("tilvane-") + tag + "-XXXXXX")).string();
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

struct LogCapture {
    LogCapture() {
        tv::Log::setSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { tv::Log::setSink({}); }
    bool contains(const std::string& part) const {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

class BoardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        resourceDir = makeTempDir("board-res");
        ASSERT_FALSE(resourceDir.empty());
        fs::create_directories(fs::path(resourceDir) / "data");
        fs::create_directories(fs::path(resourceDir) / "fonts");
        for (int type = 0; type < puzzle::kStageTypes; ++type) {
            std::vector<puzzle::StageData> stages = catalogue(type);
            std::ofstream(fs::path(resourceDir) / puzzle::stageFileName(type), std::ios::binary)
                << puzzle::writeStageFile(stages.data(), nullptr, static_cast<int>(stages.size()));
        }
        fs::path font = kRepo / "Resources/fonts/lohit.ttf";
        if (!fs::exists(font)) font = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";
        fs::copy_file(font, fs::path(resourceDir) / "fonts/lohit.ttf", fs::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(resourceDir, ec);
    }

    void SetUp() override {
        dataDir = makeTempDir("board-data");
        ASSERT_FALSE(dataDir.empty());
        // Nothing listens there: a clear reported to the ranking service fails at once.
        setenv("TILVANE_RANKING_URL", "http://127.0.0.1:9/", 1);
        useResources({resourceDir, kSheetDir.string()});
    }

    void TearDown() override {
        harness.reset();
        tv::HttpClient::destroyInstance();
        tv::SpriteFrameCache::destroyInstance();
        tv::TextureCache::destroyInstance();
        tv::AudioEngine::destroyInstance();
        tv::SettingsStore::destroyInstance();
        tv::FileUtils::destroyInstance();
        std::error_code ec;
        fs::remove_all(dataDir, ec);
    }

    // Fresh game data read from these resource roots and the test's own data directory.
    void useResources(const std::vector<std::string>& roots) {
        harness.reset();
        tv::SettingsStore::destroyInstance();
        tv::FileUtils::getInstance()->setWritablePath(dataDir);
        tv::FileUtils::getInstance()->setSearchPaths(roots);
        tv::AudioEngine::getInstance()->setSilent(true);
        GameData::resetForTests();
        data = GameData::sharedData();
    }

    // The play screen's frame around a fresh board of the stage, placed as the play screen
    // places it, drawn and taking touches, in a running scene on a virtual clock.
    void open(int type, int index, bool render = false) {
        harness.reset();
        tv::Harness::Options options;
        options.render = render;
        harness = std::make_unique<tv::Harness>(options);
        // The engine's caches were torn down with the director: the sheet goes in again.
        ASSERT_TRUE(tv::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
            (kSheetDir / "board_sheet.plist").string()));
        tv::AudioEngine::getInstance()->clearPlayRecord();

        data->curMap = type;
        data->curStage[type] = index;
        tv::Scene* scene = tv::Scene::create();
        // A bare play-screen layer as the board's host: the real screen's own set-up (layout, its
        // own board, tutorial, automatic filling) is the play screen's tests' business.
        screen = new GameScene();
        screen->tv::Layer::init();
        screen->autorelease();
        screen->gameData = data;
        ASSERT_NE(screen, nullptr);
        scene->addChild(screen);

        board = BoardLayer::layer(screen);
        ASSERT_NE(board, nullptr);
        const int width = data->getStage(index).width;
        const Placement& place = placementFor(width);
        scale = place.scale;
        offset = place.position;
        board->setAnchorPoint(Vec2(0.5f, 0.5f));
        board->setScale(place.scale);
        board->setPosition(place.position);

        tv::DrawNode* stencil = tv::DrawNode::create();
        const Vec2 corners[4] = {{0, 0}, {715, 0}, {715, 825}, {0, 825}};
        stencil->drawPolygon(corners, 4, tv::Color4F(0, 0, 0, 0), 4, tv::Color4F(0, 0, 0, 0));
        tv::ClippingNode* clip = tv::ClippingNode::create(stencil);
        clip->setContentSize(tv::Size(715, 825));
        clip->setAnchorPoint(Vec2(0, 0));
        clip->setPosition(Vec2(5, 330));
        clip->addChild(board, 12);
        screen->addChild(clip, 3);

        board->drawBoard(data->getStage(index).id);
        screen->curTool = 1;
        board->startLayer();
        harness->director()->runWithScene(scene);
        harness->step(1);
    }

    // Where a board point shows on the screen: (5, 330) + p + (360, 640) + s (q - (360, 640)).
    Vec2 toScreen(const Vec2& q) const {
        return Vec2(5, 330) + offset + Vec2(360, 640) + (q - Vec2(360, 640)) * scale;
    }
    Vec2 cellOnScreen(int column, int row) const { return toScreen(board->map2real(column, row)); }
    void tapCell(int column, int row) {
        const Vec2 p = cellOnScreen(column, row);
        harness->tap(p.x, p.y);
        harness->step(1);
    }
    void dragCells(int c1, int r1, int c2, int r2, int steps = 8) {
        const Vec2 a = cellOnScreen(c1, r1), b = cellOnScreen(c2, r2);
        harness->drag(a.x, a.y, b.x, b.y, steps);
        harness->step(1);
    }
    // A row of cell states as digits, e.g. "10200".
    std::string rowStates(int row) const {
        std::string s;
        for (int c = 0; c < board->stage.width; ++c) s += static_cast<char>('0' + board->cells[row][c]);
        return s;
    }
    std::string counterText() const {
        return board->counterLabel ? board->counterLabel->getString() : "(none)";
    }
    // The colours of a row clue's numbers in clue order (labels[count - 1 - k] shows nums[k]).
    std::vector<Color3B> rowColours(int row) const {
        const LeftHint& clue = board->rowClues[row];
        std::vector<Color3B> out;
        for (int k = 0; k < clue.count; ++k) out.push_back(clue.labels[clue.count - 1 - k]->getColor());
        return out;
    }
    int soundRequests(const std::string& file) const {
        int n = 0;
        for (const auto& r : tv::AudioEngine::getInstance()->getPlayRecord())
            if (r.file == file) ++n;
        return n;
    }

    static std::string resourceDir;
    std::string dataDir;
    GameData* data = nullptr;
    std::unique_ptr<tv::Harness> harness;
    GameScene* screen = nullptr;
    BoardLayer* board = nullptr;
    float scale = 1;
    Vec2 offset;
};
std::string BoardTest::resourceDir;

// ---------------------------------------------------------------------------------------------
// Geometry

TEST_F(BoardTest, GeometryOfEveryWidth) {
    struct Case {
        int type;
        float offsetX, offsetY;
        int gridLeft, top;
        float barScale, rowBarX, columnBarY;
    };
    const Case cases[] = {
        {0, 30, 87.5f, 230, 537, 10, 350, 400},   {1, 5, 100, 205, 1000, 20, 700, 800},
        {2, 0, 100, 200, 1450, 30, 1050, 1200},   {3, -30, 100, 170, 1900, 40, 1400, 1900},
        {4, -110, 100, 90, 2350, 50, 1200, 1900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stage type " + std::to_string(c.type));
        open(c.type, 0);
        const int n = board->stage.width;
        EXPECT_FLOAT_EQ(board->offsetX, c.offsetX);
        EXPECT_FLOAT_EQ(board->offsetY, c.offsetY);
        EXPECT_EQ(board->gridLeft, c.gridLeft);
        EXPECT_EQ(board->top, c.top);
        EXPECT_FLOAT_EQ(board->contentWidth, n * 90 + 200.0f);
        EXPECT_FLOAT_EQ(board->areaWidth, 710);
        EXPECT_FLOAT_EQ(board->areaHeight, 825);
        // Corner cells and their inverse, and the engine's placement agreeing with the table.
        EXPECT_EQ(board->map2real(0, 0), Vec2(c.offsetX + 245, c.top - 45.0f));
        EXPECT_EQ(board->map2real(n - 1, n - 1),
                  Vec2(c.offsetX + 245 + (n - 1) * 90, c.top - 45.0f - (n - 1) * 90));
        EXPECT_EQ(board->real2map(board->map2real(n - 1, 0)), Vec2(n - 1, 0));
        EXPECT_EQ(board->map2real(n, 0), Vec2(-1, -1));
        EXPECT_EQ(board->map2real(0, -1), Vec2(-1, -1));
        EXPECT_EQ(board->real2map(Vec2(c.offsetX + 245, c.top + 10.0f)), Vec2(-1, -1));  // 10 above top
        // Tiles sit on the cell centres; the bars span a row and a column, blue at opacity 80.
        ASSERT_NE(board->coverSprites[n - 1][n - 1], nullptr);
        EXPECT_EQ(board->coverSprites[n - 1][n - 1]->getPosition(), board->map2real(n - 1, n - 1));
        EXPECT_EQ(board->coverSprites[0][0]->getLocalZOrder(), 6);
        ASSERT_TRUE(board->rowBar && board->columnBar);
        EXPECT_FLOAT_EQ(board->rowBar->getScaleX(), c.barScale);
        EXPECT_FLOAT_EQ(board->rowBar->getPositionX(), c.rowBarX);
        EXPECT_FLOAT_EQ(board->columnBar->getScaleY(), c.barScale);
        EXPECT_FLOAT_EQ(board->columnBar->getPositionY(), c.columnBarY);
        EXPECT_FALSE(board->rowBar->isVisible());
        EXPECT_EQ(board->columnBar->getColor(), Color3B(0, 0, 255));
        EXPECT_EQ(board->columnBar->getOpacity(), 80);
        EXPECT_EQ(board->rowBar->getLocalZOrder(), 99);
        const Vec2 corner = board->convertToWorldSpace(board->map2real(0, 0));
        EXPECT_NEAR(corner.x, cellOnScreen(0, 0).x, 0.01);
        EXPECT_NEAR(corner.y, cellOnScreen(0, 0).y, 0.01);
        // The whole grid and both clue bands show inside the clipping frame (5, 330)-(720, 1155).
        const Vec2 lowRight = toScreen(Vec2(board->gridLeft + n * 90.0f, board->top - n * 90.0f));
        const Vec2 upLeft = toScreen(Vec2(board->gridLeft - 200.0f, board->top + 200.0f));
        EXPECT_GE(upLeft.x, 5);
        EXPECT_LE(lowRight.x, 720);
        EXPECT_GE(lowRight.y, 330);
        EXPECT_LE(upLeft.y, 1155);
    }
}

TEST_F(BoardTest, CellMappingEdges) {
    open(1, 0);
    EXPECT_EQ(board->map2real(0, 0), Vec2(250, 955));
    EXPECT_EQ(board->real2map(Vec2(250, 955)), Vec2(0, 0));
    EXPECT_EQ(board->real2map(Vec2(204, 955)), Vec2(-1, -1));   // just left of the grid
    EXPECT_EQ(board->real2map(Vec2(1105, 955)), Vec2(-1, -1));  // column 10
    EXPECT_EQ(board->real2map(Vec2(250, 1010)), Vec2(-1, -1));  // 10 above top, not row 0
    EXPECT_EQ(board->real2map(Vec2(205, 1000)), Vec2(0, 0));    // the grid's own corner
    EXPECT_EQ(board->real2map(Vec2(1104.9f, 100.1f)), Vec2(9, 9));
    EXPECT_EQ(board->real2map(Vec2(250, 99)), Vec2(-1, -1));  // below the last row
    EXPECT_EQ(board->real2map(Vec2(1e30f, -1e30f)), Vec2(-1, -1));

    open(0, 0);
    EXPECT_FLOAT_EQ(board->offsetX, 30);
    EXPECT_FLOAT_EQ(board->offsetY, 87.5f);
    EXPECT_EQ(board->top, 537);
    EXPECT_EQ(board->map2real(4, 4), Vec2(635, 132));
}

// ---------------------------------------------------------------------------------------------
// Clues and labels

TEST_F(BoardTest, CluesFollowTheRunRuleAndLabelOrder) {
    open(0, 1);  // rows "41005" "00000" "11100" "05000" "00111"
    auto nums = [](const auto& hint) { return std::vector<int>(hint.nums, hint.nums + hint.count); };
    EXPECT_EQ(nums(board->rowClues[0]), (std::vector<int>{2}));  // 4 counts as filled, 5 as empty
    EXPECT_EQ(nums(board->rowClues[1]), (std::vector<int>{0}));
    EXPECT_EQ(nums(board->rowClues[3]), (std::vector<int>{0}));
    EXPECT_EQ(nums(board->columnClues[0]), (std::vector<int>{1, 1}));
    EXPECT_EQ(nums(board->columnClues[4]), (std::vector<int>{1}));

    open(4, 0);
    // Row [1, 2, 3, 4]: labels from the last number to the first; column clue labels in order.
    const LeftHint& row = board->rowClues[2];
    ASSERT_EQ(nums(row), (std::vector<int>{1, 2, 3, 4}));
    ASSERT_EQ(row.labels.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(row.labels[k]->getString(), std::to_string(row.nums[3 - k]));
    const TopHint& column = board->columnClues[2];  // 1, 0, 1, 0, 1, 1, then empty
    ASSERT_EQ(nums(column), (std::vector<int>{1, 1, 2}));
    for (int k = 0; k < column.count; ++k)
        EXPECT_EQ(column.labels[k]->getString(), std::to_string(column.nums[k]));
    // The stage's own lines never exceed ten runs.
    for (int r = 0; r < board->stage.height; ++r) EXPECT_FALSE(board->model().rowClue(r).overflow) << r;
}

TEST_F(BoardTest, ClueLabelPlacesOfTheDocumentedCases) {
    ClueLabelPlace places[10];
    // 10 x 10, row [3, 12] in row 0: 12 first at 191, 65 further left the 3.
    const int threeTwelve[] = {3, 12};
    BoardLayer::rowCluePlaces(10, 5, 1000, 0, threeTwelve, 2, places);
    EXPECT_EQ(places[0].position, Vec2(191, 1000 - 68));
    EXPECT_FLOAT_EQ(places[0].fontSize, 55);
    EXPECT_FLOAT_EQ(places[0].scaleX, 1.0f);
    EXPECT_EQ(places[1].position, Vec2(126, 1000 - 68));
    // 5 x 5, column [2, 4] in column 0: x 275, the 2 at 615 and the 4 at 564, size 57.
    BoardLayer::columnCluePlaces(5, 30, 537, 0, 2, places);
    EXPECT_EQ(places[0].position, Vec2(275, 615));
    EXPECT_EQ(places[1].position, Vec2(275, 564));
    EXPECT_FLOAT_EQ(places[0].fontSize, 57);
    EXPECT_FLOAT_EQ(places[1].scaleX, 0.8f);
    // Seven numbers or more: smaller font and step.
    BoardLayer::columnCluePlaces(20, -30, 1900, 3, 7, places);
    EXPECT_FLOAT_EQ(places[0].fontSize, 54);
    EXPECT_EQ(places[6].position, Vec2(-30 + 245 + 270, 1900 + 44 * 1 - 24));
    // Width 20 scales by the count of numbers; steps after a two-digit number by the count too.
    const int mixed[] = {1, 11, 1, 1, 1, 1};
    BoardLayer::rowCluePlaces(20, -30, 1900, 1, mixed, 6, places);
    EXPECT_FLOAT_EQ(places[0].scaleX, 0.45f);
    EXPECT_EQ(places[0].position.x, 163);
    EXPECT_EQ(places[4].position.x, 163 - 4 * 35);  // the 11 is made fifth
    EXPECT_EQ(places[5].position.x, 163 - 4 * 35 - 45);
}

TEST_F(BoardTest, DrawnLabelsTextPlaceSizeScaleAndColour) {
    struct Expect {
        std::string text;
        Vec2 position;
        float size, scaleX;
        Color3B colour;
    };
    auto check = [](tv::Label* l, const Expect& e) {
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->getString(), e.text);
        EXPECT_EQ(l->getPosition(), e.position) << e.text;
        EXPECT_FLOAT_EQ(l->getFontSize(), e.size) << e.text;
        EXPECT_FLOAT_EQ(l->getScaleX(), e.scaleX) << e.text;
        EXPECT_EQ(l->getColor(), e.colour) << e.text;
        EXPECT_EQ(l->getLocalZOrder(), 6);
    };
    open(1, 0);
    // Row [3, 4]: the 4 first at 191, the 3 at 191 - 43; row [10] green.
    check(board->rowClues[0].labels[0], {"4", {191, 932}, 55, 1.0f, kWhite});
    check(board->rowClues[0].labels[1], {"3", {148, 932}, 55, 1.0f, kWhite});
    check(board->rowClues[1].labels[0], {"10", {191, 842}, 55, 1.0f, kGreen});
    EXPECT_EQ(board->rowClues[0].labels[0]->getAnchorPoint(), Vec2(1.0f, 0.5f));
    EXPECT_EQ(board->rowClues[0].labels[0]->getHorizontalAlignment(), tv::TextHAlignment::RIGHT);

    open(4, 0);
    // 25 x 25, a row of 8 numbers: size 85, scale 0.35, 25 units apart from x = -110 + 193.
    const LeftHint& eight = board->rowClues[0];
    ASSERT_EQ(eight.count, 8);
    for (int b = 0; b < 8; ++b)
        check(eight.labels[b], {"1", {83.0f - 25 * b, 2350 - 68.0f}, 85, 0.35f, kWhite});
    check(board->rowClues[4].labels[0], {"3", {83, 2350 - 360 - 68.0f}, 95, 0.55f, kWhite});
    check(board->rowClues[4].labels[1], {"12", {83 - 43, 2350 - 360 - 68.0f}, 95, 0.55f, kGreen});

    open(0, 0);
    // 5 x 5, column [1, 1, 1] in column 2: x 455, step 45 + 6, size 57, scale 0.8.
    const TopHint& column = board->columnClues[2];
    ASSERT_EQ(column.count, 3);
    for (int a = 0; a < 3; ++a) {
        check(column.labels[a], {"1", {455, 537 + 51.0f * (3 - a) - 24}, 57, 0.8f, kWhite});
        EXPECT_EQ(column.labels[a]->getAnchorPoint(), Vec2(0.5f, 0.5f));
    }
}

// Where a row clue's numbers stand on screen: the left and right edge of each, in the order
// they are made (last number first).
struct Span {
    float left, right;
    float digit;  // the width of one of its characters
};
std::vector<Span> rowSpans(BoardLayer* board, int row, const std::function<Vec2(const Vec2&)>& toScreen) {
    std::vector<Span> out;
    for (tv::Label* l : board->rowClues[row].labels) {
        const float w = l->getContentSize().width * l->getScaleX();
        const Vec2 right = toScreen(l->getPosition());
        const Vec2 left = toScreen(l->getPosition() - Vec2(w, 0));
        out.push_back({left.x, right.x, (right.x - left.x) / static_cast<float>(l->getString().size())});
    }
    return out;
}

TEST_F(BoardTest, LongRowCluesStayInsideTheFrameWithAGapBetweenNumbers) {
    struct Case {
        int type, row;
        const char* what;
    };
    const Case cases[] = {
        {3, 0, "20 x 20, nine numbers"}, {3, 1, "20 x 20, ten numbers"},
        {4, 0, "25 x 25, ten numbers"},  {4, 1, "25 x 25, nine numbers"},
        {4, 2, "25 x 25, 12 and 11"},    {4, 3, "25 x 25, nine numbers with 2s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.type, 1);
        auto screenOf = [this](const Vec2& q) { return toScreen(q); };
        const std::vector<Span> spans = rowSpans(board, c.row, screenOf);
        ASSERT_FALSE(spans.empty());
        // Inside the board's frame (x from 5) and inside the row-clue band.
        const float bandLeft = toScreen(Vec2(board->offsetX, 0)).x;
        EXPECT_GE(spans.back().left, std::max(5.0f, bandLeft) - 0.01f);
        EXPECT_LE(spans.front().right, toScreen(Vec2(static_cast<float>(board->gridLeft), 0)).x);
        // Read as numbers of their own: nearly a third of a digit between neighbours (the digits
        // of one number stand only their side bearings apart).
        for (size_t i = 0; i + 1 < spans.size(); ++i)
            EXPECT_GT(spans[i].left - spans[i + 1].right, spans[i].digit * 0.3f) << i;
        // Still readable on the screen: a digit at least 10 points high and 3 wide, squeezed as
        // the board's width squeezes its row numbers.
        for (size_t i = 0; i < spans.size(); ++i) {
            tv::Label* l = board->rowClues[c.row].labels[i];
            EXPECT_GE(l->getFontSize() * l->getScaleY() * scale, 10.0f) << i;
            EXPECT_GE(spans[i].digit, 3.0f) << i;
            EXPECT_FLOAT_EQ(l->getScaleX() / l->getScaleY(), c.type == 3 ? 0.6f : 0.55f);
        }
    }
}

// The shipped 20 x 20 and 25 x 25 stages have rows of nine and ten numbers and two-digit
// numbers side by side: every row clue of every one of them stays in its band, apart.
TEST_F(BoardTest, EveryShippedBigStageShowsItsRowCluesInsideTheBandAndApart) {
    useResources({(kRepo / "Resources").string(), kSheetDir.string(), resourceDir});
    for (int type : {3, 4}) {
        const int stages = data->stageCount[type];
        ASSERT_GT(stages, 0);
        for (int index = 0; index < stages; ++index) {
            open(type, index);
            auto screenOf = [this](const Vec2& q) { return toScreen(q); };
            const float bandLeft = std::max(5.0f, toScreen(Vec2(board->offsetX, 0)).x) - 0.01f;
            for (int r = 0; r < board->stage.height; ++r) {
                const std::vector<Span> spans = rowSpans(board, r, screenOf);
                ASSERT_GE(spans.back().left, bandLeft)
                    << "type " << type << " stage " << index << " row " << r;
                for (size_t i = 0; i + 1 < spans.size(); ++i)
                    ASSERT_GT(spans[i].left - spans[i + 1].right, spans[i].digit * 0.3f)
                        << "type " << type << " stage " << index << " row " << r << " number " << i;
            }
        }
    }
}

TEST_F(BoardTest, RowClueFittingKeepsWhatFitsAndPacksWhatDoesNot) {
    // Digits 20 wide, a band edge at 0, the first number's right edge at 100.
    auto line = [](int count, float step, const std::vector<int>& digits) {
        std::vector<ClueLabelPlace> places(static_cast<size_t>(count));
        for (int b = 0; b < count; ++b) places[b] = {Vec2(100 - step * b, 0), 50, 1.0f, 1.0f};
        std::vector<float> widths;
        for (int d : digits) widths.push_back(20.0f * d);
        return std::make_pair(places, widths);
    };
    {
        auto [places, widths] = line(3, 30, {1, 1, 1});
        const std::vector<int> digits = {1, 1, 1};
        EXPECT_FALSE(BoardLayer::fitRowClue(places.data(), widths.data(), digits.data(), 3, 0));
        EXPECT_EQ(places[2].position.x, 40);  // as laid out
    }
    {
        // Two two-digit numbers 45 apart: 5 between them, less than a third of a digit.
        auto [places, widths] = line(2, 45, {2, 2});
        const std::vector<int> digits = {2, 2};
        EXPECT_TRUE(BoardLayer::fitRowClue(places.data(), widths.data(), digits.data(), 2, 0));
        EXPECT_FLOAT_EQ(places[0].scaleX, 1.0f);  // room enough: only the step grows
        EXPECT_NEAR(places[1].position.x, 100 - 40 - 40.0f / 3, 1e-3);
    }
    {
        // Ten numbers 20 apart need 200 and nine gaps: packed into the 100 there is, step and scale
        // shrinking together.
        auto [places, widths] = line(10, 20, std::vector<int>(10, 1));
        const std::vector<int> digits(10, 1);
        EXPECT_TRUE(BoardLayer::fitRowClue(places.data(), widths.data(), digits.data(), 10, 0));
        const float k = places[0].scaleX;
        EXPECT_LT(k, 0.5f);
        EXPECT_FLOAT_EQ(places[9].scaleY, k);
        EXPECT_NEAR(places[9].position.x - 20 * k, 0, 1e-3);
        for (int b = 0; b + 1 < 10; ++b)
            EXPECT_NEAR(places[b].position.x - 20 * k - places[b + 1].position.x, 40.0f / 3 * k, 1e-3);
    }
}

TEST_F(BoardTest, GivenCellsAndCounter) {
    open(0, 0);
    EXPECT_EQ(counterText(), "0 / 13");
    ASSERT_NE(board->counterLabel, nullptr);
    EXPECT_EQ(board->counterLabel->getColor(), Color3B(255, 255, 0));
    EXPECT_TRUE(board->counterLabel->isShadowEnabled());
    EXPECT_EQ(board->counterLabel->getPosition(), Vec2(130, 587));
    EXPECT_FLOAT_EQ(board->counterLabel->getFontSize(), 42);
    EXPECT_EQ(board->counterLabel->getLocalZOrder(), 10);
    tv::Node* icon = board->getChildByName("restLb");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getPosition(), Vec2(95, 647));
    EXPECT_FLOAT_EQ(icon->getScale(), 0.8f);
    EXPECT_EQ(icon->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(icon->getLocalZOrder(), 10);

    open(0, 1);  // "41005" ... "05000": an O at (0,0), X marks at (4,0) and (1,3)
    EXPECT_EQ(rowStates(0), "10002");
    EXPECT_EQ(rowStates(3), "02000");
    EXPECT_EQ(board->solutionCells.size(), 8u);
    EXPECT_EQ(board->solutionCells.front(), Vec2(0, 0));  // value 4 is a solution cell
    for (const Vec2& c : board->solutionCells) EXPECT_FALSE(c == Vec2(4, 0) || c == Vec2(1, 3));
    EXPECT_EQ(counterText(), "1 / 8");
    ASSERT_NE(board->markSprites[0][0], nullptr);
    EXPECT_EQ(board->markSprites[0][0]->getLocalZOrder(), 7);
    // Given cells are not undoable and mirror into the saved board.
    EXPECT_TRUE(board->model().undoSteps().empty());
    EXPECT_EQ(data->savedBoard[0][0], 1);
    EXPECT_EQ(data->savedBoard[0][4], 2);
    // The given O already meets row 0's clue [2]? No: one cell is a run of 1.
    EXPECT_EQ(rowColours(0)[0], kWhite);
}

TEST_F(BoardTest, GridLinesColourFollowsTheOMarkPicture) {
    struct Case {
        int oMark;
        Color3B thick;
    };
    for (const Case& c : {Case{1, {0, 0, 0}}, Case{3, {240, 102, 0}}, Case{4, {240, 102, 0}}}) {
        SCOPED_TRACE("O mark " + std::to_string(c.oMark));
        data->oMark = c.oMark;
        open(0, 0, true);
        ASSERT_TRUE(harness->canDraw());
        tv::Renderer* renderer = harness->director()->getRenderer();
        harness->director()->drawScene();
        tv::Image frame;
        ASSERT_TRUE(renderer->readFrame(frame));
        // The left border of the grid (thick) and the line between rows 0 and 1 (thin), both
        // over the light tiles of row 1 / column 0.
        const Vec2 border = toScreen(Vec2(board->gridLeft, board->top - 135.0f));
        const Vec2 thin = toScreen(Vec2(board->gridLeft + 45.0f, board->top - 90.0f));
        auto px = [&](const Vec2& p) {
            const uint8_t* v = frame.at(static_cast<int>(p.x), frame.height - 1 - static_cast<int>(p.y));
            return Color3B(v[0], v[1], v[2]);
        };
        EXPECT_EQ(px(border), c.thick);
        EXPECT_EQ(px(thin), Color3B(0, 0, 0));
        // Widths in pixels: 4 for the border, 2 for an inner line (counted across each line).
        auto span = [&](Vec2 p, Vec2 step, const Color3B& colour) {
            while (px(p - step) == colour) p = p - step;
            int n = 0;
            for (; px(p) == colour && n < 20; p = p + step) ++n;
            return n;
        };
        if (c.oMark >= 3) {
            EXPECT_EQ(span(border, Vec2(1, 0), c.thick), 4);
        }
        EXPECT_EQ(span(thin, Vec2(0, 1), Color3B(0, 0, 0)), 2);
        // A tile's own middle is not a line.
        EXPECT_NE(px(cellOnScreen(1, 1)), Color3B(0, 0, 0));
    }
}

TEST_F(BoardTest, AGraphicsErrorDuringTheGridIsLoggedAndDrawingGoesOn) {
    open(0, 0, true);
    ASSERT_TRUE(harness->canDraw());
    LogCapture log;
    // A transform that cannot be drawn: every line of the grid is refused by the renderer.
    board->setScale(std::nanf(""));
    harness->director()->drawScene();
    EXPECT_TRUE(log.contains("OpenGL error 0x0501 in Classes/BoardLayer onDraw")) << log.lines.size();
    board->setScale(scale);
    log.lines.clear();
    harness->director()->drawScene();
    EXPECT_FALSE(log.contains("OpenGL error"));
}

// ---------------------------------------------------------------------------------------------
// Touches

TEST_F(BoardTest, TapsFillClearAndMark) {
    open(0, 0);
    tapCell(2, 1);
    EXPECT_EQ(rowStates(1), "00100");
    EXPECT_EQ(counterText(), "1 / 13");
    EXPECT_EQ(data->savedBoard[1][2], 1);
    tapCell(2, 1);
    EXPECT_EQ(rowStates(1), "00000");
    EXPECT_EQ(board->markSprites[1][2], nullptr);
    tapCell(2, 1);
    screen->curTool = 2;
    tapCell(2, 1);
    EXPECT_EQ(rowStates(1), "00200");
    EXPECT_EQ(data->savedBoard[1][2], 2);
    EXPECT_EQ(counterText(), "0 / 13");
    EXPECT_EQ(board->model().undoSteps().size(), 4u);
    EXPECT_TRUE(screen->undoEnabled);
}

TEST_F(BoardTest, DragsFillOrClearTheWholeRun) {
    open(0, 0);
    tapCell(0, 1);
    tapCell(1, 1);
    screen->curTool = 2;
    tapCell(2, 1);
    screen->curTool = 1;
    ASSERT_EQ(rowStates(1), "11200");
    dragCells(0, 1, 2, 1);  // filled, filled, X with the fill tool: all filled
    EXPECT_EQ(rowStates(1), "11100");
    EXPECT_EQ(board->model().undoSteps().back().size(), 3u);
    dragCells(0, 1, 1, 1);  // filled, filled: cleared
    EXPECT_EQ(rowStates(1), "00100");
    // Vertical, upwards.
    dragCells(4, 4, 4, 2);
    EXPECT_EQ(board->cells[2][4], 1);
    EXPECT_EQ(board->cells[3][4], 1);
    EXPECT_EQ(board->cells[4][4], 1);
}

TEST_F(BoardTest, WanderingDragIsAppliedAsAStraightRunOnTheStartRow) {
    open(1, 0);
    const Vec2 start = cellOnScreen(1, 4);
    const float cell = 90 * scale;
    harness->down(start.x, start.y);
    harness->step(1);
    for (const Vec2& d : {Vec2(0.5f, 1.2f), Vec2(1.0f, -1.4f), Vec2(2.0f, 1.6f), Vec2(3.3f, -0.8f)}) {
        harness->move(start.x + d.x * cell, start.y + d.y * cell);
        harness->step(1);
    }
    harness->up(start.x + 3.3f * cell, start.y - 0.8f * cell);
    harness->step(1);
    EXPECT_EQ(rowStates(4), "0111100000");
    for (int r : {2, 3, 5, 6}) EXPECT_EQ(rowStates(r), "0000000000") << "row " << r;
}

TEST_F(BoardTest, TouchesOutsideTheBoardOrOverTheClueBandChangeNothing) {
    open(0, 0);
    // Outside boardRect (left of x = 5): not claimed, so the drag into the grid is ignored.
    const Vec2 inside = cellOnScreen(2, 2);
    harness->down(3, inside.y);
    EXPECT_EQ(board->touchState, 0);
    harness->move(inside.x, inside.y);
    harness->up(inside.x, inside.y);
    harness->step(1);
    // Over the row-clue band, inside boardRect: no preview cell, and nothing changes.
    const Vec2 band = toScreen(Vec2(board->gridLeft - 100.0f, board->top - 45.0f));
    ASSERT_TRUE(boardRect.containsPoint(band));
    harness->down(band.x, band.y);
    EXPECT_EQ(board->touchState, 3);
    EXPECT_TRUE(board->previewSprites.empty());
    harness->up(band.x, band.y);
    harness->step(1);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(rowStates(r), "00000");
    EXPECT_TRUE(board->model().undoSteps().empty());
    EXPECT_FALSE(screen->undoEnabled);
    // A borderline touch on boardRect's edge counts.
    EXPECT_TRUE(boardRect.containsPoint(Vec2(715, 1155)));
}

TEST_F(BoardTest, PreviewIsRebuiltAndSoundPlaysOncePerCellChange) {
    data->soundOn = true;
    open(0, 0);
    const char* touch = "sound/touch.ogg";
    const Vec2 a = cellOnScreen(1, 2), b = cellOnScreen(2, 2), c = cellOnScreen(3, 2);
    harness->down(a.x, a.y);
    EXPECT_EQ(soundRequests(touch), 1);
    EXPECT_EQ(board->previewSprites.size(), 1u);
    harness->move(a.x + 5, a.y + 3);  // still on the start cell
    EXPECT_EQ(soundRequests(touch), 1);
    harness->move(b.x, b.y);
    EXPECT_EQ(soundRequests(touch), 2);
    ASSERT_EQ(board->previewSprites.size(), 2u);
    EXPECT_EQ(board->previewSprites[1]->getPosition(), board->map2real(2, 2));
    EXPECT_EQ(board->previewSprites[1]->getLocalZOrder(), 100);
    EXPECT_TRUE(board->rowBar->isVisible());
    EXPECT_FLOAT_EQ(board->rowBar->getPositionY(), board->map2real(2, 2).y);
    EXPECT_FLOAT_EQ(board->columnBar->getPositionX(), board->map2real(2, 2).x);
    harness->move(b.x + 4, b.y - 4);
    EXPECT_EQ(soundRequests(touch), 2);
    harness->move(c.x, c.y);
    EXPECT_EQ(soundRequests(touch), 3);
    EXPECT_EQ(board->previewSprites.size(), 3u);
    harness->move(a.x, a.y);
    EXPECT_EQ(soundRequests(touch), 4);
    EXPECT_EQ(board->previewSprites.size(), 1u);
    harness->up(a.x, a.y);
    EXPECT_TRUE(board->previewSprites.empty());
    EXPECT_FALSE(board->rowBar->isVisible());
    EXPECT_EQ(soundRequests(touch), 4);

    data->soundOn = false;  // the gate: nothing more is asked of the audio engine
    tapCell(0, 0);
    EXPECT_EQ(soundRequests(touch), 4);
}

TEST_F(BoardTest, TheOtherButtonsAndShiftStrokeWithTheirOwnMarkWhateverTheTool) {
    open(0, 0);
    ASSERT_EQ(screen->curTool, 1);
    auto press = [&](tv::EventTouch::Phase phase, const Vec2& p, tv::PointerButton button,
                     unsigned mods = 0) { harness->view()->handleTouchDesign(phase, 0, p, button, mods); };
    using tv::EventTouch;
    using tv::PointerButton;
    // A right drag: the fill drag's preview, bars and axis lock, then a run of X as one step.
    const Vec2 a = cellOnScreen(0, 1), c = cellOnScreen(2, 1);
    press(EventTouch::Phase::Began, a, PointerButton::Secondary);
    press(EventTouch::Phase::Moved, c + Vec2(0, 20), PointerButton::Secondary);
    EXPECT_EQ(board->previewSprites.size(), 3u);
    EXPECT_TRUE(board->rowBar->isVisible());
    press(EventTouch::Phase::Ended, c + Vec2(0, 20), PointerButton::Secondary);
    harness->step(1);
    EXPECT_EQ(rowStates(1), "22200");
    EXPECT_EQ(board->model().undoSteps().size(), 1u);
    EXPECT_EQ(screen->curTool, 1) << "the tool stays";
    EXPECT_TRUE(board->previewSprites.empty());

    tapCell(3, 1);  // the left button fills, as ever
    ASSERT_EQ(rowStates(1), "22210");
    // Shift with the left button, and the middle button: the run empties, X and fill alike.
    const Vec2 d = cellOnScreen(3, 1);
    press(EventTouch::Phase::Began, d, PointerButton::Primary, tv::kModShift);
    press(EventTouch::Phase::Ended, d, PointerButton::Primary, tv::kModShift);
    harness->step(1);
    EXPECT_EQ(rowStates(1), "22200");
    press(EventTouch::Phase::Began, cellOnScreen(1, 1), PointerButton::Middle);
    press(EventTouch::Phase::Moved, cellOnScreen(4, 1), PointerButton::Middle);
    press(EventTouch::Phase::Ended, cellOnScreen(4, 1), PointerButton::Middle);
    harness->step(1);
    EXPECT_EQ(rowStates(1), "20000");
    EXPECT_EQ(counterText(), "0 / 13");
    const size_t steps = board->model().undoSteps().size();
    // Clearing empty cells is no step to undo.
    press(EventTouch::Phase::Began, cellOnScreen(4, 4), PointerButton::Middle);
    press(EventTouch::Phase::Ended, cellOnScreen(4, 4), PointerButton::Middle);
    harness->step(1);
    EXPECT_EQ(board->model().undoSteps().size(), steps);
    // Undo walks them back: the middle stroke, the shift click, the fill, the X run.
    for (const char* want : {"22200", "22210", "22200", "00000"}) {
        board->undoAction();
        harness->step(1);
        EXPECT_EQ(rowStates(1), want);
    }
    board->redoAction();
    harness->step(1);
    EXPECT_EQ(rowStates(1), "22200") << "redo";
}

TEST_F(BoardTest, TheKeyboardCursorCarriesTheBarsAndATouchTakesBoth) {
    open(0, 0);
    using tv::KeyCode;
    EXPECT_FALSE(board->cursorShown());
    harness->pressKey(KeyCode::KEY_DOWN_ARROW);  // shows the cursor where it stands
    ASSERT_TRUE(board->cursorShown());
    EXPECT_EQ(board->cursorCell(), (puzzle::CellPos{0, 0}));
    harness->pressKey(KeyCode::KEY_DOWN_ARROW);
    harness->pressKey(KeyCode::KEY_L);
    harness->pressKey(KeyCode::KEY_L);
    EXPECT_EQ(board->cursorCell(), (puzzle::CellPos{2, 1}));
    EXPECT_TRUE(board->rowBar->isVisible());
    EXPECT_FLOAT_EQ(board->rowBar->getPositionY(), board->map2real(2, 1).y);
    EXPECT_FLOAT_EQ(board->columnBar->getPositionX(), board->map2real(2, 1).x);
    harness->pressKey(KeyCode::KEY_SPACE);
    harness->step(1);
    EXPECT_EQ(rowStates(1), "00100");
    EXPECT_EQ(data->savedBoard[1][2], 1) << "a key's move is saved like a touch's";
    EXPECT_EQ(counterText(), "1 / 13");
    // A touch anywhere, even one the board does not take, hides the cursor and its bars.
    harness->tap(700, 100);
    EXPECT_FALSE(board->cursorShown());
    EXPECT_FALSE(board->rowBar->isVisible());
    EXPECT_FALSE(board->columnBar->isVisible());
    // With the board solved, keys no longer play.
    board->solved = true;
    harness->pressKey(KeyCode::KEY_SPACE);
    harness->pressKey(KeyCode::KEY_SPACE);
    EXPECT_FALSE(board->cursorShown());
    EXPECT_EQ(rowStates(1), "00100");
}

TEST_F(BoardTest, UndoHistoryKeepsTheLast51Moves) {
    open(1, 0);
    for (int i = 0; i < 52; ++i) tapCell(i % 10, i / 10);
    ASSERT_EQ(board->model().undoSteps().size(), 51u);
    EXPECT_EQ(board->model().undoSteps().front().front().cell,
              (puzzle::CellPos{1, 0}));  // the first tap (0, 0) was dropped
    EXPECT_EQ(board->model().undoSteps().back().front().cell, (puzzle::CellPos{1, 5}));
}

TEST_F(BoardTest, AnExactTieIsPreviewedAndAppliedUpTheStartColumn) {
    open(0, 0);
    // Find screen points whose board-unit displacement is an exact tie, so the test does not
    // depend on rounding: up and right by the same amount.
    const Vec2 start = cellOnScreen(1, 2);
    Vec2 end;
    bool found = false;
    for (int k = 0; k < 400 && !found; ++k) {
        const float d = 100 + 0.25f * k;
        const Vec2 p = start + Vec2(d, d);
        const Vec2 delta = board->convertToNodeSpace(p) - board->convertToNodeSpace(start);
        if (std::fabs(delta.x) == std::fabs(delta.y) && delta.x > 90 && delta.x < 130) {
            end = p;
            found = true;
        }
    }
    ASSERT_TRUE(found) << "no exact tie found near the start cell";
    harness->down(start.x, start.y);
    harness->move(end.x, end.y);
    // The preview shows the cells the lift changes: the start cell and the one above it.
    ASSERT_EQ(board->previewSprites.size(), 2u);
    EXPECT_EQ(board->previewSprites[0]->getPosition(), board->map2real(1, 2));
    EXPECT_EQ(board->previewSprites[1]->getPosition(), board->map2real(1, 1));
    harness->up(end.x, end.y);
    harness->step(1);
    // The run itself goes up the start column.
    EXPECT_EQ(board->cells[2][1], 1);
    EXPECT_EQ(board->cells[1][1], 1);
    EXPECT_EQ(board->cells[0][1], 0);
    EXPECT_EQ(board->cells[2][2], 0);
}

// ---------------------------------------------------------------------------------------------
// Clue satisfaction and automatic filling

TEST_F(BoardTest, ClueNumbersTurnPinkWhenTheyMatch) {
    // Each case strokes one row with the fill tool (a tap where both columns are equal, else a
    // drag; a stroke over filled cells only clears them) and reads the clue's colours in order.
    struct Case {
        const char* name;
        int row;
        std::vector<std::pair<int, int>> strokes;
        std::vector<Color3B> colours;
    };
    const Case cases[] = {
        {"[2,1] runs [2]", 1, {{0, 1}}, {kPink, kWhite}},
        {"[2,1] runs [2,1]", 1, {{0, 1}, {3, 3}}, {kPink, kPink}},
        {"[2,1] runs [3,1]", 1, {{0, 2}, {4, 4}}, {kWhite, kPink}},
        {"[2,1] runs [2,1] then [2] again", 1, {{0, 1}, {3, 3}, {3, 3}}, {kPink, kWhite}},
        {"[1,2,3,4] runs [5,2,9,4]", 2, {{0, 22}, {5, 5}, {8, 8}, {18, 18}}, {kWhite, kPink, kWhite, kPink}},
        {"[2] runs [2,1]", 3, {{0, 1}, {3, 3}}, {kPink}},
        {"[12,3] runs [12]", 4, {{0, 11}}, {kPink, kWhite}},
        {"[12,3] all runs gone at once", 4, {{0, 11}, {0, 11}}, {kGreen, kWhite}},
        {"ten 1s, thirteen runs on the board",
         5,
         {{0, 0},
          {2, 2},
          {4, 4},
          {6, 6},
          {8, 8},
          {10, 10},
          {12, 12},
          {14, 14},
          {16, 16},
          {18, 18},
          {20, 20},
          {22, 22},
          {24, 24}},
         std::vector<Color3B>(10, kPink)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(4, 0);
        for (const auto& [from, to] : c.strokes) {
            if (from == to)
                tapCell(from, c.row);
            else
                dragCells(from, c.row, to, c.row, 12);
        }
        EXPECT_EQ(rowColours(c.row), c.colours);
    }
}

TEST_F(BoardTest, ThirteenRunsNeverOverflowNorMatch) {
    open(4, 0);
    for (int c = 0; c < 25; c += 2) tapCell(c, 5);
    EXPECT_FALSE(board->checkHintComplete());
    EXPECT_TRUE(board->model().boardRowRuns(5).overflow);  // recorded as matching nothing
    EXPECT_FALSE(puzzle::sameRuns(board->model().boardRowRuns(5), board->model().rowClue(5)));
    // The same line of ten runs is recorded whole.
    tapCell(24, 5);
    tapCell(22, 5);
    tapCell(20, 5);
    EXPECT_FALSE(board->model().boardRowRuns(5).overflow);
    EXPECT_EQ(board->model().boardRowRuns(5).count, 10);
}

TEST_F(BoardTest, AutoFillMarksTheRestOfACompletedRowInTheSameUndoStep) {
    open(0, 4);  // row 0 "11010" = [2, 1]
    data->autoFill = true;
    tapCell(0, 0);
    tapCell(1, 0);
    screen->curTool = 2;
    tapCell(4, 0);
    screen->curTool = 1;
    EXPECT_EQ(rowStates(0), "11002");
    tapCell(3, 0);
    EXPECT_EQ(rowStates(0), "11212");
    ASSERT_EQ(board->model().undoSteps().size(), 4u);
    // The tap and the one empty cell it left: the X already there is not part of the move.
    ASSERT_EQ(board->model().undoSteps().back().size(), 2u);
    EXPECT_EQ(board->model().undoSteps().back()[1].cell, (puzzle::CellPos{2, 0}));
    board->undoAction();
    EXPECT_EQ(rowStates(0), "11002");
    EXPECT_EQ(board->model().undoSteps().size(), 3u);
}

TEST_F(BoardTest, AutoFillSettlesZeroAndFullLengthLines) {
    open(0, 3);  // rows [2,1] [0] [5] [1] [1]
    tapCell(0, 1);
    tapCell(2, 1);
    ASSERT_EQ(rowStates(1), "10100");
    data->autoFill = true;
    tapCell(0, 4);                     // anywhere
    EXPECT_EQ(rowStates(1), "22222");  // [0]: all X, the player's fills too
    EXPECT_EQ(rowStates(2), "11111");  // [5]: all filled

    open(1, 0);
    data->autoFill = true;
    tapCell(5, 5);
    EXPECT_EQ(rowStates(1), "1111111111");  // [10]
}

TEST_F(BoardTest, AutoFillWithNoHistoryMakesItsOwnMove) {
    open(0, 3);
    data->autoFill = true;
    const Vec2 band = toScreen(Vec2(board->gridLeft - 100.0f, board->top - 45.0f));
    harness->tap(band.x, band.y);  // a touch that changes no cell
    ASSERT_EQ(board->model().undoSteps().size(), 1u);
    // Row 1 marked, row 2 filled, and then column 2, whose [1] the filled row has just met, X-marked
    // in its three empty cells: each line is judged on the cells as the lines before it left them.
    EXPECT_EQ(board->model().undoSteps()[0].size(), 13u);
    EXPECT_EQ(board->cells[0][2], 2);
    EXPECT_EQ(board->cells[4][2], 2);
    EXPECT_EQ(rowStates(1), "22222");
    EXPECT_EQ(rowStates(2), "11111");
}

TEST_F(BoardTest, UndoOfAnAutoFilledMoveRestoresEveryCell) {
    open(0, 3);
    data->autoFill = true;
    tapCell(3, 1);  // a fill in the [0] row, then X-marked by automatic filling
    ASSERT_EQ(rowStates(1), "22222");
    ASSERT_EQ(board->model().undoSteps().size(), 1u);
    board->undoAction();
    EXPECT_EQ(rowStates(1), "00000");
    EXPECT_EQ(rowStates(2), "00000");
    EXPECT_FALSE(screen->undoEnabled);
}

// ---------------------------------------------------------------------------------------------
// Completion

TEST_F(BoardTest, CompletionOnlyWhenCountsAreEqualAndThenTheBoardEnds) {
    open(0, 0);
    const puzzle::StageData stage = data->getStage(0);
    tapCell(4, 4);  // an extra cell first
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            if (stage.grid[r][c] == 1) tapCell(c, r);
    EXPECT_EQ(counterText(), "14 / 13");
    EXPECT_TRUE(board->touchListener->isEnabled());
    // A tile and a mark of an empty cell, to watch them fade.
    tv::Sprite* tile = board->coverSprites[1][1];
    screen->curTool = 2;
    tapCell(1, 1);
    tv::Sprite* mark = board->markSprites[1][1];
    ASSERT_TRUE(tile && mark);
    tile->retain();
    mark->retain();
    data->saveFlag = true;
    screen->curTool = 1;
    const int before = data->curStage[0];
    const uint64_t touchedAt = harness->frames();
    tapCell(4, 4);  // clears the extra cell: 13 / 13 and solved
    EXPECT_EQ(counterText(), "13 / 13");
    EXPECT_FALSE(board->touchListener->isEnabled());
    EXPECT_FALSE(data->saveFlag);
    EXPECT_EQ(data->savedBoard[0][0], 0);
    int tiles = 0, marks = 0;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            tiles += board->coverSprites[r][c] != nullptr;
            marks += board->markSprites[r][c] != nullptr;
        }
    EXPECT_EQ(tiles, 13);
    EXPECT_EQ(marks, 13);
    // The fade takes 0.2 s (12 frames), then the node goes.
    while (harness->frames() < touchedAt + 6) harness->step(1);
    EXPECT_NEAR(tile->getOpacity(), 128, 2);
    EXPECT_NE(tile->getParent(), nullptr);
    while (harness->frames() < touchedAt + 11) harness->step(1);
    EXPECT_NE(tile->getParent(), nullptr);
    harness->step(1);
    EXPECT_EQ(tile->getParent(), nullptr);
    EXPECT_EQ(mark->getParent(), nullptr);
    tile->release();
    mark->release();
    // No touch works any more.
    tapCell(1, 2);
    EXPECT_EQ(board->cells[2][1], 0);
    // The clear is recorded with the completing touch (a kill in the two seconds before the
    // success popup must not lose it); successGame comes 2.0 s after it and records nothing more.
    EXPECT_EQ(data->curStage[0], before + 1);
    EXPECT_EQ(data->cleared[0][0], 1);
    while (harness->frames() < touchedAt + 119) harness->step(1);
    harness->step(1);
    EXPECT_EQ(data->curStage[0], before + 1);
    EXPECT_EQ(data->cleared[0][0], 1);
}

TEST_F(BoardTest, GivenXMarksStayAndEmptyCellsFade) {
    open(0, 1);  // 8 solution cells, X given at (4,0) and (1,3)
    const puzzle::StageData stage = data->getStage(1);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            if (stage.grid[r][c] == 1) tapCell(c, r);
    ASSERT_FALSE(board->touchListener->isEnabled());
    harness->advance(0.3);
    EXPECT_NE(board->coverSprites[0][4], nullptr);
    EXPECT_NE(board->markSprites[0][4], nullptr);
    EXPECT_NE(board->markSprites[3][1], nullptr);
    EXPECT_EQ(board->coverSprites[1][1], nullptr);
    int tiles = 0;
    for (tv::Node* child : board->getChildren())
        if (auto* s = dynamic_cast<tv::Sprite*>(child); s && s->getLocalZOrder() == 6) ++tiles;
    EXPECT_EQ(tiles, 10);  // 8 solution cells and 2 given X cells
}

TEST_F(BoardTest, ABoardWithAnotherSolutionCountsAsSolved) {
    open(0, 2);  // solution (0,0) and (1,1); (1,0) and (0,1) match the same clues
    tapCell(1, 0);
    tapCell(0, 1);
    EXPECT_FALSE(board->touchListener->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// Hint

TEST_F(BoardTest, TwoHintsInTheSameSecondDrawTheSameNumber) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        open(0, 0);
        const time_t second = time(nullptr);
        srand48(static_cast<long>(second));
        const long drawn = lrand48();
        std::vector<Vec2> candidates = board->solutionCells;
        board->showHint();
        const Vec2 first = candidates[static_cast<size_t>(drawn % static_cast<long>(candidates.size()))];
        candidates.erase(std::find(candidates.begin(), candidates.end(), first));
        board->showHint();
        const Vec2 second2 = candidates[static_cast<size_t>(drawn % static_cast<long>(candidates.size()))];
        if (time(nullptr) != second) continue;  // the second turned over: try again
        EXPECT_EQ(board->cells[static_cast<int>(first.y)][static_cast<int>(first.x)], 1);
        EXPECT_EQ(board->cells[static_cast<int>(second2.y)][static_cast<int>(second2.x)], 1);
        EXPECT_EQ(counterText(), "2 / 13");
        EXPECT_TRUE(board->model().undoSteps().empty());  // a hint is no undo step
        return;
    }
    FAIL() << "the clock turned over a second in every attempt";
}

TEST_F(BoardTest, AHintOnTheLastCellEndsTheBoardAtOnce) {
    open(0, 0);
    const puzzle::StageData stage = data->getStage(0);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            if (stage.grid[r][c] == 1 && !(r == 4 && c == 2)) tapCell(c, r);
    screen->curTool = 2;
    tapCell(2, 4);  // the last missing cell marked X
    ASSERT_EQ(board->cells[4][2], 2);
    board->showHint();
    EXPECT_EQ(board->cells[4][2], 1);
    EXPECT_EQ(rowColours(4)[0], kPink);
    EXPECT_EQ(counterText(), "13 / 13");
    // The hint completed the board: it ends there and then, with no touch after it.
    EXPECT_FALSE(board->touchListener->isEnabled());
    EXPECT_TRUE(board->solved);
    EXPECT_FALSE(data->saveFlag);
    // With nothing left to reveal a hint does nothing.
    board->showHint();
    EXPECT_EQ(counterText(), "13 / 13");
}

// ---------------------------------------------------------------------------------------------
// Undo

TEST_F(BoardTest, UndoOfADragRestoresAllItsCellsAtOnce) {
    open(0, 0);
    dragCells(1, 2, 3, 2);
    EXPECT_EQ(rowStates(2), "01110");
    EXPECT_EQ(counterText(), "3 / 13");
    EXPECT_TRUE(screen->undoEnabled);
    tv::Sprite* mark = board->markSprites[2][2];
    mark->retain();
    board->undoAction();
    EXPECT_EQ(rowStates(2), "00000");
    EXPECT_EQ(counterText(), "0 / 13");
    // The marks shrink away with their animation rather than vanishing.
    EXPECT_NE(mark->getParent(), nullptr);
    harness->advance(0.2);
    EXPECT_GT(mark->getScale(), 0.0f);
    harness->advance(0.2);
    EXPECT_EQ(mark->getParent(), nullptr);
    mark->release();
    // That was the last move: undo is unavailable and further requests are ignored.
    EXPECT_FALSE(board->undoShown);
    EXPECT_FALSE(screen->undoEnabled);
}

TEST_F(BoardTest, RedoMakesAnUndoneMoveAgainOnScreenUntilTheNextMove) {
    open(0, 3);  // row 2 [5]
    dragCells(0, 2, 4, 2);
    ASSERT_EQ(rowStates(2), "11111");
    ASSERT_EQ(rowColours(2)[0], kPink);
    board->undoAction();
    EXPECT_EQ(rowStates(2), "00000");
    EXPECT_EQ(counterText(), "0 / 10");
    EXPECT_FALSE(screen->undoEnabled);
    board->redoAction();
    EXPECT_EQ(rowStates(2), "11111");
    EXPECT_EQ(counterText(), "5 / 10");
    EXPECT_EQ(rowColours(2)[0], kPink);
    EXPECT_EQ(data->savedBoard[2][4], 1);
    EXPECT_TRUE(screen->undoEnabled);
    // Undone again, then a new move: nothing is left to make again.
    board->undoAction();
    tapCell(0, 0);
    board->redoAction();
    EXPECT_EQ(rowStates(2), "00000");
    EXPECT_EQ(counterText(), "1 / 10");
}

TEST_F(BoardTest, UndoTwoMovesThenNone) {
    open(0, 0);
    tapCell(0, 0);
    screen->curTool = 2;
    tapCell(0, 0);
    board->undoAction();
    EXPECT_EQ(board->cells[0][0], 1);
    EXPECT_TRUE(screen->undoEnabled);
    board->undoAction();
    EXPECT_EQ(board->cells[0][0], 0);
    EXPECT_FALSE(screen->undoEnabled);
    board->undoAction();  // ignored
    EXPECT_EQ(board->cells[0][0], 0);
    tapCell(0, 0);
    EXPECT_TRUE(screen->undoEnabled);
}

// ---------------------------------------------------------------------------------------------
// Restore

TEST_F(BoardTest, ASavedBoardComesBackOnlyForItsOwnStage) {
    auto save = [this](int type, int index) {
        for (auto& row : data->savedBoard)
            for (int& v : row) v = 0;
        data->savedBoard[0][0] = 1;
        data->savedBoard[0][1] = 1;
        data->savedBoard[2][3] = 2;
        data->saveFlag = true;
        data->savedType = type;
        data->savedStage = index;
    };
    save(0, 0);
    open(0, 0);
    EXPECT_EQ(rowStates(0), "11000");
    EXPECT_EQ(rowStates(2), "00020");
    EXPECT_NE(board->markSprites[2][3], nullptr);
    EXPECT_EQ(counterText(), "2 / 13");
    EXPECT_TRUE(board->model().undoSteps().empty());
    EXPECT_FALSE(screen->undoEnabled);

    save(0, 1);  // another stage index of the same type
    open(0, 0);
    EXPECT_EQ(rowStates(0), "00000");
    EXPECT_EQ(counterText(), "0 / 13");

    save(1, 0);  // the same index of another type
    open(0, 0);
    EXPECT_EQ(rowStates(0), "00000");
}

TEST_F(BoardTest, ACorruptSavedBoardIsIgnoredSafely) {
    for (auto& row : data->savedBoard)
        for (int& v : row) v = 0;
    data->savedBoard[0][0] = 1;
    data->savedBoard[0][2] = 7;   // no such state
    data->savedBoard[1][1] = -3;  // nor this
    data->savedBoard[0][9] = 1;   // outside a 5 x 5 board
    data->savedBoard[24][24] = 2;
    data->saveFlag = true;
    data->savedType = 0;
    data->savedStage = 0;
    LogCapture log;
    open(0, 0);
    EXPECT_EQ(rowStates(0), "10000");
    EXPECT_EQ(rowStates(1), "00000");
    EXPECT_EQ(counterText(), "1 / 13");
    EXPECT_TRUE(log.contains("saved board"));
    // The mirror holds what the board shows.
    EXPECT_EQ(data->savedBoard[0][2], 0);
    EXPECT_EQ(data->savedBoard[0][9], 0);
    EXPECT_EQ(data->savedBoard[24][24], 0);
    tapCell(2, 0);
    EXPECT_EQ(rowStates(0), "10100");
}

TEST_F(BoardTest, MarkPicturesFollowTheSettings) {
    data->oMark = 2;
    data->xMark = 1;
    open(0, 0);
    tapCell(0, 0);
    screen->curTool = 2;
    tapCell(1, 1);
    auto frameOf = [](tv::Sprite* s) { return s ? s->getSpriteFrame() : nullptr; };
    auto* cache = tv::SpriteFrameCache::getInstance();
    EXPECT_EQ(frameOf(board->markSprites[0][0]), cache->getSpriteFrameByName("2_omark.png"));
    EXPECT_EQ(frameOf(board->markSprites[1][1]), cache->getSpriteFrameByName("1_xmark.png"));
    data->oMark = 4;
    data->xMark = 3;
    board->reLoadControl();
    EXPECT_EQ(frameOf(board->markSprites[0][0]), cache->getSpriteFrameByName("4_omark.png"));
    EXPECT_EQ(frameOf(board->markSprites[1][1]), cache->getSpriteFrameByName("3_xmark.png"));
    EXPECT_EQ(frameOf(dynamic_cast<tv::Sprite*>(board->getChildByName("restLb"))),
              cache->getSpriteFrameByName("4_omark.png"));
}

TEST_F(BoardTest, OpenBlockKinds) {
    open(0, 0);
    screen->curTool = 2;
    tapCell(0, 0);
    auto* cache = tv::SpriteFrameCache::getInstance();
    ASSERT_EQ(board->markSprites[0][0]->getSpriteFrame(), cache->getSpriteFrameByName("3_xmark.png"));
    size_t children = board->getChildrenCount();
    board->openBlock(1, Vec2(0, 0), false);  // X replaced by O, not added beside it
    EXPECT_EQ(board->cells[0][0], 1);
    EXPECT_EQ(board->markSprites[0][0]->getSpriteFrame(), cache->getSpriteFrameByName("1_omark.png"));
    EXPECT_EQ(board->getChildrenCount(), children);
    board->openBlock(0, Vec2(1, 1), true);  // an empty cell: no sprite changes
    EXPECT_EQ(board->getChildrenCount(), children);
    EXPECT_EQ(data->savedBoard[1][1], 0);
    data->savedBoard[0][0] = 9;
    board->openBlock(3, Vec2(0, 0), false);  // no such kind: unchanged, mirrored
    EXPECT_EQ(board->cells[0][0], 1);
    EXPECT_EQ(data->savedBoard[0][0], 1);
    board->openBlock(5, Vec2(2, 2), true);  // a given X acts as X, animated from scale 0
    EXPECT_EQ(board->cells[2][2], 2);
    EXPECT_FLOAT_EQ(board->markSprites[2][2]->getScale(), 0.0f);
    harness->advance(0.2);
    EXPECT_NEAR(board->markSprites[2][2]->getScale(), 1.2f, 0.01f);
    harness->advance(0.15);
    EXPECT_FLOAT_EQ(board->markSprites[2][2]->getScale(), 1.0f);
}

// ---------------------------------------------------------------------------------------------
// The whole way: the real play screen builds and places the board of a shipped stage, the
// player taps its solution, and the screen is told 2 s later.

TEST_F(BoardTest, SolvingAShippedStageOnThePlayScreenReachesSuccessGame) {
    // The shipped stages, font and (once the build has made them, beside the test program's
    // build tree) the real pictures and sprite sheet; the test sheet stands in for the latter.
    std::error_code ec;
    const fs::path generated =
        fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path().parent_path() / "Resources";
    const bool realSheet = !ec && fs::exists(generated / "Image/nemo_sheet2.plist");
    std::vector<std::string> roots = {(kRepo / "Resources").string()};
    if (realSheet) roots.push_back(generated.string());
    roots.push_back(kSheetDir.string());
    roots.push_back(resourceDir);
    useResources(roots);
    harness = std::make_unique<tv::Harness>(
        tv::Harness::Options{{720, 1280}, {720, 1280}, tv::ResolutionPolicy::EXACT_FIT, true});
    if (realSheet)
        ASSERT_TRUE(tv::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("Image/nemo_sheet2.plist"));
    else
        ASSERT_TRUE(tv::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
            (kSheetDir / "board_sheet.plist").string()));
    data->playCount = 3;  // past the gesture tutorial
    data->curMap = 1;
    data->curStage[1] = 0;
    tv::Scene* scene = GameScene::createScene();
    ASSERT_NE(scene, nullptr);
    harness->director()->runWithScene(scene);
    harness->step(1);
    screen = dynamic_cast<GameScene*>(scene->getChildren().front());
    ASSERT_NE(screen, nullptr);
    board = screen->board;
    ASSERT_NE(board, nullptr);
    const Placement& place = placementFor(10);
    scale = place.scale;
    offset = place.position;
    EXPECT_FLOAT_EQ(board->getScale(), place.scale);
    EXPECT_EQ(board->getPosition(), place.position);
    EXPECT_EQ(screen->curTool, 1);

    const puzzle::StageData stage = data->getStage(0);
    ASSERT_EQ(stage.width, 10);
    int taps = 0;
    for (int r = 0; r < stage.height; ++r)
        for (int c = 0; c < stage.width; ++c)
            if (stage.grid[r][c] == 1) {
                ASSERT_TRUE(board->touchListener->isEnabled()) << "solved before the last cell";
                tapCell(c, r);
                ++taps;
            }
    ASSERT_GT(taps, 0);
    const uint64_t touchedAt = harness->frames() - 1;  // tapCell stepped one frame after the last touch
    const std::string count = std::to_string(board->solutionCells.size());
    EXPECT_EQ(counterText(), count + " / " + count);
    EXPECT_FALSE(board->touchListener->isEnabled());
    EXPECT_FALSE(screen->touchListener->isEnabled());  // stopTouch
    EXPECT_TRUE(board->checkHintComplete());
    auto popupShown = [this] {
        for (tv::Node* child : screen->getChildren())
            if (child->getLocalZOrder() == 100) return true;
        return false;
    };
    // Recorded with the completing touch; the popup comes at 2.0 s and records nothing more.
    const int before = data->curStage[1];
    EXPECT_EQ(data->cleared[1][0], 1);
    while (harness->frames() < touchedAt + 119) harness->step(1);
    EXPECT_FALSE(popupShown());
    harness->step(1);
    EXPECT_EQ(data->curStage[1], before);
    EXPECT_EQ(data->cleared[1][0], 1);
    EXPECT_TRUE(popupShown());
    EXPECT_EQ(harness->director()->getRenderer()->getError(), tv::kRenderNoError);
}

}  // namespace
