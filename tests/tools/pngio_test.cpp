// The pictures' loading form: the pixels come back unchanged, alpha dropped only where all is
// opaque, a palette only where there are at most 256 colours.
#include "PngIo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using assets::Image;
namespace fs = std::filesystem;

namespace {

// Every pixel distinct, so a swapped channel, a lost row or a shifted column shows.
Image gradient(int w, int h, std::uint8_t alpha) {
    // The sums wrap to eight bits in larger pictures: at x 63, y 47 red is 614, kept as 102.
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
    // Offset 25 is 8 bytes of signature, 4 of chunk length, 4 of chunk type, 4 of width, 4 of
    // height and 1 of bit depth. A file that is missing or shorter than 26 bytes fails the read
    // and gives -1, which matches no expected type.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> head(26);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return in ? static_cast<unsigned char>(head[25]) : -1;
}

// Looks for the type's letters anywhere in the file's bytes, without walking the chunks. A file
// that cannot be opened reads as empty and gives false.
bool hasChunk(const std::string& path, const char* type) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find(type) != std::string::npos;
}

// One row of `n` pixels, each its own colour.
Image distinctColours(int n, std::uint8_t alpha) {
    Image img(n, 1);
    for (int x = 0; x < n; ++x) {
        std::uint8_t* p = img.at(x, 0);
        // The index is split over red and green, so pixel 256 is (0, 1, 7) and still differs from
        // pixel 0, which is (0, 0, 7).
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(x >> 8);
        p[2] = 7;
        p[3] = alpha;
    }
    return img;
}

// mkdtemp writes the final name into the template, so that has to be a writable array. On failure
// the path is empty, and the tests stop there before they build any file name on it.
fs::path scratchDir() {
    char tmpl[] = "/tmp/tilvane-pngio-XXXXXX";
    const char* made = mkdtemp(tmpl);
    return made ? fs::path(made) : fs::path();
}

TEST(PngForLoading, SamePixelsBackAndAlphaKeptWhereAnyPixelNeedsIt) {
    const fs::path dir = scratchDir();
    ASSERT_FALSE(dir.empty());
    Image oneTranslucent = gradient(37, 21, 255);
    // 254 is the nearest value to opaque, and (36, 20) is the last pixel of the 37 x 21 picture,
    // so a scan that stops early or rounds alpha would miss it.
    oneTranslucent.at(36, 20)[3] = 254;
    Image holes = gradient(16, 9, 255);
    holes.at(0, 0)[3] = 0;
    holes.at(5, 4)[3] = 128;
    Image lastTranslucent = distinctColours(256, 255);
    lastTranslucent.at(255, 0)[3] = 3;
    struct Case {
        const char* what;
        Image image;
        int colourType;  // 2 RGB, 3 palette, 6 RGBA
        bool transparency;
    };
    // The 256 and 257 rows sit on both sides of the palette limit. A tRNS chunk is expected only
    // with a palette that has translucent entries, since RGBA carries alpha in the pixels.
    const Case cases[] = {
        {"opaque, a full-screen background's case", gradient(64, 48, 255), 2, false},
        {"a single pixel translucent, in the last corner", oneTranslucent, 6, false},
        {"few colours, transparent and half-transparent", holes, 3, true},
        {"few colours, all transparent", gradient(8, 8, 0), 3, true},
        {"one pixel", gradient(1, 1, 255), 3, false},
        {"256 colours, opaque", distinctColours(256, 255), 3, false},
        {"256 colours, the last one translucent", lastTranslucent, 3, true},
        {"257 colours", distinctColours(257, 255), 2, false},
        {"257 colours, translucent", distinctColours(257, 128), 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case writes to the same name, so from the second one on the write also replaces an
        // existing picture.
        const std::string path = (dir / "p.png").string();
        std::string error;
        ASSERT_TRUE(assets::writePngForLoading(path, c.image, error)) << error;
        EXPECT_EQ(colourType(path), c.colourType);
        EXPECT_EQ(hasChunk(path, "tRNS"), c.transparency);
        Image back;
        ASSERT_TRUE(assets::readPng(path, back, error)) << error;
        EXPECT_EQ(back.width, c.image.width);
        EXPECT_EQ(back.height, c.image.height);
        // Compared as a bool, so a failure prints the message and not the two byte vectors.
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
    // A 4 x 4 picture needs 64 bytes; with 10 the size no longer agrees with the pixels.
    broken.rgba.resize(10);
    EXPECT_FALSE(assets::writePngForLoading(path, broken, error));
    EXPECT_NE(error.find("does not match"), std::string::npos) << error;
    // The second failure comes from the path: the picture is good, but its directory does not
    // exist and must not be created.
    EXPECT_FALSE(assets::writePngForLoading((dir / "no_such_dir" / "p.png").string(), old, error));
    EXPECT_FALSE(fs::exists(dir / "no_such_dir"));
    Image back;
    // The file from the first write must still decode to the old pixels after both failures.
    ASSERT_TRUE(assets::readPng(path, back, error)) << error;
    EXPECT_TRUE(back.rgba == old.rgba);
    EXPECT_FALSE(fs::exists(path + ".part"));
    fs::remove_all(dir);
}

}  // namespace
