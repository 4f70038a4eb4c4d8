// Pictures by file: the size comes from the header alone, the file is decoded when the picture is
// first drawn, a file whose body is damaged behind a sound header shows nothing, with a log line
// that names it, and takes nothing else down; the pictures only an outgoing scene showed go with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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

}  // namespace
