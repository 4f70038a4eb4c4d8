// Board cost on 25 x 25: the end of a drag across a full row (auto-fill and completion test running), and
// drawBoard.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BoardLayer.h"
#include "GameData.h"
#include "GameScene.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/EventListener.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/services/HttpClient.h"
#include "engine/services/SettingsStore.h"
#include "engine/testing/Harness.h"
#include "puzzle/Runs.h"
#include "puzzle/StageFile.h"

namespace {

namespace fs = std::filesystem;
using tv::Vec2;

const fs::path kRepo = TILVANE_SOURCE_DIR;
constexpr int kRow = 12;  // the row the drag fills

// A 25 x 25 stage of random cells (fixed seed) with no empty and no full line, so automatic
// filling only acts through the clue colours.
puzzle::StageData randomStage() {
    std::mt19937 rng(20261222);
    puzzle::StageData s{};
    s.width = s.height = 25;
    s.valueA = 3;
    s.valueB = 800;
    std::snprintf(s.name, sizeof s.name, "bench");
    for (;;) {
        for (auto& row : s.grid)
            for (int& v : row) v = static_cast<int>(rng() % 2);
        bool plain = true;
        for (int i = 0; i < 25 && plain; ++i) {
            puzzle::Runs r =
                puzzle::rowRuns(s.grid, i, 25, puzzle::FillRule::Solution, puzzle::EmptyLine::Zero);
            puzzle::Runs c =
                puzzle::columnRuns(s.grid, i, 25, puzzle::FillRule::Solution, puzzle::EmptyLine::Zero);
            for (const puzzle::Runs* l : {&r, &c})
                if (l->overflow || (l->count == 1 && (l->nums[0] == 0 || l->nums[0] == 25))) plain = false;
        }
        if (plain) return s;
    }
}

// A headless world: temporary resource root with the stage file and the font, the test sheet,
// fresh game data, and the real play screen with its board of stage 0 of 25 x 25.
struct World {
    World() {
        tv::Log::setQuiet(true);
        dir = fs::temp_directory_path() / ("tilvane-bench-board-" + std::to_string(getpid()));
        fs::create_directories(dir / "res/data");
        fs::create_directories(dir / "res/fonts");
        fs::create_directories(dir / "data");
        stage = randomStage();
        std::ofstream(dir / "res" / puzzle::stageFileName(4)) << puzzle::writeStageFile(&stage, nullptr, 1);
        fs::path font = kRepo / "Resources/fonts/lohit.ttf";
        if (!fs::exists(font)) font = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";
        fs::copy_file(font, dir / "res/fonts/lohit.ttf", fs::copy_options::overwrite_existing);
        setenv("TILVANE_RANKING_URL", "http://127.0.0.1:9/", 1);

        harness = std::make_unique<tv::Harness>();
        tv::FileUtils::getInstance()->setWritablePath((dir / "data").string());
        tv::FileUtils::getInstance()->setSearchPaths(
            {(dir / "res").string(), (kRepo / "tests/fixtures/board").string()});
        tv::AudioEngine::getInstance()->setSilent(true);
        GameData::resetForTests();
        data = GameData::sharedData();
        // After the game data, whose loading starts the sprite-frame cache afresh.
        sheetLoaded = tv::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
            (kRepo / "tests/fixtures/board/board_sheet.plist").string());
        data->playCount = 3;
        data->curMap = 4;
        data->curStage[4] = 0;
        tv::Scene* scene = GameScene::createScene();
        harness->director()->runWithScene(scene);
        harness->step(1);
        screen = dynamic_cast<GameScene*>(scene->getChildren().front());
        board = screen ? screen->board : nullptr;
        // A board without its sheet would time nothing but empty cells.
        if (!sheetLoaded || (board && !board->coverSprites[0][0])) board = nullptr;
    }
    ~World() {
        harness.reset();
        tv::HttpClient::destroyInstance();
        tv::SettingsStore::destroyInstance();
        std::error_code ec;
        fs::remove_all(dir, ec);
        tv::Log::setQuiet(false);
    }
    Vec2 cellOnScreen(int column, int row) const {
        return board->convertToWorldSpace(board->map2real(column, row));
    }

    fs::path dir;
    bool sheetLoaded = false;
    puzzle::StageData stage{};
    std::unique_ptr<tv::Harness> harness;
    GameData* data = nullptr;
    GameScene* screen = nullptr;
    BoardLayer* board = nullptr;
};

// The board as it stands before the drag: every solution cell outside the row, less as many as
// the row lacks of 25, so the filled drag brings the count to the solution's and the completion
// test runs (and fails: the row's runs are [25]).
void prepareDragBoard(World& w) {
    const int rowCells = [&] {
        int n = 0;
        for (int c = 0; c < 25; ++c) n += w.stage.grid[kRow][c];
        return n;
    }();
    int toDrop = 25 - rowCells;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 25; ++c) {
            if (r == kRow || w.stage.grid[r][c] != 1) continue;
            if (toDrop > 0 && r != kRow) {
                --toDrop;
                continue;
            }
            w.board->openBlock(1, Vec2(static_cast<float>(c), static_cast<float>(r)), false);
        }
    w.board->checkPanel();
    w.board->drawCurStage();
    w.data->autoFill = true;
    w.screen->curTool = 1;
}

// Begins and moves a drag from column 0 to column 24 of the row, straight to the handlers.
void startDrag(World& w, tv::Touch& touch) {
    w.board->onTouchBegan(&touch, nullptr);
    for (int c = 6; c <= 24; c += 6) {
        touch.moveTo(w.cellOnScreen(c, kRow));
        w.board->onTouchMoved(&touch, nullptr);
    }
}

// Ends the drag, straight to the handler.
void endDrag(World& w, tv::Touch& touch) {
    touch.moveTo(w.cellOnScreen(24, kRow));
    w.board->onTouchEnded(&touch, nullptr);
}

// The same drag again clears the filled row; one frame lets the pool free what was removed.
void clearRow(World& w) {
    tv::Touch touch(0, w.cellOnScreen(0, kRow));
    startDrag(w, touch);
    endDrag(w, touch);
    w.harness->step(1);
}

// Each iteration times the end of the drag that fills the row. Between iterations the row is
// cleared by the same drag again, as a player would; one fill and clear first let automatic
// filling mark what the met clues force, so the iterations see the steady state of a game.
void BM_BoardDragEnd25(benchmark::State& state) {
    World w;
    if (!w.board) {
        state.SkipWithError("no play screen with a drawn board");
        return;
    }
    prepareDragBoard(w);
    const size_t solution = w.board->solutionCells.size();
    {
        tv::Touch touch(0, w.cellOnScreen(0, kRow));
        startDrag(w, touch);
        endDrag(w, touch);
        if (static_cast<size_t>(w.board->filledCount) != solution || !w.board->touchListener->isEnabled()) {
            state.SkipWithError("the drag did not bring the count to the solution's, or solved the board");
            return;
        }
        clearRow(w);
    }
    for (auto _ : state) {
        tv::Touch touch(0, w.cellOnScreen(0, kRow));
        startDrag(w, touch);
        touch.moveTo(w.cellOnScreen(24, kRow));
        const auto t0 = std::chrono::steady_clock::now();
        w.board->onTouchEnded(&touch, nullptr);
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        state.PauseTiming();
        clearRow(w);
        state.ResumeTiming();
    }
    state.counters["filled"] = static_cast<double>(solution);
}
BENCHMARK(BM_BoardDragEnd25)
    ->UseManualTime()
    ->Iterations(2000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The same end of the drag through the engine's dispatcher (the view's touch entry point).
void BM_BoardDragEnd25Dispatched(benchmark::State& state) {
    World w;
    if (!w.board) {
        state.SkipWithError("no play screen with a drawn board");
        return;
    }
    prepareDragBoard(w);
    const Vec2 start = w.cellOnScreen(0, kRow), end = w.cellOnScreen(24, kRow);
    w.harness->drag(start.x, start.y, end.x, end.y, 4);
    w.harness->drag(start.x, start.y, end.x, end.y, 4);
    w.harness->step(1);
    for (auto _ : state) {
        w.harness->down(start.x, start.y);
        for (int c = 6; c <= 24; c += 6) {
            const Vec2 p = w.cellOnScreen(c, kRow);
            w.harness->move(p.x, p.y);
        }
        const auto t0 = std::chrono::steady_clock::now();
        w.harness->up(end.x, end.y);
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        state.PauseTiming();
        w.harness->drag(start.x, start.y, end.x, end.y, 4);
        w.harness->step(1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BoardDragEnd25Dispatched)
    ->UseManualTime()
    ->Iterations(2000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_DrawBoard25(benchmark::State& state) {
    World w;
    if (!w.board) {
        state.SkipWithError("no play screen with a drawn board");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        BoardLayer* board = BoardLayer::layer(w.screen);
        board->setAnchorPoint(Vec2(0.5f, 0.5f));
        board->setScale(0.288f);
        board->setPosition(Vec2(-223, -450));
        tv::DrawNode* stencil = tv::DrawNode::create();
        const Vec2 corners[4] = {{0, 0}, {715, 0}, {715, 825}, {0, 825}};
        stencil->drawPolygon(corners, 4, tv::Color4F(0, 0, 0, 0), 4, tv::Color4F(0, 0, 0, 0));
        tv::ClippingNode* clip = tv::ClippingNode::create(stencil);
        clip->setPosition(Vec2(5, 330));
        clip->addChild(board, 12);
        w.screen->addChild(clip, 3);
        state.ResumeTiming();

        board->drawBoard(0);

        state.PauseTiming();
        benchmark::DoNotOptimize(board->filledCount);
        w.screen->removeChild(clip, true);
        w.harness->step(1);  // the frame's pool frees what was made
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrawBoard25)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
