// Drawing a stage page headless: 80 cleared 20 x 20 stages of the shipped catalogue, the page
// rebuilt with its 80 thumbnails and one frame of the screen drawn, as a page turn costs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "GameData.h"
#include "MapScene.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/scene/Scene.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/services/SettingsStore.h"
#include "engine/testing/Harness.h"

namespace fs = std::filesystem;

namespace {

constexpr int kType = 3;  // 20 x 20

// The source resources (font, stage files) and the pictures built next to this program.
std::vector<std::string> resourceRoots() {
    std::vector<std::string> roots = {(fs::path(TILVANE_SOURCE_DIR) / "Resources").string()};
    std::error_code ec;
    for (fs::path p = fs::read_symlink("/proc/self/exe", ec).parent_path(); !p.empty() && p != p.root_path();
         p = p.parent_path())
        if (fs::exists(p / "Resources/Image/nemo_sheet2.plist")) {
            roots.push_back((p / "Resources").string());
            break;
        }
    return roots;
}

struct Page {
    std::string dataDir;
    std::unique_ptr<tv::Harness> harness;
    MapScene* screen = nullptr;

    bool open(benchmark::State& state) {
        tv::Log::setSink([](const std::string&) {});
        char tmpl[] = "/tmp/tilvane-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return false;
        dataDir = tmpl;
        tv::FileUtils* files = tv::FileUtils::getInstance();
        files->setSearchPaths(resourceRoots());
        files->setWritablePath(dataDir);
        tv::AudioEngine::getInstance()->setSilent(true);

        tv::Harness::Options options;
        options.render = true;
        harness = std::make_unique<tv::Harness>(options);
        if (!harness->canDraw()) {
            state.SkipWithError("no headless renderer");
            return false;
        }
        GameData::resetForTests();
        GameData* data = GameData::sharedData();
        if (data->stageCount[kType] < 80) {
            state.SkipWithError("the shipped 20 x 20 stage file has fewer than 80 stages");
            return false;
        }
        for (int i = 0; i < 80; ++i) data->cleared[kType][i] = 1;
        data->lastTab = kType;
        data->lastPage = 0;
        data->curStage[kType] = 80;
        harness->director()->runWithScene(MapScene::createScene());
        harness->step(1);
        for (tv::Node* n : harness->director()->getRunningScene()->getChildren())
            if ((screen = dynamic_cast<MapScene*>(n))) break;
        if (!screen || screen->icons.size() != 80) {
            state.SkipWithError("the page did not come up with 80 icons");
            return false;
        }
        return true;
    }

    ~Page() {
        harness.reset();
        tv::SettingsStore::destroyInstance();
        tv::Log::setSink({});
        std::error_code ec;
        if (!dataDir.empty()) fs::remove_all(dataDir, ec);
    }
};

// Drawing the page: its 80 icons made anew, each a thumbnail rendered into its texture. The
// frame after it (which also frees the page it replaced) runs outside the clock.
void BM_StagePageDraw(benchmark::State& state) {
    Page page;
    if (!page.open(state)) return;
    for (auto _ : state) {
        page.screen->drawStageList(kType, 0);
        state.PauseTiming();
        page.harness->step(1);
        state.ResumeTiming();
    }
    state.counters["thumbnails"] = static_cast<double>(page.screen->icons.size());
}
BENCHMARK(BM_StagePageDraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same with the frame that shows it: a page turn from touch to screen.
void BM_StagePageDrawAndFrame(benchmark::State& state) {
    Page page;
    if (!page.open(state)) return;
    for (auto _ : state) {
        page.screen->drawStageList(kType, 0);
        page.harness->step(1);
    }
}
BENCHMARK(BM_StagePageDrawAndFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A frame of the page alone: the tab picture, the frame, 80 thumbnails scaled to icons, labels.
void BM_StagePageFrame(benchmark::State& state) {
    Page page;
    if (!page.open(state)) return;
    for (auto _ : state) page.harness->step(1);
}
BENCHMARK(BM_StagePageFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Entering the screen: the whole layer built, its page first of all, with textures of its own.
void BM_StageListEntering(benchmark::State& state) {
    Page page;
    if (!page.open(state)) return;
    for (auto _ : state) {
        tv::Scene* scene = MapScene::createScene();
        state.PauseTiming();
        page.harness->director()->replaceScene(scene);
        page.harness->step(2);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StageListEntering)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
