// Pictures by file: the size comes from the header alone, the file is decoded when the picture is
// first drawn, and a file whose body is damaged behind a sound header shows nothing, with a log
// line that names it, and takes nothing else down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "engine/base/Log.h"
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

}  // namespace
