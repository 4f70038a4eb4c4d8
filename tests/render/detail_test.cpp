// Sharper copies of pictures: which frames draw them, texel for pixel, for whole pictures and
// sheet frames, and what happens when the copy is missing, the wrong size or never needed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"

using namespace tv;
using tvtest::Box;
using tvtest::Px;

namespace {
namespace fs = std::filesystem;

const Px kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255};

// The sharper copy shows what only its own pixels can: a one-pixel checker of blue and green.
Px checker(int x, int y) {
    return (x + y) % 2 ? kBlue : kGreen;
}

Image picture(int w, int h, const std::function<Px(int, int)>& colour) {
    Image img;
    img.resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Px c = colour(x, y);
            uint8_t* p = img.at(x, y);
            p[0] = static_cast<uint8_t>(c.r);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.b);
            p[3] = 255;
        }
    return img;
}

class DetailTest : public tvtest::RenderTest {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tilvane-detail-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        Log::setSink([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override {
        stop();
        Log::setSink({});
        fs::remove_all(dir);
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    void save(const Image& img, const std::string& name) { ASSERT_TRUE(savePng(img, file(name))); }
    // "tile.png": 8 x 8 red; "tile@2x.png": 16 x 16 checker (or the given size).
    void tile(int detailSide = 16) {
        save(picture(8, 8, [](int, int) { return kRed; }), "tile.png");
        if (detailSide > 0) save(picture(detailSide, detailSide, checker), "tile@2x.png");
    }
    // A 32 x 32 design area shown on a frame of 32 * scale pixels a side, the sprite's
    // lower-left corner at (8, 8) points.
    Sprite* show(float frameScale, const std::function<Sprite*()>& make, float nodeScale = 1) {
        const int side = static_cast<int>(32 * frameScale);
        start(side, side, 32, 32, ResolutionPolicy::SHOW_ALL);
        Sprite* s = make();
        if (!s) return nullptr;
        s->setAnchorPoint(Vec2::ZERO);
        s->setPosition(8, 8);
        s->setScale(nodeScale);
        scene->addChild(s);
        return s;
    }
    // Pixels of the frame that show the checker exactly where the copy's texel for pixel
    // would put it, inside the sprite's w x h pixels from its top-left at (x0, y0).
    static int checkerPixels(const Image& img, int x0, int y0, int w, int h) {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) n += px(img, x0 + x, y0 + y) == checker(x, y);
        return n;
    }
    bool loggedWith(const std::string& part) const {
        for (const std::string& l : logged)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    fs::path dir;
    std::vector<std::string> logged;
};

TEST_F(DetailTest, ThePictureFollowsTheFrameScaleNotTheNodeScale) {
    struct Case {
        float frameScale, nodeScale;
        bool sharp;  // drawn from the copy
    };
    const Case cases[] = {
        {1, 1, false},      // the look at scale 1 never changes
        {1, 2, false},      // a node made larger is the game's own stretch, as before
        {1.25f, 1, false},  // just above 1: stretched a little
        {2, 1, true},       // texel for pixel
        {2, 0.5f, true},    // the view's scale decides, whatever the node's
        {3, 1, true},
    };
    for (const Case& c : cases) {
        tile();
        Sprite* s = show(
            c.frameScale, [&] { return Sprite::create(file("tile.png")); }, c.nodeScale);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->getContentSize(), Size(8, 8));  // points, from the base picture
        Image img = frame("detail");
        const float ppp = c.frameScale * c.nodeScale;  // pixels per picture point
        const int side = static_cast<int>(8 * ppp);
        const int x0 = static_cast<int>(8 * c.frameScale), y0 = img.height - x0 - side;
        const std::string what =
            "frame x" + std::to_string(c.frameScale) + " node x" + std::to_string(c.nodeScale);
        const int red = count(img, is(kRed));
        if (c.sharp) {
            EXPECT_EQ(red, 0) << what;
            EXPECT_TRUE(s->getTexture()->wasDetailLookedFor()) << what;
            if (ppp == 2) {
                EXPECT_EQ(checkerPixels(img, x0, y0, side, side), side * side) << what;
            }
        } else {
            EXPECT_EQ(red, side * side) << what;
            EXPECT_EQ(bounds(img, is(kRed)), (Box{x0, y0, x0 + side, y0 + side})) << what;
            // Not even looked for: a frame at scale 1 reads no file it does not draw.
            if (c.frameScale == 1) {
                EXPECT_FALSE(s->getTexture()->wasDetailLookedFor()) << what;
            }
        }
        stop();
    }
}

TEST_F(DetailTest, SheetFramesTakeTheirRectangleFromTheSharperSheet) {
    // A 16 x 8 sheet: "left" red at x 0..7, "right" at x 8..15 yellow; the copy is 32 x 16 with
    // the checker on the right half only, so a frame that read the wrong texels shows red or
    // yellow, or the checker out of step.
    const Px yellow{255, 255, 0, 255};
    save(picture(16, 8, [&](int x, int) { return x < 8 ? kRed : yellow; }), "sheet.png");
    save(picture(32, 16, [&](int x, int y) { return x < 16 ? kRed : checker(x - 16, y); }), "sheet@2x.png");
    std::ofstream(file("sheet.plist"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>"
           "<key>right.png</key><dict><key>frame</key><string>{{8,0},{8,8}}</string><key>offset</key>"
           "<string>{0,0}</string><key>rotated</key><false/><key>sourceSize</key><string>{8,8}</string>"
           "</dict></dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
           "<key>textureFileName</key><string>sheet.png</string></dict></dict></plist>\n";
    for (float scale : {1.f, 2.f}) {
        Sprite* s = show(scale, [&]() -> Sprite* {
            if (!SpriteFrameCache::getInstance()->addSpriteFramesWithFile(file("sheet.plist")))
                return nullptr;
            return Sprite::createWithSpriteFrameName("right.png");
        });
        ASSERT_TRUE(s);
        EXPECT_EQ(s->getContentSize(), Size(8, 8));
        Image img = frame("sheet detail");
        const int side = static_cast<int>(8 * scale), x0 = static_cast<int>(8 * scale);
        const int y0 = img.height - x0 - side;
        EXPECT_EQ(count(img, is(kRed)), 0) << scale;
        if (scale == 1) {
            EXPECT_EQ(count(img, is(yellow)), 64);
        } else {
            EXPECT_EQ(count(img, is(yellow)), 0);
            EXPECT_EQ(checkerPixels(img, x0, y0, side, side), side * side);
        }
        stop();
    }
}

TEST_F(DetailTest, AMissingOrMisfitCopyLeavesThePictureAsItIs) {
    struct Case {
        int detailSide;  // 0: no copy
        const char* logged;
    };
    const Case cases[] = {
        {0, nullptr},             // most pictures have none: nothing to say
        {15, "not twice 8 x 8"},  // drawn at the wrong size it would misplace texels
        {24, "not twice 8 x 8"},
    };
    for (const Case& c : cases) {
        fs::remove(file("tile@2x.png"));
        tile(c.detailSide);
        logged.clear();
        Sprite* s = show(2, [&] { return Sprite::create(file("tile.png")); });
        ASSERT_TRUE(s);
        Image img = frame("no detail");
        EXPECT_EQ(count(img, is(kRed)), 256) << c.detailSide;  // the base picture, stretched
        EXPECT_EQ(s->getTexture()->getDetail(), nullptr);
        if (c.logged)
            EXPECT_TRUE(loggedWith(c.logged)) << c.detailSide;
        else
            EXPECT_FALSE(loggedWith("detail")) << c.detailSide;
        stop();
    }
    // Not a picture at all: refused by its header, never decoded.
    tile(0);
    std::ofstream(file("tile@2x.png")) << "not a png";
    logged.clear();
    Sprite* s = show(2, [&] { return Sprite::create(file("tile.png")); });
    ASSERT_TRUE(s);
    Image img = frame("bad detail");
    EXPECT_EQ(count(img, is(kRed)), 256);
    EXPECT_TRUE(loggedWith("detail picture")) << (logged.empty() ? "" : logged.back());
}

}  // namespace
