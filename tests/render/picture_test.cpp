// Picture headers: the size read from a PNG header alone, and pictures whose header asks for too
// much refused, by name, on every path that reads a picture, before any decoding.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "RenderFixture.h"
#include "engine/base/Log.h"
#include "engine/render/PictureHeader.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"

using namespace tv;
using tvtest::fixture;

namespace {

// The first 33 bytes of a PNG file: signature and an IHDR chunk of the given size (CRC left 0,
// which the header reader does not look at).
std::vector<uint8_t> pngHead(uint32_t width, uint32_t height, uint32_t ihdrLength = 13,
                             const char* type = "IHDR") {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto be32 = [&b](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
    };
    be32(ihdrLength);
    b.insert(b.end(), type, type + 4);
    be32(width);
    be32(height);
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PictureHeaderTest, SizeComesFromTheHeaderAndTheLimitHoldsOnBothSides) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        PictureHeader status;
        int width, height;
    };
    std::vector<uint8_t> truncated = pngHead(20, 10);
    truncated.resize(28);
    std::vector<uint8_t> notPng = pngHead(20, 10);
    notPng[1] = 'J';
    const Case cases[] = {
        {"small", pngHead(20, 10), PictureHeader::Ok, 20, 10},
        {"a full screen", pngHead(720, 1280), PictureHeader::Ok, 720, 1280},
        {"the widest allowed strip", pngHead(8192, 2048), PictureHeader::Ok, 8192, 2048},
        {"the pixel budget exactly", pngHead(4096, 4096), PictureHeader::Ok, 4096, 4096},
        {"one pixel over the side", pngHead(8193, 1), PictureHeader::TooLarge, 8193, 1},
        {"sides allowed, pixels not", pngHead(8192, 8192), PictureHeader::TooLarge, 8192, 8192},
        {"one row over the budget", pngHead(4096, 4097), PictureHeader::TooLarge, 4096, 4097},
        {"50,000 square", pngHead(50000, 50000), PictureHeader::TooLarge, 50000, 50000},
        {"zero width", pngHead(0, 10), PictureHeader::Damaged, 0, 0},
        {"a side above what PNG allows", pngHead(0x80000000u, 1), PictureHeader::Damaged, 0, 0},
        {"IHDR of the wrong length", pngHead(20, 10, 12), PictureHeader::Damaged, 0, 0},
        {"another chunk first", pngHead(20, 10, 13, "IDAT"), PictureHeader::Damaged, 0, 0},
        {"cut inside the header", truncated, PictureHeader::Damaged, 0, 0},
        {"not a PNG signature", notPng, PictureHeader::NotPng, 0, 0},
        {"nothing", {}, PictureHeader::NotPng, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureSize size{-1, -1};
        EXPECT_EQ(readPngSize(c.bytes.data(), c.bytes.size(), size), c.status);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST(PictureHeaderTest, FileSizeIsReadWithoutDecoding) {
    PictureSize size;
    EXPECT_EQ(readPngFileSize(fixture("sheet.png"), size), PictureHeader::Ok);
    EXPECT_EQ(size.width, 32);
    EXPECT_EQ(size.height, 16);
    // The fixture holds the pixels of four rows only: a decoder would fail, the header does not.
    EXPECT_EQ(readPngFileSize(fixture("huge_grey.png"), size), PictureHeader::TooLarge);
    EXPECT_EQ(size.width, 50000);
    EXPECT_EQ(size.height, 50000);
    EXPECT_EQ(readPngFileSize(fixture("no_such.png"), size), PictureHeader::NotPng);
    EXPECT_EQ(readPngFileSize(fixture("sheet.plist"), size), PictureHeader::NotPng);
}

class OversizedPictureTest : public tvtest::RenderTest {};

// Every picture read of the engine: a sprite's picture, a batch's sheet, a frame sheet's texture
// and picture bytes in memory (the editor's page pictures). Each is refused like a missing file,
// with a log line that names the file and its size, and nothing is cached.
TEST_F(OversizedPictureTest, RefusedByNameOnEveryPathAndDrawnAsMissing) {
    start(20, 20, 20, 20);
    for (const char* name : {"huge_grey.png", "huge_rgba.png"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        std::vector<std::string> lines;
        Log::setSink([&](const std::string& l) { lines.push_back(l); });
        EXPECT_EQ(Sprite::create(path), nullptr);
        EXPECT_EQ(SpriteBatchNode::create(path), nullptr);
        EXPECT_FALSE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile(fixture("sheet.plist"), path));
        const std::vector<uint8_t> bytes = fileBytes(path);
        ASSERT_GT(bytes.size(), 100u);
        Image image;
        EXPECT_FALSE(decodeImageData(bytes.data(), bytes.size(), image));
        EXPECT_FALSE(decodeImageFile(path, image));
        Log::setSink(nullptr);
        EXPECT_EQ(TextureCache::getInstance()->getTextureCount(), 0u);
        int named = 0, sized = 0;
        for (const std::string& l : lines) {
            named += l.find(path + " refused") != std::string::npos;
            sized += l.find(" x ") != std::string::npos && l.find("limit") != std::string::npos;
        }
        EXPECT_GE(named, 4) << "each file read names the file";
        EXPECT_GE(sized, 5) << "each refusal says the size and the limit";
    }
    // A picture within the limit still loads beside them.
    EXPECT_NE(Sprite::create(fixture("sheet.png")), nullptr);
}

}  // namespace
