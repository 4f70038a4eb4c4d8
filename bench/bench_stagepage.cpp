// Drawing a stage page headless: 80 cleared 20 x 20 stages of the shipped catalogue, the page
// rebuilt with its 80 thumbnails and one frame of the screen drawn, as a page turn costs; a turn
// between two pages of 80 cleared stages; and the first visit of the stage list, frame included,
// against the floor of decoding the tab's picture alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GameData.h"
#include "MapScene.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Image.h"
#include "engine/render/PictureRuns.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/services/SettingsStore.h"
#include "engine/testing/Harness.h"
#include "puzzle/StageFile.h"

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
    std::string dataDir, twoPages;
    std::unique_ptr<tv::Harness> harness;
    MapScene* screen = nullptr;

    // `pages` 2: the 20 x 20 file is the shipped 80 stages twice, so a turn shows new pictures.
    bool open(benchmark::State& state, int pages = 1) {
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
        if (pages == 2 && data->stageCount[kType] >= 80) {
            char root[] = "/tmp/tilvane-bench-pages-XXXXXX";
            if (!mkdtemp(root)) return false;
            twoPages = root;
            std::vector<puzzle::StageData> stages(160);
            for (int i = 0; i < 160; ++i) {
                stages[static_cast<size_t>(i)] = data->stages[kType][i % 80];
                stages[static_cast<size_t>(i)].id = i;
            }
            fs::create_directories(twoPages + "/data");
            std::ofstream(twoPages + "/" + puzzle::stageFileName(kType))
                << puzzle::writeStageFile(stages.data(), nullptr, 160);
            std::vector<std::string> roots = resourceRoots();
            roots.insert(roots.begin(), twoPages);
            files->setSearchPaths(roots);
            GameData::resetForTests();
            data = GameData::sharedData();
        }
        for (int i = 0; i < 80 * pages && i < data->stageCount[kType]; ++i) data->cleared[kType][i] = 1;
        if (data->stageCount[kType] < 80 * pages) {
            state.SkipWithError("the shipped 20 x 20 stage file has fewer than 80 stages");
            return false;
        }
        data->lastTab = kType;
        data->lastPage = 0;
        data->curStage[kType] = 80 * pages;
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
        if (!twoPages.empty()) fs::remove_all(twoPages, ec);
    }
};

// Making the page: its 80 icons made anew. A thumbnail's picture is made when it is first drawn,
// so this is the cheap half; the frame after it runs outside the clock.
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

// A page turn as the player makes it: the next page's 80 thumbnails (other stages than the page
// on screen) and the frame that shows them, back and forth between the two pages.
void BM_StagePageTurn(benchmark::State& state) {
    Page page;
    if (!page.open(state, 2)) return;
    int shown = 0;
    for (auto _ : state) {
        shown = 1 - shown;
        page.screen->page = shown;
        page.screen->drawStageList(kType, shown);
        page.harness->step(1);
    }
}
BENCHMARK(BM_StagePageTurn)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Its floor: writing the 80 pictures' pixels once, white, at the size the screen shows them
// (69 x 69 on this 720 x 1280 frame), into 80 buffers kept from turn to turn.
void BM_ThumbnailPixelsOnce(benchmark::State& state) {
    const size_t side = 69;
    std::vector<std::vector<uint32_t>> pictures(80, std::vector<uint32_t>(side * side));
    for (auto _ : state)
        for (auto& p : pictures) {
            std::fill(p.begin(), p.end(), 0xffffffffu);
            benchmark::DoNotOptimize(p.data());
        }
}
BENCHMARK(BM_ThumbnailPixelsOnce)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The first visit of the stage list: the screen made, its tab's picture decoded (the textures
// nothing holds are dropped first, as on entering from the board), and the first frame drawn.
void BM_StageListFirstVisit(benchmark::State& state) {
    Page page;
    if (!page.open(state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        page.harness->director()->replaceScene(tv::Scene::create());
        page.harness->step(1);
        tv::TextureCache::getInstance()->removeUnusedTextures();
        state.ResumeTiming();
        page.harness->director()->replaceScene(MapScene::createScene());
        page.harness->step(1);
    }
}
BENCHMARK(BM_StageListFirstVisit)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Its floor: decoding the tab's full-screen picture and nothing else, as a texture does (from the
// runs file the build writes beside it).
void BM_DecodeTabPicture(benchmark::State& state) {
    const std::string path = tv::FileUtils::getInstance()->fullPathForFilename("Image/map_menu_3.png");
    tv::Image image;
    for (auto _ : state) {
        if (!tv::decodePictureFile(path, image)) {
            state.SkipWithError("no tab picture (build the resources target first)");
            return;
        }
        benchmark::DoNotOptimize(image.rgba.data());
    }
}
BENCHMARK(BM_DecodeTabPicture)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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

// Frame times by benchmark name, for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                ms[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double turn = reporter.ms["BM_StagePageTurn"], visit = reporter.ms["BM_StageListFirstVisit"],
                 decode = reporter.ms["BM_DecodeTabPicture"], frame = reporter.ms["BM_StagePageFrame"],
                 pixels = reporter.ms["BM_ThumbnailPixelsOnce"];
    if (turn > 0 && frame > 0 && pixels > 0)
        std::printf(
            "page turn: %.2f ms (target <= 3); the page's frame alone %.2f ms; writing the 80 pictures' "
            "pixels once %.2f ms; ratio to the two %.2f\n",
            turn, frame, pixels, turn / (frame + pixels));
    if (visit > 0 && decode > 0)
        std::printf(
            "first visit of the stage list: %.2f ms (target <= 5); decoding its tab picture alone %.2f ms; "
            "ratio %.2f\n",
            visit, decode, visit / decode);
    benchmark::Shutdown();
    return 0;
}
