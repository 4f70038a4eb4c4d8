// The view's fit policies as drawn (letterbox under show-all, stretch under exact fit) and
// converted back from pixels, the windowed backend under the dummy video driver, frame
// resizing, and screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "RenderFixture.h"
#include "engine/scene/Sprite.h"

using namespace tv;
using tvtest::Box;
using tvtest::fixture;
using tvtest::Px;
using tvtest::solid;

namespace {
const Px kRed{255, 0, 0, 255}, kWhite{255, 255, 255, 255};

class ViewTest : public tvtest::RenderTest {
protected:
    // Call this before marker(): children added later are drawn over the red, and the tests look
    // for white on top of it.
    void fillDesign() { scene->addChild(LayerColor::create(Color4B(255, 0, 0, 255))); }
    // Stretches a 1 x 1 texture to size x size points. The position is the sprite's centre, so x
    // 30 with size 10 covers 25..35.
    Sprite* marker(float x, float y, float size) {
        Sprite* s = Sprite::createWithTexture(solid(1, 1));
        s->setScale(size);
        s->setPosition(x, y);
        scene->addChild(s);
        return s;
    }
    // The pixel centre of a drawn box, back in design points.
    Vec2 designOfCentre(const Box& b) const {
        // Boxes are half-open, so (x0 + x1) / 2 is the true centre: 75..85 gives 80.
        return view->pixelToDesign(Vec2((b.x0 + b.x1) / 2.f, (b.y0 + b.y1) / 2.f));
    }
};

TEST_F(ViewTest, ShowAllLetterboxesAndDrawsNothingOutsideTheViewport) {
    start(200, 100, 100, 100, ResolutionPolicy::SHOW_ALL);  // viewport x 50..150
    fillDesign();
    // Without clipping it would cover pixels x 25..35 and pull the left bound checked below from
    // 50 to 25.
    marker(-20, 50, 10);  // left of the design area: would land in the letterbox
    marker(30, 70, 10);   // design 25..35 x 65..75
    Image img = frame("show all");
    EXPECT_EQ(bounds(img, [](const Px& p) { return !isBlack(p); }), (Box{50, 0, 150, 100}));
    Box m = bounds(img, is(kWhite));
    // Pixel y runs down while design y runs up: 65..75 becomes 25..35, and x gains the 50 pixel
    // bar.
    EXPECT_EQ(m, (Box{75, 25, 85, 35}));
    Vec2 c = designOfCentre(m);
    EXPECT_NEAR(c.x, 30, 0.01);
    EXPECT_NEAR(c.y, 70, 0.01);
    EXPECT_EQ(view->pixelToDesign(Vec2(50, 100)), Vec2(0, 0));
    EXPECT_EQ(view->pixelToDesign(Vec2(150, 0)), Vec2(100, 100));
}

TEST_F(ViewTest, ExactFitStretchesBothAxes) {
    start(200, 100, 100, 200, ResolutionPolicy::EXACT_FIT);  // x twice, y half
    fillDesign();
    Sprite* m = marker(50, 100, 10);
    (void)m;
    Image img = frame("exact fit");
    // The sum leaves no pixel over for a bar or a blended edge.
    EXPECT_EQ(count(img, is(kRed)) + count(img, is(kWhite)), 200 * 100);
    Box b = bounds(img, is(kWhite));
    EXPECT_EQ(b, (Box{90, 48, 110, 53}));  // 20 x 5 pixels around (100, 50)
    Vec2 c = designOfCentre(b);
    EXPECT_NEAR(c.x, 50, 0.01);
    // The drawn box sits half a pixel low, which is a whole design point here: (100 - 50.5) * 2 =
    // 99.
    EXPECT_NEAR(c.y, 100, 1.01);
}

TEST_F(ViewTest, ResizedFrameFollowsAndTexturesSurvive) {
    start(100, 100, 100, 100);
    marker(50, 50, 10);
    Image img = frame("before");
    EXPECT_EQ(img.width, 100);
    EXPECT_EQ(bounds(img, is(kWhite)), (Box{45, 45, 55, 55}));
    // The policy is applied again after the new frame size so that scale and viewport come from
    // 200 x 150; the backend syncs last.
    view->setFrameSize(200, 150);
    view->setDesignResolutionSize(100, 100, ResolutionPolicy::SHOW_ALL);
    backend->syncWithView();
    img = frame("after");
    EXPECT_EQ(img.width, 200);
    EXPECT_EQ(img.height, 150);
    // The marker is the one made before the resize. Its edges at 92.5 and 67.5 fall on pixel
    // centres and resolve to 93 and 68.
    EXPECT_EQ(bounds(img, is(kWhite)), (Box{93, 68, 108, 83}));  // scale 1.5, viewport x 25..175
}

TEST_F(ViewTest, WindowedBackendDrawsAndReadsBackUnderTheDummyDriver) {
    start(80, 60, 80, 60, ResolutionPolicy::EXACT_FIT, /*headless=*/false);
    EXPECT_FALSE(backend->isHeadless());
    fillDesign();
    marker(20, 30, 10);
    Image img = frame("window");
    ASSERT_EQ(img.width, 80);
    EXPECT_EQ(bounds(img, is(kWhite)), (Box{15, 25, 25, 35}));
    EXPECT_EQ(px(img, 70, 50), kRed);
}

TEST_F(ViewTest, ScreenshotIsAPngOfTheLastFrame) {
    start(64, 32, 64, 32);
    marker(16, 16, 8);
    Director::getInstance()->drawScene();
    std::string path = testing::TempDir() + "render_shot.png";
    ASSERT_TRUE(backend->saveScreenshot(path));
    Image back;
    ASSERT_TRUE(decodeImageFile(path, back));
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 32);
    // The 8 point marker covers 12..20 on both axes, so this pixel is inside it and x 40 is bare
    // background.
    EXPECT_EQ(px(back, 16, 16), kWhite);
    EXPECT_TRUE(isBlack(px(back, 40, 16)));
    std::remove(path.c_str());
    EXPECT_FALSE(backend->saveScreenshot("/no/such/dir/shot.png"));
}

}  // namespace
