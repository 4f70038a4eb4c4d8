// Runs files: pictures through the codec and back, every malformed file refused with a reason,
// and a picture file loaded from the runs beside it only when those fit it.
#include "engine/render/PictureRuns.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/base/Ref.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"

namespace fs = std::filesystem;
using tv::Image;

namespace {

// Builds a picture whose colour depends only on the seed and the run number i / runLength, so
// equal arguments give equal pictures. Runs are counted through the whole picture, not per row: at
// width 10 and runLength 7 the second run covers pixels 7 to 13 and crosses the first row end.
// Neighbouring runs always differ in colour, so two of them never merge into a longer one.
Image pattern(int w, int h, uint32_t seed, int runLength) {
    Image img;
    img.resize(w, h);
    for (int i = 0; i < w * h; ++i) {
        const uint32_t v = (static_cast<uint32_t>(i / runLength) + seed) * 2654435761u;
        uint8_t* p = img.rgba.data() + 4 * static_cast<size_t>(i);
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 24);
        p[3] = static_cast<uint8_t>(v >> 5);
    }
    return img;
}

std::vector<uint8_t> bytesOf(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(PictureRuns, PicturesComeBackPixelForPixel) {
    struct Case {
        const char* what;
        Image img;
    };
    Image flat;
    flat.resize(300, 200);  // one run of 60,000 pixels across every row end: a three-group length
    const Case cases[] = {
        {"one pixel", pattern(1, 1, 3, 1)},
        {"no two neighbours alike", pattern(17, 5, 9, 1)},
        {"runs across row ends", pattern(10, 9, 1, 7)},
        {"runs of 200, two-group lengths", pattern(40, 30, 5, 200)},
        {"one colour, transparent", flat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The decoder gets nothing but the encoded bytes, so width and height have to come back
        // from the header.
        const std::string file = tv::runs::encode(c.img.width, c.img.height, c.img.rgba.data());
        Image out;
        std::string error;
        ASSERT_TRUE(tv::runs::decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), out, error))
            << error;
        EXPECT_EQ(out.width, c.img.width);
        EXPECT_EQ(out.height, c.img.height);
        EXPECT_TRUE(out.rgba == c.img.rgba);
    }
}

TEST(PictureRuns, MalformedFilesAreRefusedWithAReason) {
    // A valid 3 x 2 file: header, then a run of 4 and a run of 2.
    const std::vector<uint8_t> good = [] {
        // The magic takes 8 bytes, which puts the width at offset 8, the height at 12 and the
        // first run at 16; the edits below rely on these offsets.
        std::string s(tv::runs::kMagic, sizeof tv::runs::kMagic);
        // Both sizes are little-endian. The explicit length is needed because the text holds zero
        // bytes, where a plain string constructor would stop.
        s += std::string("\x03\0\0\0\x02\0\0\0", 8);
        // One length byte, then the pixel's four channels. The two runs, 4 + 2, fill the 3 x 2
        // picture exactly.
        s += std::string("\x04\x10\x20\x30\xff", 5);
        s += std::string("\x02\x01\x02\x03\x04", 5);
        return bytesOf(s);
    }();
    {
        // If the unedited file did not decode, the refusals below would prove nothing about the
        // edits.
        Image out;
        std::string error;
        ASSERT_TRUE(tv::runs::decode(good.data(), good.size(), out, error)) << error;
    }
    // Overwrites bytes of a copy from offset at, then shortens it to cutTo bytes; 0 means no cut.
    // The new bytes must fit within the 26 of the valid file, since nothing here grows it.
    auto edited = [&](size_t at, std::vector<uint8_t> with, size_t cutTo = 0) {
        std::vector<uint8_t> b = good;
        for (size_t i = 0; i < with.size(); ++i) b[at + i] = with[i];
        if (cutTo) b.resize(cutTo);
        return b;
    };
    // Keeps the 16-byte header and adds a length of six groups. A set high bit means another group
    // follows, so five 0x80 bytes and 0x01 carry 42 bits, more than a 32-bit length holds.
    std::vector<uint8_t> tooLongLength = good;
    tooLongLength.resize(16);
    tooLongLength.insert(tooLongLength.end(), {0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 1, 2, 3, 4});
    // The valid runs already fill all 6 pixels, so this well-formed run of one has nowhere to go.
    std::vector<uint8_t> extra = good;
    extra.insert(extra.end(), {0x01, 9, 9, 9, 9});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each entry breaks one rule. Width bytes 01 20 are 0x2001 = 8193, while 8192 x 8192 has
    // acceptable sides but too many pixels. A first run of 5 gives 5 + 2 = 7 pixels for 6 places,
    // and one of 3 gives only 5. The cut at 24 leaves the second run two of its four channel
    // bytes.
    const Case cases[] = {
        {"empty", {}},
        {"another magic", edited(0, {'P'})},
        {"header cut", edited(0, {}, 14)},
        {"no width", edited(8, {0, 0, 0, 0})},
        {"wider than any picture", edited(8, {0x01, 0x20, 0, 0})},
        {"more pixels than any picture", edited(8, {0x00, 0x20, 0, 0, 0x00, 0x20, 0, 0})},
        {"no runs", edited(0, {}, 16)},
        {"a run of no pixels", edited(16, {0x00})},
        {"a length cut", edited(16, {0x84}, 17)},
        {"a length of too many groups", tooLongLength},
        {"a pixel cut", edited(0, {}, 24)},
        {"runs past the picture", edited(16, {0x05})},
        {"runs short of the picture", edited(16, {0x03})},
        {"a run after the picture's end", extra},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t>& bytes = c.bytes;
        Image out;
        // A 1 x 1 image stands in the output beforehand, so a decoder that resized it before
        // finding the fault would be noticed.
        out.resize(1, 1);
        std::string error;
        EXPECT_FALSE(tv::runs::decode(bytes.data(), bytes.size(), out, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(out.width, 1) << "the image is left as it was";
    }
}

// Gives each test its own temporary directory holding pic.png, a 12 x 8 pattern also kept in
// drawn. Tests put pic.runs beside it and load through the picture's path, so the pixels that come
// back show which of the two files was used.
class PictureFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char tmpl[] = "/tmp/tilvane-runs-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        drawn = pattern(12, 8, 1, 3);
        ASSERT_TRUE(tv::savePng(drawn, dir + "/pic.png"));
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything loads it. An earlier runs file is replaced.
    void writeRuns(const std::string& bytes) { std::ofstream(dir + "/pic.runs", std::ios::binary) << bytes; }
    Image load() {
        Image out;
        EXPECT_TRUE(tv::decodePictureFile(dir + "/pic.png", out));
        return out;
    }
    std::string dir;
    Image drawn;
};

TEST_F(PictureFileTest, TheRunsBesideThePictureAreLoadedWhenTheyFitIt) {
    EXPECT_TRUE(load().rgba == drawn.rgba) << "no runs file: the picture itself";

    // Same size as the picture but other pixels, so the result tells the two sources apart.
    const Image other = pattern(12, 8, 7, 5);
    writeRuns(tv::runs::encode(other.width, other.height, other.rgba.data()));
    EXPECT_TRUE(load().rgba == other.rgba) << "the runs file is what is loaded";

    const Image smaller = pattern(6, 8, 7, 5);
    writeRuns(tv::runs::encode(smaller.width, smaller.height, smaller.rgba.data()));
    EXPECT_TRUE(load().rgba == drawn.rgba) << "runs of another size: the picture";

    // 30 bytes are the 16-byte header, two whole runs of 5 bytes and a third missing its last
    // byte: the size still fits, but decoding fails.
    writeRuns(tv::runs::encode(other.width, other.height, other.rgba.data()).substr(0, 30));
    EXPECT_TRUE(load().rgba == drawn.rgba) << "damaged runs: the picture";
}

// The software device decodes a picture file straight into its texture: it too takes the runs
// beside the picture, and the picture itself when they do not fit.
TEST_F(PictureFileTest, TheSoftwareDeviceDrawsTheRunsBesideThePicture) {
    // The renderer draws into this surface in memory, so no window is needed.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 12, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    ASSERT_NE(r, nullptr) << SDL_GetError();
    // Opaque pictures: drawn over the frame, each pixel is the texture's own.
    auto opaque = [](Image img) {
        for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
        return img;
    };
    // The PNG from SetUp is written again so that file and expected image are both opaque.
    drawn = opaque(drawn);
    ASSERT_TRUE(tv::savePng(drawn, dir + "/pic.png"));
    const Image other = opaque(pattern(12, 8, 7, 5));
    const Image smaller = opaque(pattern(6, 8, 7, 5));
    struct Case {
        const char* what;
        std::string runs;  // empty: none beside the picture
        const Image* shown;
    };
    const Case cases[] = {
        {"runs of the picture's size", tv::runs::encode(12, 8, other.rgba.data()), &other},
        {"no runs file", "", &drawn},
        {"runs of another size", tv::runs::encode(6, 8, smaller.rgba.data()), &drawn},
        {"damaged runs", tv::runs::encode(12, 8, other.rgba.data()).substr(0, 40), &drawn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // Clears the previous case's runs, or "no runs file" would still find them. The error code
        // keeps the first case, with nothing to remove, from throwing.
        fs::remove(dir + "/pic.runs", ec);
        if (!c.runs.empty()) writeRuns(c.runs);
        Image frame;
        {
            tv::SdlRenderDevice device(r, nullptr, 12, 8, false);
            tv::Texture2D* t = tv::Texture2D::createForFile(dir + "/pic.png", 12, 8);
            ASSERT_NE(t, nullptr);
            t->retain();
            device.beginFrame(tv::Color4B(0, 0, 0, 0));
            // Position and texture coordinates are equal at each corner, so one texel lands on one
            // pixel without scaling, which the exact comparison depends on.
            const tv::DeviceVertex corners[4] = {{tv::Vec2(0, 8), tv::Vec2(0, 8)},
                                                 {tv::Vec2(12, 8), tv::Vec2(12, 8)},
                                                 {tv::Vec2(12, 0), tv::Vec2(12, 0)},
                                                 {tv::Vec2(0, 0), tv::Vec2(0, 0)}};
            device.setClip(tv::PixelRect{0, 0, 12, 8});
            // White tint leaves the texture's colours unchanged.
            device.drawQuad(t, corners, tv::Color4B(255, 255, 255, 255), tv::BlendMode::Normal);
            ASSERT_TRUE(device.readFrame(frame));
            t->release();
        }
        // Equal sizes keep the loop below from indexing past the expected image.
        ASSERT_EQ(frame.rgba.size(), c.shown->rgba.size());
        int differing = 0;
        // Compares red, green and blue only; the frame's alpha is not checked.
        for (size_t i = 0; i < frame.rgba.size(); i += 4)
            differing += std::memcmp(&frame.rgba[i], &c.shown->rgba[i], 3) != 0 ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
    // The renderer goes first because it draws into the surface.
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
    tv::AutoreleasePool::getInstance()->clear();
}

}  // namespace
