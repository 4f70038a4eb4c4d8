// Sprite-sheet packer: placement without overlap, pixel copying with edge extrusion (also into the
// sheet at twice the pixels), bad input, plist text.
#include "SheetPack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

using assets::Image;
using assets::kSheetPadding;
using assets::SheetFrame;
using assets::SheetLayout;

namespace {

// Every pixel distinct per frame, so a misplaced or swapped copy shows.
Image pattern(int w, int h, int tag) {
    // Red, green and blue all depend on the tag, which tells frames apart; alpha runs from 192 to
    // 255, so a copy that drops or blends alpha shows too.
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 7 + tag);
            p[1] = static_cast<std::uint8_t>(y * 5 + tag * 3);
            p[2] = static_cast<std::uint8_t>(tag * 40);
            p[3] = static_cast<std::uint8_t>(255 - (x + y) % 64);
        }
    return img;
}

// Leaves the position alone; packFrames sets x and y, and the tests read them from the same frame
// afterwards.
SheetFrame frame(const std::string& name, int w, int h, int tag) {
    SheetFrame f;
    f.name = name;
    f.image = pattern(w, h, tag);
    return f;
}

// v & (v - 1) clears the lowest set bit, so only a power of two gives 0: 512 & 511 is 0, but 768 &
// 767 is 512. Zero would pass that test, hence the v > 0.
bool isPow2(int v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// A set variable is read as a decimal number, and text that is no number gives seed 0. Without the
// variable each run draws a new seed.
unsigned seedFromEnv() {
    const char* s = std::getenv("TILVANE_SEED");
    return s != nullptr ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : std::random_device{}();
}

}  // namespace

// Packs 50 random lists of 1 to 40 frames, each side 1 to 150 pixels, and checks the rules that
// any layout has to keep instead of one expected layout.
TEST(SheetPack, FramesKeepTheirPaddingApartInsideAPowerOfTwoSheet) {
    const unsigned seed = seedFromEnv();
    std::printf("seed %u (set TILVANE_SEED to replay)\n", seed);
    // One generator runs through all the rounds, so a failure in a late round is replayed by
    // running the earlier ones with the same seed.
    std::mt19937 rng(seed);
    for (int round = 0; round < 50; ++round) {
        std::vector<SheetFrame> frames;
        const int n = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) {
            frames.push_back(frame("f" + std::to_string(i), 1 + static_cast<int>(rng() % 150),
                                   1 + static_cast<int>(rng() % 150), i));
        }
        SheetLayout layout;
        std::string error;
        ASSERT_TRUE(assets::packFrames(frames, layout, error)) << error << " seed " << seed;
        ASSERT_TRUE(isPow2(layout.width) && isPow2(layout.height)) << layout.width << "x" << layout.height;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const SheetFrame& a = frames[i];
            // x and y are the corner of the picture itself, not of its padded cell, so the padding
            // lies to the left of x and above y and must still be inside the sheet.
            ASSERT_GE(a.x, kSheetPadding);
            ASSERT_GE(a.y, kSheetPadding);
            ASSERT_LE(a.x + a.image.width + kSheetPadding, layout.width) << a.name << " seed " << seed;
            ASSERT_LE(a.y + a.image.height + kSheetPadding, layout.height) << a.name << " seed " << seed;
            // Starting at i + 1 checks each pair once; the test below is symmetric in a and b.
            for (std::size_t j = i + 1; j < frames.size(); ++j) {
                const SheetFrame& b = frames[j];
                // Each frame's padded cell must be free of the other frame.
                const bool apart = a.x + a.image.width + 2 * kSheetPadding <= b.x ||
                                   b.x + b.image.width + 2 * kSheetPadding <= a.x ||
                                   a.y + a.image.height + 2 * kSheetPadding <= b.y ||
                                   b.y + b.image.height + 2 * kSheetPadding <= a.y;
                // Two paddings must fit between neighbours, one belonging to each frame. Being
                // clear along one axis is enough, as for two frames side by side in a row.
                ASSERT_TRUE(apart) << a.name << " and " << b.name << " touch, seed " << seed;
            }
        }
    }
}

// The sheet, and its copy at twice the pixels made from frames drawn at twice the size: every
// frame (or copy) exactly at (factor times) its place, edges repeated into the padding.
TEST(SheetPack, SheetHoldsEachFrameExactlyWithItsEdgesRepeatedIntoThePadding) {
    // One wide frame and one tall one expose swapped sides; the 1 x 1 frame has its single pixel
    // repeated over its whole surroundings.
    std::vector<SheetFrame> frames = {frame("a.png", 9, 5, 1), frame("b.png", 4, 12, 2),
                                      frame("c.png", 1, 1, 3)};
    SheetLayout layout;
    std::string error;
    ASSERT_TRUE(assets::packFrames(frames, layout, error)) << error;
    // Factor 1 goes through composeSheet, factor 2 through composeScaledSheet, and both results
    // are held to the same checks with the same layout.
    for (int factor : {1, 2}) {
        std::vector<Image> shown;  // what each frame shows in this sheet
        Image sheet;
        if (factor == 1) {
            for (const SheetFrame& f : frames) shown.push_back(f.image);
            sheet = assets::composeSheet(frames, layout);
        } else {
            // The copies get tags from 10 up while the frames have 1 to 3, so a scaled sheet that
            // enlarged the frames' own pictures instead of using the copies would not match.
            int tag = 10;
            for (const SheetFrame& f : frames)
                shown.push_back(pattern(f.image.width * 2, f.image.height * 2, tag++));
            ASSERT_TRUE(assets::composeScaledSheet(frames, shown, layout, factor, sheet, error)) << error;
        }
        ASSERT_EQ(sheet.width, layout.width * factor);
        ASSERT_EQ(sheet.height, layout.height * factor);
        // The padding grows with the factor, as the positions do, so the doubled sheet has the
        // same proportions.
        const int pad = kSheetPadding * factor;
        for (size_t i = 0; i < frames.size(); ++i) {
            const Image& img = shown[i];
            const int fx = frames[i].x * factor, fy = frames[i].y * factor;
            // Starts and ends outside the picture, so the walk covers the padding on all four
            // sides and in the corners.
            for (int y = -pad; y < img.height + pad; ++y) {
                for (int x = -pad; x < img.width + pad; ++x) {
                    // Outside the picture the nearest edge pixel is expected: for a frame 9 wide,
                    // x -1 reads column 0 and x 9 reads column 8. In the corners both coordinates
                    // clamp, which gives the corner pixel.
                    const int sx = std::clamp(x, 0, img.width - 1), sy = std::clamp(y, 0, img.height - 1);
                    const std::uint8_t* want = img.at(sx, sy);
                    const std::uint8_t* got = sheet.at(fx + x, fy + y);
                    // Compares the four channel bytes of one pixel.
                    ASSERT_TRUE(std::equal(want, want + 4, got))
                        << frames[i].name << " x" << factor << " at " << x << "," << y;
                }
            }
        }
    }
}

// At factor 2 the 9 x 5 frame needs an 18 x 10 copy and the 4 x 12 frame an 8 x 24 one. Each case
// breaks this for one copy, and where a size is wrong the error must name the frame.
TEST(SheetPack, ScaledSheetRefusesCopiesThatDoNotFitTheLayout) {
    std::vector<SheetFrame> frames = {frame("a.png", 9, 5, 1), frame("b.png", 4, 12, 2)};
    SheetLayout layout;
    std::string error;
    ASSERT_TRUE(assets::packFrames(frames, layout, error)) << error;
    struct Case {
        const char* what;
        std::vector<Image> copies;
        const char* named;  // the frame the error names
    };
    const std::vector<Case> cases = {
        {"a copy missing", {pattern(18, 10, 1)}, ""},
        {"a copy one pixel short", {pattern(18, 10, 1), pattern(8, 23, 2)}, "b.png"},
        {"a copy at the frame's own size", {pattern(9, 5, 1), pattern(8, 24, 2)}, "a.png"},
    };
    for (const Case& c : cases) {
        Image out;
        // Cleared for each case, so an earlier message cannot pass for this one.
        error.clear();
        EXPECT_FALSE(assets::composeScaledSheet(frames, c.copies, layout, 2, out, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_NE(error.find(c.named), std::string::npos) << c.what << ": " << error;
    }
}

TEST(SheetPack, RefusesInputThatCannotMakeASheet) {
    struct Case {
        const char* what;
        std::vector<SheetFrame> frames;
    };
    SheetFrame unnamed = frame("", 4, 4, 1);
    // Only the name is set, so the image keeps its default state without pixels.
    SheetFrame empty;
    empty.name = "empty.png";
    const std::vector<Case> cases = {
        {"no frames", {}},
        {"duplicate names", {frame("x.png", 4, 4, 1), frame("x.png", 5, 5, 2)}},
        {"unnamed frame", {unnamed}},
        {"frame without pixels", {empty}},
        {"frame wider than any sheet", {frame("wide.png", 4095, 2, 1)}},
    };
    // Each case is copied because the table is const and packFrames places the frames in the list
    // it is given.
    for (Case c : cases) {
        SheetLayout layout;
        std::string error;
        EXPECT_FALSE(assets::packFrames(c.frames, layout, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// The frames are handed over with zeta first, yet the plist is expected to list them by name.
TEST(SheetPack, PlistNamesEveryFrameWithItsRectangleAndTheTexture) {
    std::vector<SheetFrame> frames = {frame("zeta.png", 30, 20, 1), frame("alpha.png", 18, 18, 2)};
    SheetLayout layout;
    std::string error;
    ASSERT_TRUE(assets::packFrames(frames, layout, error)) << error;
    const std::string text = assets::sheetPlist(frames, layout, "sheet.png");

    // Group 1 is the name, 2 and 3 the position, and 4-5, 6-7 and 8-9 the size as given by frame,
    // sourceColorRect and sourceSize. The zero offset and the false for rotated are fixed in the
    // pattern, so a trimmed or rotated entry would not match and its name would be absent from the
    // list.
    const std::regex entry(
        "<key>([^<]+)</key>\\s*<dict>\\s*<key>frame</"
        "key>\\s*<string>\\{\\{(\\d+),(\\d+)\\},\\{(\\d+),(\\d+)\\}\\}"
        "</string>\\s*<key>offset</key>\\s*<string>\\{0,0\\}</string>\\s*<key>rotated</key>\\s*<false/>\\s*"
        "<key>sourceColorRect</key>\\s*<string>\\{\\{0,0\\},\\{(\\d+),(\\d+)\\}\\}</string>\\s*"
        "<key>sourceSize</key>\\s*<string>\\{(\\d+),(\\d+)\\}</string>");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        names.push_back(m[1]);
        // This lookup counts on packFrames leaving the caller's list in its order, with zeta.png
        // at 0 and alpha.png at 1.
        const SheetFrame& f = m[1] == "alpha.png" ? frames[1] : frames[0];
        EXPECT_EQ(std::stoi(m[2]), f.x);
        EXPECT_EQ(std::stoi(m[3]), f.y);
        // Nothing is trimmed, so all three sizes equal the full picture.
        for (int g : {4, 6, 8}) EXPECT_EQ(std::stoi(m[g]), f.image.width) << m[1];
        for (int g : {5, 7, 9}) EXPECT_EQ(std::stoi(m[g]), f.image.height) << m[1];
    }
    // Checks the order and also that each frame has exactly one matching entry.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha.png", "zeta.png"}));
    const std::string size =
        "<string>{" + std::to_string(layout.width) + "," + std::to_string(layout.height) + "}";
    // The line break and indentation are part of the searched text, so a change in the plist's
    // layout fails here as well.
    EXPECT_NE(text.find("<key>format</key>\n            <integer>2</integer>"), std::string::npos);
    EXPECT_NE(text.find("<key>size</key>\n            " + size), std::string::npos);
    EXPECT_NE(text.find("<key>textureFileName</key>\n            <string>sheet.png</string>"),
              std::string::npos);
}
