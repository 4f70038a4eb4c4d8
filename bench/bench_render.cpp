// Headless frame cost: 2,000 sprites and 300 labels from one sheet through the engine, against
// a plain SDL loop copying the same textures to the same places. Prints both and their ratio.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/Director.h"
#include "engine/core/View.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

namespace {

// Both benchmarks share one World, built on first use: it writes a small sprite sheet to the temp
// directory, fills an engine scene from it and draws the scene once. It then walks the scene's
// children and records each one's source rectangle, destination and tint as a Placement. The
// engine benchmark redraws that scene, while the plain one replays the placements through textures
// it makes itself, so the two times cover the same picture. RatioReporter catches both times on
// their way to the console and main divides them.
constexpr int kSprites = 2000;
constexpr int kLabels = 300;
constexpr int kWidth = 720, kHeight = 1280;
// Both sides open this same font, so the label glyphs they draw are comparable.
const char* kFont = TILVANE_BENCH_FONT;

// A square frame: its top-left corner in the sheet and its side, in pixels. Neighbours in kFrames
// lie 2 pixels apart (0 + 90, then 92) and the last ends at 236 + 18 = 254, inside the 256-pixel
// sheet.
struct FrameSpec {
    const char* name;
    int x, y, size;
};
// Tile, mark and dot sizes like the game's sheet.
const FrameSpec kFrames[] = {
    {"tile.png", 0, 0, 90}, {"mark.png", 92, 0, 80}, {"icon.png", 174, 0, 60}, {"dot.png", 236, 0, 18}};

// One drawn thing, as the plain loop needs it: which texture, which texels, where, what tint.
struct Placement {
    int texture;  // 0: the sheet, else 1 + label index
    // For labels the widths and heights stay 0 until the plain loop has made the text texture and
    // can ask for its size.
    SDL_Rect src, dst;
    SDL_Color tint;
};

// Paints the frames into one image, saves it, and writes a matching plist beside it. Returns the
// plist's path; the PNG's name is fixed, and World builds the same path again for the plain loop.
std::string writeSheet(const std::string& dir) {
    tv::Image sheet;
    sheet.resize(256, 96);
    for (const FrameSpec& f : kFrames)
        for (int y = 0; y < f.size; ++y)
            for (int x = 0; x < f.size; ++x) {
                uint8_t* p = sheet.at(f.x + x, f.y + y);
                // A 3-pixel border in another colour makes a shifted or cropped frame visible in
                // the saved pictures.
                bool edge = x < 3 || y < 3 || x >= f.size - 3 || y >= f.size - 3;
                p[0] = edge ? 40 : 200;
                // Green tells the frames apart: 180, 160, 120 and 36 for sides 90, 80, 60 and 18,
                // all within a byte.
                p[1] = static_cast<uint8_t>(f.size * 2);
                p[2] = edge ? 90 : 255;
                p[3] = (x + y) % 7 == 0 ? 128 : 255;  // some translucency, as real art has
            }
    tv::savePng(sheet, dir + "/bench_sheet.png");
    std::string plist = "<plist version=\"1.0\"><dict><key>frames</key><dict>";
    for (const FrameSpec& f : kFrames) {
        char buf[512];
        // Offset 0, no rotation and a source size equal to the frame mean nothing is trimmed, so
        // the frame's rectangle alone is enough for the plain loop to copy it.
        std::snprintf(
            buf, sizeof buf,
            "<key>%s</key><dict><key>frame</key><string>{{%d,%d},{%d,%d}}</string><key>offset</key>"
            "<string>{0,0}</string><key>rotated</key><false/><key>sourceSize</key><string>{%d,%d}</string>"
            "</dict>",
            f.name, f.x, f.y, f.size, f.size, f.size, f.size);
        plist += buf;
    }
    plist +=
        "</dict><key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key>"
        "<string>bench_sheet.png</string></dict></dict></plist>";
    std::string path = dir + "/bench_sheet.plist";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(plist.c_str(), f);
    std::fclose(f);
    return path;
}

// Members besides the backend are what the plain loop reads. labelTexts and labelPixelSizes run in
// parallel, one entry per label in the order the labels were met.
struct World {
    std::unique_ptr<tv::SdlBackend> backend;
    std::vector<Placement> placements;
    std::vector<std::string> labelTexts;
    std::vector<int> labelPixelSizes;
    std::string sheetPng;

    World() {
        std::string dir = std::filesystem::temp_directory_path().string();
        std::string plist = writeSheet(dir);
        sheetPng = dir + "/bench_sheet.png";
        tv::View* view = tv::View::create("bench");
        // Frame and design resolution are equal, so one scene unit is one pixel and the engine's
        // boxes can serve as SDL rectangles without scaling.
        view->setFrameSize(kWidth, kHeight);
        view->setDesignResolutionSize(kWidth, kHeight, tv::ResolutionPolicy::EXACT_FIT);
        tv::Director::getInstance()->setView(view);
        backend = tv::SdlBackend::create(view, true);
        tv::Director::getInstance()->setRenderer(backend->getRenderer());
        // The frames must be registered before the loop below creates sprites by frame name.
        tv::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(plist);
        tv::Scene* scene = tv::Scene::create();
        tv::Director::getInstance()->runWithScene(scene);

        // The fixed seed gives the same layout on each run, so times from separate runs can be
        // compared.
        std::mt19937 rng(42);
        auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        for (int i = 0; i < kSprites; ++i) {
            const FrameSpec& f = kFrames[i % 4];
            tv::Sprite* s = tv::Sprite::createWithSpriteFrameName(f.name);
            // Whole-pixel positions, as the game's layout mostly has.
            s->setPosition(std::round(uni(50, kWidth - 50)), std::round(uni(50, kHeight - 50)));
            // Tints and opacities follow different strides, so they overlap in places: sprite 0 is
            // both blue and translucent, sprite 5 only blue, sprite 7 only translucent.
            if (i % 5 == 0) s->setColor(tv::Color3B(0, 0, 255));
            if (i % 7 == 0) s->setOpacity(80);
            // Three z-orders mix the sprites up; labels go in at 5, above them all.
            scene->addChild(s, i % 3);
        }
        for (int i = 0; i < kLabels; ++i) {
            char text[16];
            // The texts run from 1 to 25 and the sizes below through 30, 38, 46 and 54. The cycles
            // of 25 and 4 share no factor, so there are 100 distinct pairs, each used by three
            // labels.
            std::snprintf(text, sizeof text, "%d", i % 25 + 1);
            float size = 30 + static_cast<float>(i % 4) * 8;
            tv::Label* l = tv::Label::createWithTTF(text, kFont, size);
            l->setPosition(std::round(uni(40, kWidth - 40)), std::round(uni(40, kHeight - 40)));
            if (i % 25 >= 9) l->setColor(tv::Color3B(0, 255, 0));
            scene->addChild(l, 5);
        }
        tv::Director::getInstance()->drawScene();  // rasterises the labels once

        // Read back what the engine decided, in draw order, for the plain loop.
        for (tv::Node* n : scene->getChildren()) {
            // The box is in the scene's coordinates with y upwards, while SDL counts y downwards
            // from the top. A box whose top is at 1000 therefore starts at row 1280 - 1000 = 280.
            tv::Rect box = n->getBoundingBox();
            SDL_Color tint{n->getColor().r, n->getColor().g, n->getColor().b, n->getOpacity()};
            if (auto* s = dynamic_cast<tv::Sprite*>(n)) {
                tv::Rect r = s->getSpriteFrame()->getRect();
                placements.push_back(
                    {0,
                     {int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height)},
                     {int(std::floor(box.getMinX() + 0.5f)), int(std::floor(kHeight - box.getMaxY() + 0.5f)),
                      int(box.size.width), int(box.size.height)},
                     tint});
            } else if (auto* l = dynamic_cast<tv::Label*>(n)) {
                // The text is pushed before the placement is made, so the size of labelTexts is
                // already 1 + the label's index, as Placement::texture expects: the first label
                // gets 1.
                labelTexts.push_back(l->getString());
                // The size the engine really rasterised at, so the plain loop opens its font at
                // the same one; this needs the frame drawn above.
                labelPixelSizes.push_back(l->getRenderedPixelSize());
                placements.push_back(
                    {static_cast<int>(labelTexts.size()),
                     {0, 0, 0, 0},
                     {int(std::round(box.getMinX())), int(std::round(kHeight - box.getMaxY())), 0, 0},
                     tint});
            }
        }
    }
    // The director and the caches go before the backend, whose renderer the director was given.
    ~World() {
        tv::Director::destroyInstance();
        tv::SpriteFrameCache::destroyInstance();
        tv::TextureCache::destroyInstance();
        backend.reset();
    }
};

// Built by whichever benchmark asks first, before its timed loop starts, and destroyed after main
// returns.
World& world() {
    static World w;
    return w;
}

void BM_EngineFrame(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) tv::Director::getInstance()->drawScene();
    // Read once after the loop, outside the timing.
    state.counters["primitives"] = static_cast<double>(w.backend->getRenderer()->getDrawnPrimitiveCount());
}

// The library may call this several times while it looks for an iteration count, so everything
// made here is also freed here. Only the work inside the state loop is timed.
void BM_PlainSdlFrame(benchmark::State& state) {
    World& w = world();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    std::vector<SDL_Texture*> textures;
    // The sheet's pixels as any SDL program would have them: decoding is not what is timed.
    tv::Image sheetPixels;
    tv::decodeImageFile(w.sheetPng, sheetPixels);
    // This surface borrows the image's pixels rather than copying them, so sheetPixels must
    // outlive it. Freeing the surface leaves the pixels alone, and the texture has its own copy.
    SDL_Surface* sheet =
        SDL_CreateRGBSurfaceWithFormatFrom(sheetPixels.rgba.data(), sheetPixels.width, sheetPixels.height, 32,
                                           sheetPixels.width * 4, SDL_PIXELFORMAT_RGBA32);
    // The sheet has to be pushed first: placements use index 0 for it and 1 onwards for labels.
    textures.push_back(SDL_CreateTextureFromSurface(r, sheet));
    SDL_FreeSurface(sheet);
    TTF_Init();
    std::vector<TTF_Font*> fonts;
    for (size_t i = 0; i < w.labelTexts.size(); ++i) {
        TTF_Font* font = TTF_OpenFont(kFont, w.labelPixelSizes[i]);
        // Rendered in white, so that the colour modulation in the loop yields exactly the label's
        // tint.
        SDL_Surface* s = TTF_RenderUTF8_Blended(font, w.labelTexts[i].c_str(), SDL_Color{255, 255, 255, 255});
        textures.push_back(SDL_CreateTextureFromSurface(r, s));
        SDL_FreeSurface(s);
        TTF_CloseFont(font);
    }
    // A copy, because the sizes filled in below must not alter the shared World.
    std::vector<Placement> ps = w.placements;
    for (Placement& p : ps)
        if (p.texture > 0) {
            SDL_QueryTexture(textures[static_cast<size_t>(p.texture)], nullptr, nullptr, &p.src.w, &p.src.h);
            p.dst.w = p.src.w;
            p.dst.h = p.src.h;
        }
    for (SDL_Texture* t : textures) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    for (auto _ : state) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (const Placement& p : ps) {
            SDL_Texture* t = textures[static_cast<size_t>(p.texture)];
            // Set for each copy because all sprites share the sheet's texture and modulation stays
            // on a texture until changed; without it a white sprite after a blue one would come
            // out blue.
            SDL_SetTextureColorMod(t, p.tint.r, p.tint.g, p.tint.b);
            SDL_SetTextureAlphaMod(t, p.tint.a);
            SDL_RenderCopy(r, t, &p.src, &p.dst);
        }
        // SDL may queue draw commands, so the flush makes the iteration pay for its own drawing.
        SDL_RenderFlush(r);
    }
    // TILVANE_BENCH_SHOTS=DIR keeps both pictures, to see that they show the same thing.
    if (const char* dir = std::getenv("TILVANE_BENCH_SHOTS"); dir && *dir) {
        tv::Image mine;
        // The engine's picture is there even if its benchmark was filtered out, since World draws
        // a frame when built.
        w.backend->captureFrame(mine);
        tv::savePng(mine, std::string(dir) + "/bench_engine.png");
        tv::Image plain;
        plain.resize(surface->w, surface->h);
        // The surface holds ARGB8888 pixels, while the image to be saved takes its bytes in R, G,
        // B, A order, 4 per pixel.
        SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                          SDL_PIXELFORMAT_RGBA32, plain.rgba.data(), surface->w * 4);
        tv::savePng(plain, std::string(dir) + "/bench_plain.png");
    }
    // Textures belong to the renderer and the renderer draws into the surface, so they are
    // released in that order.
    for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
    TTF_Quit();
}

BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainSdlFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the time per frame of each run so main can print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Looks only at measured runs, not at aggregates such as means, and then passes all of them on
    // for the usual table. With repetitions the last one's time stays.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) {
                // Time per iteration in the benchmark's own unit, milliseconds as registered
                // above.
                double ms = r.GetAdjustedRealTime();
                // Searched for as a part of the name, because the library appends settings such as
                // the minimum time to it.
                if (r.benchmark_name().find("Engine") != std::string::npos) engine = ms;
                if (r.benchmark_name().find("PlainSdl") != std::string::npos) plain = ms;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    double engine = 0, plain = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a filter leaves its time at 0; then no ratio is printed and nothing
    // is divided by zero.
    if (reporter.engine > 0 && reporter.plain > 0)
        std::printf("engine %.3f ms, plain SDL %.3f ms, ratio %.2f (target <= 1.5)\n", reporter.engine,
                    reporter.plain, reporter.engine / reporter.plain);
    benchmark::Shutdown();
    return 0;
}
