// The game at twice the frame's pixels (a 2x display, a large window): every node in the same
// place in points, the same look, and text and pictures drawn sharp rather than stretched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "GameE2e.h"

namespace game {
namespace {

// Luma of a pixel of `pic` at frame pixel (x, y).
double luma(const e2e::Picture& pic, int x, int y) {
    const tv::Color4B c = pic.at(x, y);
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// What the larger frame shows finer than a picture stretched from the smaller one: inside each
// 2 x 2 block of pixels, the luma's spread (largest less smallest). A picture doubled pixel for
// pixel has none on the blocks it was doubled onto, one stretched smoothly very little; an edge
// drawn at the frame's own pixels falls inside blocks. Blocks are taken on the alignment that
// gives the least, so a doubling off by a pixel counts as the doubling it is. Returns the sum of
// the spreads over the region (a rectangle in points), and the number of blocks in `blocksOut`.
double finerThanDoubled(const e2e::Picture& pic, const tv::Rect& r, int& blocksOut) {
    const int x0 = static_cast<int>(std::floor(r.getMinX())) * 2,
              x1 = static_cast<int>(std::ceil(r.getMaxX())) * 2;
    const int y0 = pic.height - static_cast<int>(std::ceil(r.getMaxY())) * 2;
    const int y1 = pic.height - static_cast<int>(std::floor(r.getMinY())) * 2;
    double least = -1;
    blocksOut = 0;
    for (int oy = 0; oy < 2; ++oy)
        for (int ox = 0; ox < 2; ++ox) {
            double sum = 0;
            int blocks = 0;
            for (int y = y0 + oy; y + 1 < y1; y += 2)
                for (int x = x0 + ox; x + 1 < x1; x += 2) {
                    const double v[4] = {luma(pic, x, y), luma(pic, x + 1, y), luma(pic, x, y + 1),
                                         luma(pic, x + 1, y + 1)};
                    sum += *std::max_element(v, v + 4) - *std::min_element(v, v + 4);
                    ++blocks;
                }
            if (least < 0 || sum < least) {
                least = sum;
                blocksOut = blocks;
            }
        }
    return least;
}

// The mean colour difference between the first picture and the second one shrunk to its size by
// averaging each 2 x 2 block.
double meanDifferenceShrunk(const e2e::Picture& one, const e2e::Picture& two) {
    double total = 0;
    for (int y = 0; y < one.height; ++y)
        for (int x = 0; x < one.width; ++x) {
            const tv::Color4B a = one.at(x, y);
            const tv::Color4B q[4] = {two.at(2 * x, 2 * y), two.at(2 * x + 1, 2 * y),
                                      two.at(2 * x, 2 * y + 1), two.at(2 * x + 1, 2 * y + 1)};
            total += std::fabs((q[0].r + q[1].r + q[2].r + q[3].r) / 4.0 - a.r) +
                     std::fabs((q[0].g + q[1].g + q[2].g + q[3].g) / 4.0 - a.g) +
                     std::fabs((q[0].b + q[1].b + q[2].b + q[3].b) / 4.0 - a.b);
        }
    return total / (3.0 * one.width * one.height);
}

TEST(HighDpi, TwiceTheFrameShowsEveryScreenInTheSamePlaceAndSharper) {
    // The stage list and the play screen with a few marks, each shot with its dump.
    Script script;
    script.titleToStageList().wait(1.0).shot("list.png").dump("list.json");
    script.tap(stageIcon(0)).wait(1.2).tap(kAnywhere).wait(0.6);
    script.tap(cellOnScreen(5, 1, 0)).wait(0.4).tap(cellOnScreen(5, 0, 1)).wait(3.0);
    script.shot("play.png").dump("play.json").quit();

    e2e::TempDir work, data1, data2;
    e2e::writeFile(work.file("script.txt"), script.text());
    auto run = [&](const char* frame, const std::string& dataDir, const std::string& out) {
        std::filesystem::create_directories(work.file(out));
        const e2e::RunResult r =
            e2e::runProgram({"--headless", "--frame", frame, "--data-dir", dataDir, "--ranking-url",
                             "http://127.0.0.1:1/", "--script", "../script.txt"},
                            work.file(out), 90);
        ASSERT_TRUE(r.exited && r.status == 0) << frame << ": " << r.err;
    };
    run("720x1280", data1.path(), "one");
    run("1440x2560", data2.path(), "two");

    for (const char* screen : {"list", "play"}) {
        SCOPED_TRACE(screen);
        const std::string s = screen;
        // Layout is in points: the two trees are the same to the last digit, labels included.
        const std::string dumpOne = e2e::readFile(work.file("one/" + s + ".json"));
        ASSERT_FALSE(dumpOne.empty());
        EXPECT_EQ(dumpOne, e2e::readFile(work.file("two/" + s + ".json")));

        e2e::Picture one, two;
        ASSERT_TRUE(e2e::readPng(work.file("one/" + s + ".png"), one));
        ASSERT_TRUE(e2e::readPng(work.file("two/" + s + ".png"), two));
        ASSERT_EQ(one.width, 720);
        ASSERT_EQ(two.width, 1440);
        ASSERT_EQ(two.height, 2560);
        // The same look: shrunk back, the larger frame is the smaller one within rounding.
        const double diff = meanDifferenceShrunk(one, two);
        EXPECT_LT(diff, 3.0) << "mean difference " << diff;  // measured 1.9 and 2.1
    }

    // Sharp: text and pictures show edges inside the larger frame's 2 x 2 blocks, which a
    // picture drawn at the smaller size and stretched cannot have.
    e2e::Picture two;
    ASSERT_TRUE(e2e::readPng(work.file("two/play.png"), two));
    const Json tree = [&] {
        Json t;
        EXPECT_TRUE(e2e::parseJson(e2e::readFile(work.file("two/play.json")), t));
        return t;
    }();
    struct Part {
        const char* what;
        std::function<bool(const Json&)> pick;
        double least;
    };
    const Part parts[] = {
        // Measured: 10.3 to 10.6 for the labels, 3.1 to 3.6 with their pictures stretched; 3.9
        // for the pictures, 1.7 stretched (headless frames double a stretched picture's pixels).
        {"labels", [](const Json& n) { return type(n) == "Label" && !text(n).empty(); }, 6.0},
        {"pictures",  // the tool buttons, the hint badge, the marks: not the flat tiles and backgrounds
         [](const Json& n) {
             return type(n) == "Sprite" &&
                    (image(n).rfind("Image/button_", 0) == 0 || image(n) == "Image/hint_count.png" ||
                     frame(n).find("mark.png") != std::string::npos);
         },
         2.6},
    };
    for (const Part& part : parts) {
        double sum = 0;
        int blocks = 0, nodes = 0;
        for (const Json* n : findAll(tree, part.pick)) {
            if (!visible(*n)) continue;
            int b = 0;
            sum += finerThanDoubled(two, box(*n), b);
            blocks += b;
            ++nodes;
        }
        ASSERT_GT(nodes, 0) << part.what;
        const double finer = sum / blocks;
        std::printf("%s (%d): %.3f of luma spread inside the 2 x 2 blocks\n", part.what, nodes, finer);
        EXPECT_GT(finer, part.least) << part.what << ": stretched, not drawn at the frame's pixels";
    }
}

}  // namespace
}  // namespace game
