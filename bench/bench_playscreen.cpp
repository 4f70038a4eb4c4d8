// Play-screen frame cost on 25 x 25 and 20 x 20 boards, headless at 720 x 1280: one frame of the
// real screen (timer, rings, labels, every other cell of the board filled: 313 of 625 cells),
// drawn by the software renderer, against the floor of the same frame with the board hidden.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

const fs::path kRepo = TILVANE_SOURCE_DIR;

// The real play screen on the first shipped stage of the type, every other cell filled in.
struct World {
    World(bool render, int type) {
        tv::Log::setQuiet(true);
        dir = fs::temp_directory_path() / ("tilvane-bench-play-" + std::to_string(getpid()));
        fs::create_directories(dir);
        setenv("TILVANE_RANKING_URL", "http://127.0.0.1:9/", 1);
        tv::Harness::Options options;
        options.render = render;
        harness = std::make_unique<tv::Harness>(options);
        tv::FileUtils::getInstance()->setWritablePath(dir.string());
        tv::FileUtils::getInstance()->setSearchPaths(
            {(kRepo / "Resources").string(), std::string(TILVANE_BUILD_RESOURCES)});
        tv::AudioEngine::getInstance()->setSilent(true);
        GameData::resetForTests();
        data = GameData::sharedData();
        data->playCount = 3;
        data->curMap = type;
        data->curStage[type] = 0;
        tv::Scene* scene = GameScene::createScene();
        harness->director()->runWithScene(scene);
        harness->step(1);
        screen = dynamic_cast<GameScene*>(scene->getChildren().front());
        board = screen ? screen->board : nullptr;
        if (!board) return;
        for (int r = 0; r < board->stage.height; ++r)
            for (int c = 0; c < board->stage.width; ++c)
                if ((r + c) % 2 == 0)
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

// Frames of the screen; with `boardShown` false the board is hidden (the floor: everything else).
void runFrames(benchmark::State& state, int type, bool render, bool boardShown = true) {
    World w(render, type);
    const int side = (type + 1) * 5;
    if (!w.board || w.board->stage.width != side) {
        state.SkipWithError("no board of the type (build the resources target first)");
        return;
    }
    if (render && !w.harness->canDraw()) {
        state.SkipWithError("no headless renderer");
        return;
    }
    w.board->setVisible(boardShown);
    for (auto _ : state) w.harness->step(1);
    state.counters["filled"] = w.board->filledCount;
}

// Frame times by benchmark name, for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
};

// A whole frame: actions, the timer, the frame's drawing into the off-screen surface.
void BM_PlayScreenFrame25(benchmark::State& state) {
    runFrames(state, 4, true);
}
BENCHMARK(BM_PlayScreenFrame25)->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_PlayScreenFrame20(benchmark::State& state) {
    runFrames(state, 3, true);
}
BENCHMARK(BM_PlayScreenFrame20)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The floor: the same frame with the board hidden (the screen's pictures, labels and rings).
void BM_PlayScreenFrameWithoutBoard(benchmark::State& state) {
    runFrames(state, 4, true, false);
}
BENCHMARK(BM_PlayScreenFrameWithoutBoard)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The frame in which the board in play is stored (a move made, then the store's one flush: the
// whole settings file written, synced and renamed into place, the folder synced), as it happens
// half a second after each move. The data directory is the system's temporary one.
void BM_PlayScreenFrame25WithSave(benchmark::State& state) {
    World w(true, 4);
    if (!w.board || !w.harness->canDraw()) {
        state.SkipWithError("no board or no headless renderer");
        return;
    }
    tv::SettingsStore* store = tv::SettingsStore::getInstance();
    const unsigned long before = store->getWriteCount();
    int flip = 0;
    for (auto _ : state) {
        w.data->savedBoard[0][1] = (++flip & 1) ? 2 : 0;  // a move, as the board mirrors it
        w.data->keepBoardInPlay();
        w.harness->step(1);
    }
    state.counters["writes"] = static_cast<double>(store->getWriteCount() - before);
}
BENCHMARK(BM_PlayScreenFrame25WithSave)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same frame with nothing drawn: what the game's own logic costs per frame.
void BM_PlayScreenFrame25NoDraw(benchmark::State& state) {
    runFrames(state, 4, false);
}
BENCHMARK(BM_PlayScreenFrame25NoDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double floor = reporter.ms["BM_PlayScreenFrameWithoutBoard/min_time:1.000"];
    for (const char* side : {"25", "20"}) {
        const double ms = reporter.ms[std::string("BM_PlayScreenFrame") + side + "/min_time:1.000"];
        if (ms > 0 && floor > 0)
            std::printf(
                "play frame %s x %s, half filled: %.2f ms (target <= 2); without the board %.2f ms; "
                "ratio %.2f\n",
                side, side, ms, floor, ms / floor);
    }
    const double saved = reporter.ms["BM_PlayScreenFrame25WithSave/min_time:1.000"];
    const double plain = reporter.ms["BM_PlayScreenFrame25/min_time:1.000"];
    if (saved > 0 && plain > 0)
        std::printf("play frame 25 x 25 with the board stored: %.2f ms against %.2f ms without; ratio %.2f\n",
                    saved, plain, saved / plain);
    benchmark::Shutdown();
    return 0;
}
