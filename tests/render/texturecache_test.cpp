// Pictures by file: the size comes from the header alone, the file is decoded when the picture is
// first drawn, a file whose body is damaged behind a sound header shows nothing, with a log line
// that names it, and takes nothing else down; the pictures only an outgoing scene showed go with it.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "engine/base/Log.h"
#include "engine/core/Transition.h"
#include "engine/scene/Sprite.h"

namespace {

namespace fs = std::filesystem;
using tvtest::Px;

class TextureCacheTest : public tvtest::RenderTest {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tilvane-texcache-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        tv::Log::setSink([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override {
        tv::Log::setSink({});
        RenderTest::TearDown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A w x h PNG of one colour; the file's path.
    std::string png(const std::string& name, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        tv::Image img;
        img.resize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = img.at(x, y);
                p[0] = r;
                p[1] = g;
                p[2] = b;
                p[3] = 255;
            }
        const std::string path = (dir / name).string();
        EXPECT_TRUE(tv::savePng(img, path));
        return path;
    }
    // A scene showing the given pictures side by side, 16 points apart from (8, 8).
    static tv::Scene* sceneOf(const std::vector<std::string>& pictures) {
        tv::Scene* s = tv::Scene::create();
        float x = 8;
        for (const std::string& p : pictures) {
            tv::Sprite* sprite = tv::Sprite::create(p);
            EXPECT_NE(sprite, nullptr) << p;
            if (!sprite) continue;
            sprite->setPosition(x, 8);
            s->addChild(sprite);
            x += 16;
        }
        return s;
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) tv::Director::getInstance()->mainLoop(1.0f / 60);
    }
    bool loggedAbout(const std::string& what) const {
        for (const std::string& l : logged)
            if (l.find(what) != std::string::npos) return true;
        return false;
    }

    fs::path dir;
    std::vector<std::string> logged;
};

TEST_F(TextureCacheTest, APictureIsSizedFromItsHeaderAndDecodedWhenFirstDrawn) {
    start(64, 64, 64, 64);
    const std::string blue = png("blue.png", 30, 20, 0, 0, 255);
    tv::Texture2D* t = tv::TextureCache::getInstance()->addImage(blue);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getPixelsWide(), 30);
    EXPECT_EQ(t->getPixelsHigh(), 20);
    // Changed on disk before the first draw: what shows is what the file holds at that draw.
    png("blue.png", 30, 20, 255, 0, 0);
    tv::Sprite* s = tv::Sprite::createWithTexture(t);
    ASSERT_NE(s, nullptr);
    s->setPosition(32, 32);
    scene->addChild(s);
    const tv::Image img = frame("first");
    EXPECT_EQ(px(img, 32, 32), (Px{255, 0, 0, 255}));
    EXPECT_EQ(tv::TextureCache::getInstance()->addImage(blue), t) << "one texture per file";
}

TEST_F(TextureCacheTest, ADamagedBodyBehindASoundHeaderShowsNothingAndSaysSo) {
    start(64, 64, 64, 64);
    const std::string path = png("cut.png", 40, 40, 0, 255, 0);
    fs::resize_file(path, 45);  // the header and a few bytes of the first chunk after it
    const std::string green = png("green.png", 10, 10, 0, 255, 0);
    tv::Texture2D* cut = tv::TextureCache::getInstance()->addImage(path);
    ASSERT_NE(cut, nullptr) << "the header alone is sound";
    EXPECT_EQ(cut->getPixelsWide(), 40);
    tv::Sprite* broken = tv::Sprite::createWithTexture(cut);
    tv::Sprite* fine = tv::Sprite::createWithTexture(tv::TextureCache::getInstance()->addImage(green));
    ASSERT_TRUE(broken && fine);
    broken->setPosition(20, 20);
    fine->setPosition(50, 50);
    scene->addChild(broken);
    scene->addChild(fine);
    const tv::Image img = frame("damaged");
    // Frame pixels run from the top: design point (x, y) is pixel (x, 64 - y).
    EXPECT_EQ(px(img, 20, 44), (Px{0, 0, 0, 255})) << "the damaged picture shows nothing";
    EXPECT_EQ(px(img, 50, 14), (Px{0, 255, 0, 255})) << "the next picture still shows";
    EXPECT_TRUE(loggedAbout("cut.png"));
}

TEST_F(TextureCacheTest, AFileThatIsNoPictureGivesNoTexture) {
    start(64, 64, 64, 64);
    const std::string path = (dir / "text.png").string();
    std::ofstream(path) << "not a picture at all, just words";
    EXPECT_EQ(tv::TextureCache::getInstance()->addImage(path), nullptr);
    EXPECT_TRUE(loggedAbout("text.png"));
}

// The title's background is 3.7 MB on the device: once the stage list has replaced the title,
// only what the stage list shows stays. A picture both screens show is the same texture, never
// decoded again; one the game holds for later stays; one shown again is read from its file.
TEST_F(TextureCacheTest, AnOutgoingScenesPicturesGoWithItAndComeBackFromTheirFiles) {
    start(64, 16, 64, 16);
    tv::TextureCache* cache = tv::TextureCache::getInstance();
    const std::string red = png("red.png", 8, 8, 255, 0, 0), shared = png("shared.png", 8, 8, 0, 255, 0),
                      blue = png("blue.png", 8, 8, 0, 0, 255), kept = png("kept.png", 8, 8, 9, 9, 9);
    tv::Director::getInstance()->replaceScene(sceneOf({red, shared}));
    frames(2);
    tv::Texture2D* sharedTexture = cache->getTextureForKey(shared);
    ASSERT_NE(sharedTexture, nullptr);
    ASSERT_TRUE(sharedTexture->hasDeviceCopy(renderer->getDevice()));
    tv::Sprite* held = tv::Sprite::create(kept);  // made for later, in no scene
    ASSERT_NE(held, nullptr);
    held->retain();

    tv::Director::getInstance()->replaceScene(sceneOf({shared, blue}));
    frames(1);
    EXPECT_EQ(cache->getTextureForKey(red), nullptr) << "only the outgoing scene showed it";
    EXPECT_EQ(cache->getTextureForKey(shared), sharedTexture);
    EXPECT_TRUE(sharedTexture->hasDeviceCopy(renderer->getDevice()))
        << "kept on the device, not decoded again";
    EXPECT_NE(cache->getTextureForKey(kept), nullptr) << "a sprite the game holds keeps its picture";
    tv::Image img = frame("second scene");
    EXPECT_EQ(px(img, 8, 8), (Px{0, 255, 0, 255}));
    EXPECT_EQ(px(img, 24, 8), (Px{0, 0, 255, 255}));

    // A sliding transition shows both scenes until it ends: the outgoing one keeps its pictures
    // that long, and the picture it brings back is read from its file (changed meanwhile).
    png("red.png", 8, 8, 255, 255, 0);
    tv::Director::getInstance()->replaceScene(tv::TransitionSlideInR::create(0.1f, sceneOf({red})));
    frames(2);
    EXPECT_NE(cache->getTextureForKey(blue), nullptr) << "still shown by the sliding scene";
    frames(10);
    EXPECT_EQ(cache->getTextureForKey(blue), nullptr);
    EXPECT_EQ(cache->getTextureForKey(shared), nullptr);
    img = frame("back to the first picture");
    EXPECT_EQ(px(img, 8, 8), (Px{255, 255, 0, 255}));
    EXPECT_EQ(px(img, 24, 8), (Px{0, 0, 0, 255})) << "nothing left of the second scene";
    held->release();
}

// The software device decodes a picture file straight into its texture, in its own byte order,
// and skips blending for files without alpha. Every kind of PNG must show exactly what the same
// pixels uploaded from memory show, over a coloured ground where alpha matters: a swapped
// channel, a wrong row pitch, a transparent border trimmed wrong, or a palette's transparent
// entries taken for opaque would all show.
TEST_F(TextureCacheTest, EveryKindOfPngShowsWhatItsPixelsShowFromMemory) {
    constexpr int kW = 13, kH = 7;  // odd, so no row is a multiple of a SIMD width
    start(80, 16, 80, 16);
    // What each pixel is meant to be, as RGBA; the border column and row are fully transparent
    // in the kinds that have alpha.
    auto pixel = [](int x, int y, bool alpha, bool grey) {
        const uint8_t v = static_cast<uint8_t>(x * 19 + y * 7);
        const uint8_t a = !alpha ? 255 : (x == 0 || y == kH - 1) ? 0 : static_cast<uint8_t>(40 + x * 15);
        return grey ? std::array<uint8_t, 4>{v, v, v, a}
                    : std::array<uint8_t, 4>{v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(y * 30),
                                             a};
    };
    struct Case {
        const char* what;
        png_uint_32 format;
        bool alpha, grey;
    };
    const Case cases[] = {
        {"RGB, opaque", PNG_FORMAT_RGB, false, false},
        {"RGBA", PNG_FORMAT_RGBA, true, false},
        {"grey", PNG_FORMAT_GRAY, false, true},
        {"grey with alpha", PNG_FORMAT_GA, true, true},
        {"palette with transparent entries", PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_COLORMAP, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tv::Image want;
        want.resize(kW, kH);
        std::vector<uint8_t> bytes, colormap;
        const int channels = static_cast<int>(PNG_IMAGE_PIXEL_CHANNELS(c.format & ~PNG_FORMAT_FLAG_COLORMAP));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const auto p = pixel(x, y, c.alpha, c.grey);
                std::memcpy(want.at(x, y), p.data(), 4);
                if (c.format & PNG_FORMAT_FLAG_COLORMAP) {
                    bytes.push_back(static_cast<uint8_t>(colormap.size() / 4));  // one entry a pixel
                    colormap.insert(colormap.end(), p.begin(), p.end());
                } else if (channels == 1) {
                    bytes.push_back(p[0]);
                } else if (channels == 2) {
                    bytes.insert(bytes.end(), {p[0], p[3]});
                } else {
                    bytes.insert(bytes.end(), p.begin(), p.begin() + channels);
                }
            }
        png_image img;
        std::memset(&img, 0, sizeof img);
        img.version = PNG_IMAGE_VERSION;
        img.width = kW;
        img.height = kH;
        img.format = c.format;
        img.colormap_entries = static_cast<png_uint_32>(colormap.size() / 4);
        const std::string path = (dir / "kind.png").string();
        ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, bytes.data(), 0,
                                            colormap.empty() ? nullptr : colormap.data()))
            << img.message;
        png_image_free(&img);
        tv::Image decoded;
        ASSERT_TRUE(tv::decodeImageFile(path, decoded));
        EXPECT_TRUE(decoded.rgba == want.rgba) << "the file holds the pixels meant";

        tv::Scene* shown = tv::Scene::create();
        tv::Sprite* ground =
            tv::Sprite::createWithTexture(tvtest::solid(80, 16, tv::Color4B(30, 90, 200, 255)));
        tv::Texture2D* fromFile = tv::TextureCache::getInstance()->addImage(path);
        ASSERT_TRUE(ground && fromFile);
        tv::Sprite* a = tv::Sprite::createWithTexture(fromFile);
        tv::Sprite* b = tv::Sprite::createWithTexture(tv::Texture2D::createWithImage(std::move(want)));
        ASSERT_TRUE(a && b);
        ground->setPosition(40, 8);
        a->setPosition(20, 8);
        b->setPosition(60, 8);
        shown->addChild(ground);
        shown->addChild(a);
        shown->addChild(b);
        tv::Director::getInstance()->replaceScene(shown);
        frames(1);
        const tv::Image img2 = frame(c.what);
        ASSERT_TRUE(fromFile->hasDeviceCopy(renderer->getDevice()));
        int differing = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 40; ++x) differing += !(px(img2, x, y) == px(img2, x + 40, y));
        EXPECT_EQ(differing, 0) << "pixels where the file's picture differs from the same pixels from memory";
        // The next kind is written to the same path: this texture must not answer for it.
        tv::TextureCache::getInstance()->removeTexture(fromFile);
    }
}

}  // namespace
