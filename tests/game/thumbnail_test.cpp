// Stage thumbnails: what the screen shows of them, against the full picture of 18 pixels a cell
// drawn one cell sprite at a time into a render texture and scaled to the icon by the renderer,
// at every width, several window sizes, places between pixels and tints; and their sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GameData.h"
#include "GameTestSupport.h"
#include "MapScene.h"
#include "StageThumbnail.h"
#include "engine/core/Director.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/testing/Harness.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRepo = TILVANE_SOURCE_DIR;

using gametest::builtResources;

StageData blankStage(int side) {
    StageData s{};
    s.width = side;
    s.height = side;
    return s;
}

// The picture drawn the long way: one sheet cell sprite per filled cell, tinted black, its
// top-left corner 18 pixels a step from the picture's top-left, into a render texture cleared
// white; the sprite of it shows the whole picture. This is how the stage list made its
// thumbnails before they were made at the size shown.
tv::Sprite* fullPicture(const StageData& s) {
    const int side = 18 * s.width;
    tv::RenderTexture* rt = tv::RenderTexture::create(side, side);
    if (!rt) return nullptr;
    rt->beginWithClear(1, 1, 1, 1);
    for (int r = 0; r < s.height; ++r)
        for (int c = 0; c < s.width; ++c) {
            if (s.grid[r][c] <= 0 || s.grid[r][c] == 5) continue;
            tv::Sprite* dot = tv::Sprite::createWithSpriteFrameName("dot_05.png");
            if (!dot) return nullptr;
            dot->setColor(tv::Color3B(0, 0, 0));
            dot->setAnchorPoint(tv::Vec2(0, 1));
            dot->setPosition(18.f * c, static_cast<float>(side - 18 * r));
            rt->drawNode(dot);
        }
    rt->end();
    return tv::Sprite::createWithTexture(rt->getSprite()->getTexture(), tv::Rect(0, 0, side, side));
}

// Where and how a picture is shown: its lower-left corner in design points, its scale on top of
// the icon's, its tint.
struct Placement {
    tv::Vec2 at;
    float zoom;
    tv::Color3B tint;
};

class ThumbnailTest : public gametest::GameEnv {
protected:
    void SetUp() override {
        GameEnv::SetUp();
        const std::string built = builtResources();
        ASSERT_FALSE(built.empty()) << "the resources target has not been built";
        gametest::writeFile(resources.file("fonts/lohit.ttf"),
                            gametest::readFile((kRepo / "Resources/fonts/lohit.ttf").string()));
        tv::FileUtils::getInstance()->setSearchPaths({resources.path(), built});
        data = fresh();
        useFrame(tv::Size(720, 1280));
    }
    void TearDown() override {
        harness.reset();
        GameEnv::TearDown();
    }

    // A headless window of `frame` pixels over the 720 x 1280 design, the stage list on it;
    // `smooth`: scaled pictures filtered, as a window's renderer draws them.
    void useFrame(const tv::Size& frame, bool smooth = false) {
        harness.reset();
        tv::Harness::Options options;
        options.render = true;
        options.frame = frame;
        options.smooth = smooth;
        harness = std::make_unique<tv::Harness>(options);
        ASSERT_TRUE(harness->canDraw());
        scene = tv::Scene::create();
        screen = MapScene::create();
        ASSERT_NE(screen, nullptr);
        scene->addChild(screen);
        harness->director()->runWithScene(scene);
        harness->step(1);
    }

    // The frame with these sprites over everything the screen shows, on a red layer, each
    // anchored at its lower-left corner; taken away again afterwards.
    tv::Image shown(const std::vector<tv::Sprite*>& sprites) {
        tv::LayerColor* probe = tv::LayerColor::create(tv::Color4B(255, 0, 0, 255));
        for (tv::Sprite* s : sprites) {
            s->setAnchorPoint(tv::Vec2(0, 0));
            probe->addChild(s);
        }
        scene->addChild(probe, 1000);
        harness->step(1);
        tv::Image frame;
        EXPECT_TRUE(harness->director()->getRenderer()->readFrame(frame));
        for (tv::Sprite* s : sprites) probe->removeChild(s, false);
        scene->removeChild(probe);
        return frame;
    }
    // The picture alone at scale 1 with its top-left at the frame's top-left: on a 720 x 1280
    // frame, one point a pixel, so it is the full picture of 18 pixels a cell.
    tv::Image unscaled(tv::Sprite* thumb) {
        thumb->retain();
        const float scale = thumb->getScaleX();
        thumb->setScale(1);
        thumb->setPosition(0, 1280 - thumb->getContentSize().height);
        tv::Image img = shown({thumb});
        thumb->setScale(scale);
        thumb->release();
        return img;
    }

    static bool isColour(const tv::Image& img, int x, int y, uint8_t v) {
        const uint8_t* p = img.at(x, y);
        return p[0] == v && p[1] == v && p[2] == v;
    }
    // Pixels of the square [0, side) x [0, side) of grey level v.
    static int count(const tv::Image& img, int side, uint8_t v) {
        int n = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) n += isColour(img, x, y, v) ? 1 : 0;
        return n;
    }
    // Pixels that differ between two frames of the same size (-1 when the sizes differ).
    static int differing(const tv::Image& a, const tv::Image& b) {
        if (a.width != b.width || a.height != b.height) return -1;
        int n = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) n += std::memcmp(a.at(x, y), b.at(x, y), 4) != 0 ? 1 : 0;
        return n;
    }

    std::unique_ptr<tv::Harness> harness;
    GameData* data = nullptr;
    tv::Scene* scene = nullptr;
    MapScene* screen = nullptr;
};

TEST_F(ThumbnailTest, OnlyEmptyAndGivenEmptyCellsGiveAPlainWhiteSquare) {
    StageData s = blankStage(5);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) s.grid[r][c] = (r + c) % 2 ? 5 : 0;
    tv::Sprite* thumb = screen->getStageSprite2(s);
    ASSERT_NE(thumb, nullptr);
    const tv::Image img = unscaled(thumb);
    EXPECT_EQ(count(img, 90, 255), 90 * 90);
    // The red screen starts right beside and below it: the picture is 90 x 90.
    for (auto [x, y] : {std::pair{90, 0}, std::pair{0, 90}}) {
        const uint8_t* p = img.at(x, y);
        EXPECT_TRUE(p[0] == 255 && p[1] == 0 && p[2] == 0) << "pixel (" << x << ", " << y << ")";
    }
}

TEST_F(ThumbnailTest, AFullFiveByFiveIsBlackAndSixtyNinePointsWide) {
    StageData s = blankStage(5);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) s.grid[r][c] = r == 2 ? 4 : 1;  // a given filled cell counts as filled
    tv::Sprite* thumb = screen->getStageSprite2(s);
    ASSERT_NE(thumb, nullptr);
    EXPECT_NEAR(thumb->getBoundingBox().size.width, 69.f, 1e-3);
    EXPECT_NEAR(thumb->getBoundingBox().size.height, 69.f, 1e-3);
    thumb->setPosition(0, 1280 - 69);
    const tv::Image img = shown({thumb});
    EXPECT_EQ(count(img, 69, 0), 69 * 69);
    EXPECT_FALSE(isColour(img, 69, 0, 0));
}

TEST_F(ThumbnailTest, RowZeroColumnZeroIsTheTopLeftCorner) {
    StageData s = blankStage(10);
    s.grid[0][0] = 1;
    tv::Sprite* thumb = screen->getStageSprite2(s);
    ASSERT_NE(thumb, nullptr);
    const tv::Image img = unscaled(thumb);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 180; ++x) {
            const bool cell = x < 18 && y < 18;
            ASSERT_TRUE(isColour(img, x, y, cell ? 0 : 255))
                << "pixel (" << x << ", " << y << ") from the top-left";
        }
}

// A thumbnail is a picture of 18 points a cell scaled to the icon, but what it holds is only
// the pixels it is shown at: 69 x 69 on a window of the design's size, about half that on the
// desktop's default window, never the full picture.
TEST_F(ThumbnailTest, ScaledToTheIconForEveryWidthAndHeldAtTheSizeShown) {
    struct Case {
        int width;
        float scale;
    };
    const Case cases[] = {
        {5, 69.f / 90}, {10, 69.f / 180}, {15, 69.f / 270}, {20, 69.f / 360}, {25, 69.f / 450}};
    for (const tv::Size& frame : {tv::Size(720, 1280), tv::Size(396, 704)}) {
        useFrame(frame);
        const int pixels = frame.width == 720 ? 69 : 38;  // 69 x 0.55 = 37.95 at a whole point
        for (const Case& c : cases) {
            SCOPED_TRACE("width " + std::to_string(c.width) + ", frame " + std::to_string(int(frame.width)));
            tv::Sprite* thumb = screen->getStageSprite2(blankStage(c.width));
            ASSERT_NE(thumb, nullptr);
            const float side = 18.f * c.width;
            EXPECT_EQ(thumb->getContentSize(), tv::Size(side, side));
            EXPECT_FLOAT_EQ(thumb->getScaleX(), c.scale);
            EXPECT_FLOAT_EQ(thumb->getScaleY(), c.scale);
            EXPECT_EQ(thumb->getParent(), nullptr);
            thumb->retain();
            thumb->setPosition(100, 600);
            shown({thumb});
            ASSERT_NE(thumb->getTexture(), nullptr);
            EXPECT_EQ(thumb->getTexture()->getPixelsWide(), pixels);
            EXPECT_EQ(thumb->getTexture()->getPixelsHigh(), pixels);
            thumb->release();
        }
    }
}

TEST_F(ThumbnailTest, TwoThumbnailsOnScreenKeepTheirOwnPictures) {
    StageData full = blankStage(5);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) full.grid[r][c] = 1;
    const StageData empty = blankStage(5);

    tv::Sprite* black = screen->getStageSprite2(full);
    tv::Sprite* white = screen->getStageSprite2(empty);
    ASSERT_NE(black, nullptr);
    ASSERT_NE(white, nullptr);
    black->retain();
    white->retain();
    black->setPosition(0, 1280 - 69);
    white->setPosition(100, 1280 - 69);
    const tv::Image both = shown({black, white});
    EXPECT_NE(black->getTexture(), white->getTexture());
    int blackPixels = 0, whitePixels = 0;
    for (int y = 0; y < 69; ++y)
        for (int x = 0; x < 69; ++x) {
            blackPixels += isColour(both, x, y, 0) ? 1 : 0;
            whitePixels += isColour(both, 100 + x, y, 255) ? 1 : 0;
        }
    EXPECT_EQ(blackPixels, 69 * 69);
    EXPECT_EQ(whitePixels, 69 * 69);
    black->release();
    white->release();
}

// What the player sees: a thumbnail on the screen gives the very bytes of the full picture
// drawn cell by cell and scaled to the icon by the renderer, for random pictures of every width,
// on windows of several sizes (the design's, the desktop's default, others), at whole and
// fractional places (a transition passes through those), zoomed (shrunk and enlarged), tinted as
// the current stage blinks, and again after each has moved to a place of another pixel width.
TEST_F(ThumbnailTest, SameScreenPixelsAsTheFullPictureScaledByTheRenderer) {
    unsigned seed = static_cast<unsigned>(std::random_device{}());
    if (const char* s = std::getenv("TILVANE_SEED"))
        seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    std::printf("thumbnail pictures: seed %u (TILVANE_SEED replays it)\n", seed);
    std::mt19937 rng(seed);
    const int values[] = {0, 1, 4, 5};
    const Placement places[] = {
        {{79.5f, 910}, 1, tv::Color3B(255, 255, 255)},                 // the first icon of a page
        {{79.5f + 70 * 7, 910 - 70 * 9}, 1, tv::Color3B(107, 28, 0)},  // the last, blinking
        {{300.37f, 611.71f}, 1, tv::Color3B(181, 141, 127)},           // mid-transition, mid-tint
        {{17.5f, 1100.2f}, 0.6f, tv::Color3B(255, 255, 255)},
        {{400.25f, 200.5f}, 2.3f, tv::Color3B(255, 255, 255)},
    };
    const tv::Vec2 moved(13.29f, -7.61f);
    struct Window {
        tv::Size frame;
        bool smooth;
    };
    const Window windows[] = {{tv::Size(720, 1280), false}, {tv::Size(396, 704), false},
                              {tv::Size(540, 960), false},  {tv::Size(1080, 1920), false},
                              {tv::Size(396, 704), true},   {tv::Size(1080, 1920), true}};
    for (const Window& window : windows)
        for (int width : {5, 10, 15, 20, 25}) {
            const tv::Size frame = window.frame;
            useFrame(frame, window.smooth);
            if (HasFatalFailure()) return;
            SCOPED_TRACE("seed " + std::to_string(seed) + ", frame " + std::to_string(int(frame.width)) +
                         (window.smooth ? " filtered" : "") + ", width " + std::to_string(width));
            std::vector<tv::Sprite*> ours, reference;
            for (size_t k = 0; k < std::size(places); ++k) {
                StageData s = blankStage(width);
                // Dense pictures with long runs as well as scattered ones.
                const int fillPercent = k % 3 == 0 ? 85 : (k % 3 == 1 ? 50 : 20);
                for (int r = 0; r < width; ++r)
                    for (int c = 0; c < width; ++c)
                        s.grid[r][c] = static_cast<int>(rng() % 100) < fillPercent
                                           ? values[1 + rng() % 2]
                                           : values[rng() % 2 ? 0 : 3];
                tv::Sprite* thumb = screen->getStageSprite2(s);
                tv::Sprite* full = fullPicture(s);
                ASSERT_NE(thumb, nullptr);
                ASSERT_NE(full, nullptr) << "the sheet has no dot_05.png";
                const float icon = 69.f / (18.f * width) * places[k].zoom;
                for (tv::Sprite* sp : {thumb, full}) {
                    sp->retain();
                    sp->setScale(icon);
                    sp->setPosition(places[k].at);
                    sp->setColor(places[k].tint);
                }
                ours.push_back(thumb);
                reference.push_back(full);
            }
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round ? "moved" : "first drawn");
                const tv::Image a = shown(ours);
                const tv::Image b = shown(reference);
                EXPECT_EQ(differing(a, b), 0);
                for (tv::Sprite* sp : ours) sp->setPosition(sp->getPosition() + moved);
                for (tv::Sprite* sp : reference) sp->setPosition(sp->getPosition() + moved);
            }
            for (tv::Sprite* sp : ours) sp->release();
            for (tv::Sprite* sp : reference) sp->release();
        }
}

// Unscaled, the picture is the full one pixel for pixel.
TEST_F(ThumbnailTest, SamePixelsAsOneCellSpritePerCellAtFullSize) {
    unsigned seed = static_cast<unsigned>(std::random_device{}());
    if (const char* s = std::getenv("TILVANE_SEED"))
        seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    std::printf("thumbnail pictures: seed %u (TILVANE_SEED replays it)\n", seed);
    std::mt19937 rng(seed);
    for (int width : {5, 15, 25}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", width " + std::to_string(width));
        StageData s = blankStage(width);
        for (int r = 0; r < width; ++r)
            for (int c = 0; c < width; ++c) s.grid[r][c] = static_cast<int>(rng() % 4);
        tv::Sprite* ours = screen->getStageSprite2(s);
        tv::Sprite* reference = fullPicture(s);
        ASSERT_NE(ours, nullptr);
        ASSERT_NE(reference, nullptr);
        reference->retain();
        const tv::Image a = unscaled(ours);
        const tv::Image b = unscaled(reference);
        reference->release();
        EXPECT_EQ(differing(a, b), 0);
    }
}

TEST_F(ThumbnailTest, AStageOfNoColumnsOrTooManyHasNoThumbnail) {
    for (int width : {0, -3, 26}) {
        SCOPED_TRACE("width " + std::to_string(width));
        EXPECT_EQ(screen->getStageSprite2(blankStage(width)), nullptr);
    }
}

}  // namespace
