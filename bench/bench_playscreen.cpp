// Play-screen frame cost on a 25 x 25 board, headless: one frame of the real screen (timer, rings,
// labels, the board half filled), drawn by the software renderer and without drawing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "BoardLayer.h"
#include "GameData.h"
#include "GameScene.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/services/HttpClient.h"
#include "engine/services/SettingsStore.h"
#include "engine/testing/Harness.h"

namespace {

namespace fs = std::filesystem;
using tv::Vec2;

const fs::path kRepo = fs::weakly_canonical(fs::path(__FILE__)).parent_path().parent_path();

// The build tree's generated pictures: the benchmark runs from <build>/bench.
fs::path generatedResources() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "Resources";
}

// The real play screen on the first shipped 25 x 25 stage, half of its picture filled in.
struct World {
    explicit World(bool render) {
        tv::Log::setQuiet(true);
        dir = fs::temp_directory_path() / ("tilvane-bench-play-" + std::to_string(getpid()));
        fs::create_directories(dir);
        setenv("TILVANE_RANKING_URL", "http://127.0.0.1:9/", 1);
        tv::Harness::Options options;
        options.render = render;
        harness = std::make_unique<tv::Harness>(options);
        tv::FileUtils::getInstance()->setWritablePath(dir.string());
        tv::FileUtils::getInstance()->setSearchPaths(
            {(kRepo / "Resources").string(), generatedResources().string()});
        tv::AudioEngine::getInstance()->setSilent(true);
        GameData::resetForTests();
        data = GameData::sharedData();
        data->playCount = 3;
        data->curMap = 4;
        data->curStage[4] = 0;
        tv::Scene* scene = GameScene::createScene();
        harness->director()->runWithScene(scene);
        harness->step(1);
        screen = dynamic_cast<GameScene*>(scene->getChildren().front());
        board = screen ? screen->board : nullptr;
        if (!board) return;
        bool odd = false;
        for (int r = 0; r < board->stage.height; ++r)
            for (int c = 0; c < board->stage.width; ++c)
                if (board->stage.grid[r][c] == 1 && (odd = !odd))
                    board->openBlock(1, Vec2(static_cast<float>(c), static_cast<float>(r)), false);
        board->checkPanel();
        board->drawCurStage();
        // Past the opening pulses and the world count: a screen in the middle of a game.
        harness->advance(2.0);
    }
    ~World() {
        harness.reset();
        tv::HttpClient::destroyInstance();
        tv::SpriteFrameCache::destroyInstance();
        tv::TextureCache::destroyInstance();
        tv::SettingsStore::destroyInstance();
        std::error_code ec;
        fs::remove_all(dir, ec);
        tv::Log::setQuiet(false);
    }

    fs::path dir;
    std::unique_ptr<tv::Harness> harness;
    GameData* data = nullptr;
    GameScene* screen = nullptr;
    BoardLayer* board = nullptr;
};

void runFrames(benchmark::State& state, bool render) {
    World w(render);
    if (!w.board || w.board->stage.width != 25) {
        state.SkipWithError("no 25 x 25 board (build the resources target first)");
        return;
    }
    if (render && !w.harness->canDraw()) {
        state.SkipWithError("no headless renderer");
        return;
    }
    for (auto _ : state) w.harness->step(1);
    state.counters["filled"] = w.board->filledCount;
}

// A whole frame: actions, the timer, the frame's drawing into the off-screen surface.
void BM_PlayScreenFrame25(benchmark::State& state) {
    runFrames(state, true);
}
BENCHMARK(BM_PlayScreenFrame25)->Unit(benchmark::kMillisecond);

// The same frame with nothing drawn: what the game's own logic costs per frame.
void BM_PlayScreenFrame25NoDraw(benchmark::State& state) {
    runFrames(state, false);
}
BENCHMARK(BM_PlayScreenFrame25NoDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
