// The pictures' loading form: the pixels come back unchanged, alpha dropped only where all is opaque.
#include "PngIo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using assets::Image;
namespace fs = std::filesystem;

namespace {

// Every pixel distinct, so a swapped channel, a lost row or a shifted column shows.
Image gradient(int w, int h, std::uint8_t alpha) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 9 + y);
            p[1] = static_cast<std::uint8_t>(y * 13 + x * 3);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 5);
            p[3] = alpha;
        }
    return img;
}

// The colour type byte of the IHDR chunk: 2 is RGB, 6 is RGBA.
int colourType(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> head(26);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return in ? static_cast<unsigned char>(head[25]) : -1;
}

fs::path scratchDir() {
    char tmpl[] = "/tmp/tilvane-pngio-XXXXXX";
    const char* made = mkdtemp(tmpl);
    return made ? fs::path(made) : fs::path();
}

TEST(PngForLoading, SamePixelsBackAndAlphaKeptWhereAnyPixelNeedsIt) {
    const fs::path dir = scratchDir();
    ASSERT_FALSE(dir.empty());
    Image oneTranslucent = gradient(37, 21, 255);
    oneTranslucent.at(36, 20)[3] = 254;
    Image holes = gradient(16, 9, 255);
    holes.at(0, 0)[3] = 0;
    holes.at(5, 4)[3] = 128;
    struct Case {
        const char* what;
        Image image;
        int colourType;
    };
    const Case cases[] = {
        {"opaque, a full-screen background's case", gradient(64, 48, 255), 2},
        {"a single pixel translucent, in the last corner", oneTranslucent, 6},
        {"transparent and half-transparent pixels", holes, 6},
        {"all transparent", gradient(8, 8, 0), 6},
        {"one pixel", gradient(1, 1, 255), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir / "p.png").string();
        std::string error;
        ASSERT_TRUE(assets::writePngForLoading(path, c.image, error)) << error;
        EXPECT_EQ(colourType(path), c.colourType);
        Image back;
        ASSERT_TRUE(assets::readPng(path, back, error)) << error;
        EXPECT_EQ(back.width, c.image.width);
        EXPECT_EQ(back.height, c.image.height);
        EXPECT_TRUE(back.rgba == c.image.rgba) << "the pixels changed";
        EXPECT_FALSE(fs::exists(path + ".part"));
    }
    fs::remove_all(dir);
}

TEST(PngForLoading, AFailedWriteLeavesTheOldFileAndNoScratch) {
    const fs::path dir = scratchDir();
    ASSERT_FALSE(dir.empty());
    const std::string path = (dir / "kept.png").string();
    std::string error;
    const Image old = gradient(4, 4, 255);
    ASSERT_TRUE(assets::writePngForLoading(path, old, error)) << error;
    Image broken = gradient(4, 4, 255);
    broken.rgba.resize(10);
    EXPECT_FALSE(assets::writePngForLoading(path, broken, error));
    EXPECT_NE(error.find("does not match"), std::string::npos) << error;
    EXPECT_FALSE(assets::writePngForLoading((dir / "no_such_dir" / "p.png").string(), old, error));
    EXPECT_FALSE(fs::exists(dir / "no_such_dir"));
    Image back;
    ASSERT_TRUE(assets::readPng(path, back, error)) << error;
    EXPECT_TRUE(back.rgba == old.rgba);
    EXPECT_FALSE(fs::exists(path + ".part"));
    fs::remove_all(dir);
}

}  // namespace
