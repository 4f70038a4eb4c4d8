// Stage thumbnails: pixel probes on the render texture behind the sprite, its size for every width,
// and the merged drawing against the one-sprite-per-cell recipe on random pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "GameData.h"
#include "GameTestSupport.h"
#include "MapScene.h"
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

class ThumbnailTest : public gametest::GameEnv {
protected:
    void SetUp() override {
        GameEnv::SetUp();
        const std::string built = builtResources();
        ASSERT_FALSE(built.empty()) << "the resources target has not been built";
        gametest::writeFile(resources.file("fonts/lohit.ttf"),
                            gametest::readFile((kRepo / "Resources/fonts/lohit.ttf").string()));
        tv::FileUtils::getInstance()->setSearchPaths({resources.path(), built});
        tv::Harness::Options options;
        options.render = true;
        harness = std::make_unique<tv::Harness>(options);
        ASSERT_TRUE(harness->canDraw());
        data = fresh();
        scene = tv::Scene::create();
        screen = MapScene::create();
        ASSERT_NE(screen, nullptr);
        scene->addChild(screen);
        harness->director()->runWithScene(scene);
    }
    void TearDown() override {
        harness.reset();
        GameEnv::TearDown();
    }

    // The picture behind a thumbnail, read back pixel for pixel: its texture is shown unscaled
    // at the top-left of a 720 x 1280 frame, one point a pixel, on a red screen.
    tv::Image picture(tv::Sprite* thumb) {
        tv::Sprite* shown = tv::Sprite::createWithTexture(thumb->getTexture(), thumb->getTextureRect());
        shown->setAnchorPoint(tv::Vec2(0, 1));
        shown->setPosition(0, 1280);
        // Over everything the screen shows, taken away again afterwards.
        tv::LayerColor* probe = tv::LayerColor::create(tv::Color4B(255, 0, 0, 255));
        probe->addChild(shown);
        scene->addChild(probe, 1000);
        harness->step(1);
        tv::Image frame;
        EXPECT_TRUE(harness->director()->getRenderer()->readFrame(frame));
        scene->removeChild(probe);
        return frame;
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
    ASSERT_TRUE(thumb->getTexture()->isRenderTarget());
    const tv::Image img = picture(thumb);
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
    const tv::Image img = picture(thumb);
    EXPECT_EQ(count(img, 90, 0), 90 * 90);
}

TEST_F(ThumbnailTest, RowZeroColumnZeroIsTheTopLeftCorner) {
    StageData s = blankStage(10);
    s.grid[0][0] = 1;
    tv::Sprite* thumb = screen->getStageSprite2(s);
    ASSERT_NE(thumb, nullptr);
    const tv::Image img = picture(thumb);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 180; ++x) {
            const bool cell = x < 18 && y < 18;
            ASSERT_TRUE(isColour(img, x, y, cell ? 0 : 255))
                << "pixel (" << x << ", " << y << ") from the top-left";
        }
}

TEST_F(ThumbnailTest, ScaledToTheIconForEveryWidth) {
    struct Case {
        int width;
        float scale;
    };
    const Case cases[] = {
        {5, 69.f / 90}, {10, 69.f / 180}, {15, 69.f / 270}, {20, 69.f / 360}, {25, 69.f / 450}};
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        tv::Sprite* thumb = screen->getStageSprite2(blankStage(c.width));
        ASSERT_NE(thumb, nullptr);
        const float side = 18.f * c.width;
        EXPECT_EQ(thumb->getContentSize(), tv::Size(side, side));
        EXPECT_EQ(thumb->getTexture()->getPixelsWide(), 18 * c.width);
        EXPECT_EQ(thumb->getTexture()->getPixelsHigh(), 18 * c.width);
        EXPECT_FLOAT_EQ(thumb->getScaleX(), c.scale);
        EXPECT_FLOAT_EQ(thumb->getScaleY(), c.scale);
        EXPECT_EQ(thumb->getParent(), nullptr);
    }
}

// Pages are drawn over and over: a texture is used again once its thumbnail has gone, never
// while one is still held.
TEST_F(ThumbnailTest, ATextureIsDrawnAgainOnlyAfterItsThumbnailHasGone) {
    StageData full = blankStage(5);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) full.grid[r][c] = 1;
    const StageData empty = blankStage(5);

    tv::Sprite* held = screen->getStageSprite2(full);
    ASSERT_NE(held, nullptr);
    held->retain();
    harness->step(1);
    tv::Sprite* other = screen->getStageSprite2(empty);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->getTexture(), held->getTexture());
    other->retain();
    EXPECT_EQ(count(picture(held), 90, 0), 90 * 90) << "the held picture is untouched";
    EXPECT_EQ(count(picture(other), 90, 255), 90 * 90);

    tv::Texture2D* freed = held->getTexture();
    held->release();
    harness->step(1);
    tv::Sprite* again = screen->getStageSprite2(empty);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getTexture(), freed) << "the texture of the thumbnail that went is used again";
    EXPECT_EQ(count(picture(again), 90, 255), 90 * 90) << "and drawn anew";
    other->release();
}

// The picture drawn the long way: one sheet cell sprite per filled cell, tinted black, its
// top-left corner 18 pixels a step from the picture's top-left.
tv::Sprite* cellByCell(const StageData& s) {
    const int side = 18 * s.width;
    tv::RenderTexture* rt = tv::RenderTexture::create(side, side);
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

TEST_F(ThumbnailTest, SamePixelsAsOneCellSpritePerCell) {
    unsigned seed = static_cast<unsigned>(std::random_device{}());
    if (const char* s = std::getenv("TILVANE_SEED"))
        seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    std::printf("thumbnail pictures: seed %u (TILVANE_SEED replays it)\n", seed);
    std::mt19937 rng(seed);
    const int values[] = {0, 1, 4, 5};
    for (int width : {5, 10, 15, 20, 25}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", width " + std::to_string(width) + ", round " +
                         std::to_string(round));
            StageData s = blankStage(width);
            // Dense pictures with long runs as well as scattered ones.
            const int fillPercent = round == 0 ? 85 : (round == 1 ? 50 : 20);
            for (int r = 0; r < width; ++r)
                for (int c = 0; c < width; ++c)
                    s.grid[r][c] = static_cast<int>(rng() % 100) < fillPercent ? values[1 + rng() % 2]
                                                                               : values[rng() % 2 ? 0 : 3];
            tv::Sprite* ours = screen->getStageSprite2(s);
            tv::Sprite* reference = cellByCell(s);
            ASSERT_NE(ours, nullptr);
            ASSERT_NE(reference, nullptr) << "the sheet has no dot_05.png";
            // Both must outlive the frame that shows the first one.
            ours->retain();
            reference->retain();
            const tv::Image a = picture(ours);
            const tv::Image b = picture(reference);
            ours->release();
            reference->release();
            const int side = 18 * width;
            int differing = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    differing += std::memcmp(a.at(x, y), b.at(x, y), 3) != 0 ? 1 : 0;
            EXPECT_EQ(differing, 0);
        }
    }
}

}  // namespace
