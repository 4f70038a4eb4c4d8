// Generated pictures: sizes, buttons inside their touch areas, label backgrounds, sheet frames, SVG links.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "PngIo.h"
#include "engine/render/Image.h"
#include "engine/render/PictureRuns.h"

using assets::Image;
namespace fs = std::filesystem;

namespace {

// These folders come from macros the build defines. Pictures and the sheet under test are read
// from kGen, the single frames the sheet was packed from come from kFrames, and kArt is searched
// for SVG sources.
const std::string kGen = TILVANE_GENERATED_DIR;
const std::string kArt = TILVANE_ART_DIR;
const std::string kFrames = TILVANE_FRAMES_DIR;

// Full-screen pictures have this same size in pixels, so one screen point is one picture pixel and
// the conversions below shift and flip but never scale.
constexpr int kScreenW = 720;
constexpr int kScreenH = 1280;

// Decodes a PNG on first use and keeps it until the process ends. Inserting into a std::map leaves
// references to other entries valid, so a caller may hold several pictures at once. A failed read
// is reported without stopping the test and its image is cached too, so the message comes once per
// name.
const Image& picture(const std::string& name) {
    static std::map<std::string, Image> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    Image img;
    std::string error;
    if (!assets::readPng(kGen + "/" + name, img, error)) ADD_FAILURE() << error;
    return cache.emplace(name, std::move(img)).first->second;
}

// Half-open pixel box, y downwards.
struct Box {
    // The far corner is exclusive, so the width is x1 - x0. A box with x1 <= x0 or y1 <= y0 is
    // empty, which findButton and overlap both rely on.
    int x0, y0, x1, y1;
};

// A touch rectangle in screen points (y up from the bottom of the 720 x 1280 screen), mapped
// into a picture of w x h centred on the screen (full-screen pictures simply cover it).
Box screenRect(double x, double y, double w, double h, int picW, int picH) {
    // Screen position of the picture's left and top edges. For a 600 x 400 popup they are 60 and
    // 840, so the area (164, 480) of 150 x 150 becomes columns 104 to 254 and rows 210 to 360.
    const double left = kScreenW / 2.0 - picW / 2.0;
    const double top = kScreenH / 2.0 + picH / 2.0;
    // The flip turns the rectangle's upper edge, y + h, into the smaller row. Rounding matters for
    // odd sizes: a 599-wide popup starts at 60.5, so x 100 gives 39.5 and becomes column 40.
    return {static_cast<int>(std::lround(x - left)), static_cast<int>(std::lround(top - (y + h))),
            static_cast<int>(std::lround(x - left + w)), static_cast<int>(std::lround(top - y))};
}

// The weights add up to 1, so the result stays within 0 to 255. Alpha is ignored: a see-through
// pixel counts with whatever colour it stores.
double luma(const std::uint8_t* p) {
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// Colour of the surface a button sits on: the median of a thin ring just outside its area.
std::array<int, 4> surroundColour(const Image& img, const Box& b) {
    // Each channel gets its own list and its own median, so the result can be a mix that no single
    // pixel has.
    std::array<std::vector<int>, 4> ch;
    for (int y = b.y0 - 6; y < b.y1 + 6; ++y) {
        for (int x = b.x0 - 6; x < b.x1 + 6; ++x) {
            // Leaves a gap of 3 pixels around the area and samples the 3 beyond it, so soft edges
            // at the border are not taken for the surface. For columns 104 to 254 the ring uses
            // columns 98 to 100 and 257 to 259.
            const bool inside = x >= b.x0 - 3 && x < b.x1 + 3 && y >= b.y0 - 3 && y < b.y1 + 3;
            if (inside || x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
            for (int c = 0; c < 4; ++c) ch[c].push_back(img.at(x, y)[c]);
        }
    }
    // A channel with no samples, when the whole ring lies off the picture, stays 0.
    std::array<int, 4> out{};
    for (int c = 0; c < 4; ++c) {
        if (ch[c].empty()) continue;
        // A median ignores a minority of odd pixels, such as a neighbouring button or a popup rim
        // crossed by one side of the ring, where a mean would shift. nth_element puts just the
        // middle value in place, which is cheaper than a full sort.
        std::nth_element(ch[c].begin(), ch[c].begin() + ch[c].size() / 2, ch[c].end());
        out[c] = ch[c][ch[c].size() / 2];
    }
    return out;
}

// A pixel differs when its alpha is more than 60 away or any one colour channel is more than 48
// away. On a surface of 200, a channel of 151 stands out and 152 does not. The limits leave room
// for gradients and soft shadows.
bool standsOut(const std::uint8_t* p, const std::array<int, 4>& bg) {
    if (std::abs(p[3] - bg[3]) > 60) return true;
    for (int c = 0; c < 3; ++c)
        if (std::abs(p[c] - bg[c]) > 48) return true;
    return false;
}

// The bounds may reach past the searched area, while the coverage counts pixels inside it, so the
// two answer different questions.
struct ButtonFound {
    Box bounds{0, 0, 0, 0};
    double coverage = 0;  // share of the area's pixels that stand out as the button's
};

// The button drawn at an area: every connected patch of pixels that stands out from the
// surrounding surface and reaches into the area, followed wherever it goes in the picture.
ButtonFound findButton(const Image& img, const Box& area) {
    const auto bg = surroundColour(img, area);
    // One mark per pixel, row by row, shared by all starting points, so a patch that enters the
    // area in several places is walked and counted once.
    std::vector<char> seen(static_cast<std::size_t>(img.width) * img.height, 0);
    ButtonFound found;
    // Starts inside out so that the first pixel found sets all four edges. If nothing stands out
    // it stays that way, and area() gives 0 for it.
    found.bounds = {img.width, img.height, -1, -1};
    long inside = 0;
    std::vector<std::pair<int, int>> stack;
    // Starting points are limited to the part of the area that lies on the picture, but the fill
    // from each one may run over the whole picture. That is how a button crossing its area's edge
    // is noticed.
    for (int sy = std::max(0, area.y0); sy < std::min(img.height, area.y1); ++sy) {
        for (int sx = std::max(0, area.x0); sx < std::min(img.width, area.x1); ++sx) {
            const std::size_t si = static_cast<std::size_t>(sy) * img.width + sx;
            if (seen[si] || !standsOut(img.at(sx, sy), bg)) continue;
            // Marked when pushed, not when popped; otherwise several neighbours could push the
            // same pixel and it would be counted more than once.
            seen[si] = 1;
            stack.push_back({sx, sy});
            // Uses its own stack instead of recursion, because a patch on a 720 x 1280 picture can
            // hold hundreds of thousands of pixels and would go too deep for the call stack.
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                found.bounds.x0 = std::min(found.bounds.x0, x);
                found.bounds.y0 = std::min(found.bounds.y0, y);
                // Adding 1 keeps the far edges exclusive, as in every Box.
                found.bounds.x1 = std::max(found.bounds.x1, x + 1);
                found.bounds.y1 = std::max(found.bounds.y1, y + 1);
                if (x >= area.x0 && x < area.x1 && y >= area.y0 && y < area.y1) ++inside;
                // Joins pixels along sides, not corners. A patch outside the area that touches the
                // button just diagonally is therefore not taken as part of it.
                const int nx[4] = {x + 1, x - 1, x, x};
                const int ny[4] = {y, y, y + 1, y - 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= img.width || ny[k] >= img.height) continue;
                    const std::size_t ni = static_cast<std::size_t>(ny[k]) * img.width + nx[k];
                    if (seen[ni] || !standsOut(img.at(nx[k], ny[k]), bg)) continue;
                    seen[ni] = 1;
                    stack.push_back({nx[k], ny[k]});
                }
            }
        }
    }
    // Divides by the whole area, including any part off the picture, so the area must not be
    // empty. In a 150 x 150 area, 1800 differing pixels give 0.08.
    found.coverage = static_cast<double>(inside) / ((area.x1 - area.x0) * (area.y1 - area.y0));
    return found;
}

// Empty and inside-out boxes count as 0. Without the test, a box inverted both ways would multiply
// two negative sides into a positive area.
long area(const Box& b) {
    return b.x1 > b.x0 && b.y1 > b.y0 ? static_cast<long>(b.x1 - b.x0) * (b.y1 - b.y0) : 0;
}

// For boxes that do not meet, the result is inside out in at least one direction, which area()
// turns into 0.
Box overlap(const Box& a, const Box& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Width of the orange rim around every popup card.
constexpr int kPopupRim = 16;

std::string str(const Box& b) {
    std::ostringstream s;
    s << "(" << b.x0 << "," << b.y0 << ")-(" << b.x1 << "," << b.y1 << ")";
    return s.str();
}

}  // namespace

// Sizes are checked with EXPECT, so one run reports every picture that is off instead of stopping
// at the first.
TEST(Pictures, HaveTheExactSizesTheScreensAskFor) {
    const std::vector<std::tuple<std::string, int, int>> sizes = {
        {"bg", 720, 1280},
        {"bg2", 720, 1280},
        {"button_select", 120, 120},
        {"button_undo", 94, 94},
        {"button_dim", 100, 100},
        {"hint_count", 27, 27},
        {"gesture_first", 526, 848},
        {"intro_bg_black", 720, 1280},
        {"intro_menu_play", 230, 230},
        {"intro_menu_score", 471, 65},
        {"map_menu_0", 720, 1280},
        {"map_menu_1", 720, 1280},
        {"map_menu_2", 720, 1280},
        {"map_menu_3", 720, 1280},
        {"map_prev", 112, 64},
        {"map_next", 112, 64},
        {"map_outline", 566, 710},
        {"map_thumb_frame", 70, 70},
        {"popup_success", 600, 500},
        {"popup_record", 560, 124},
        {"popup_clear", 600, 500},
        {"popup_setting", 599, 770},
        {"popup_message", 600, 400},
        {"msg_retry", 534, 121},
        {"msg_map", 545, 126},
        {"popup_setting_left", 107, 107},
        {"popup_setting_right", 107, 107},
        {"popup_fxmark", 63, 93},
        {"1_omark", 90, 90},
        {"2_omark", 90, 90},
        {"3_omark", 90, 90},
        {"4_omark", 90, 90},
        {"1_xmark", 90, 90},
        {"2_xmark", 90, 90},
        {"3_xmark", 90, 90},
        {"4_xmark", 90, 90},
    };
    for (const auto& [name, w, h] : sizes) {
        const Image& img = picture("Image/" + name + ".png");
        EXPECT_EQ(img.width, w) << name;
        EXPECT_EQ(img.height, h) << name;
    }
    const Image& particle = picture("particle/particle_boom.png");
    EXPECT_GT(particle.width, 0);
}

// The copies drawn above scale 1 are the same art at exactly twice the pixels: shrunk back by
// averaging each 2 x 2 block they give the picture itself, give or take the rasteriser's
// rounding (a copy of another source, a shifted or mis-sized one, or a sheet laid out otherwise
// is far off).
TEST(Pictures, EveryPictureHasACopyAtTwiceTheSizeOfTheSameArt) {
    if (!TILVANE_DETAIL_PICTURES) GTEST_SKIP() << "built without the copies at twice the size";
    int pictures = 0;
    // Walks the folder instead of a fixed list, so a newly added picture is covered at once. The
    // copies themselves are skipped here and reached through the picture they belong to.
    for (const auto& entry : fs::directory_iterator(kGen + "/Image")) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".png" || file.find("@2x") != std::string::npos) continue;
        if (file == "icon.png") continue;  // the window's icon, which the desktop scales itself
        ++pictures;
        const std::string stem = file.substr(0, file.size() - 4);
        ASSERT_TRUE(fs::exists(kGen + "/Image/" + stem + "@2x.png")) << stem << " has no copy";
        const Image& one = picture("Image/" + file);
        const Image& two = picture("Image/" + stem + "@2x.png");
        ASSERT_EQ(two.width, one.width * 2) << stem;
        ASSERT_EQ(two.height, one.height * 2) << stem;
        // Colours weighed by coverage: a see-through pixel's colour shows nowhere.
        double total = 0;
        int far = 0;
        for (int y = 0; y < one.height; ++y)
            for (int x = 0; x < one.width; ++x) {
                // Collects the block's average with colour already multiplied by alpha. Two solid
                // pixels of red 255 and two clear ones give red 127.5 and alpha 127.5; a small
                // pixel of red 255 and alpha 128 gives 128 for both, so the two agree within half
                // a level.
                double mean[4] = {0, 0, 0, 0};
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const std::uint8_t* p = two.at(2 * x + dx, 2 * y + dy);
                        for (int c = 0; c < 3; ++c) mean[c] += p[c] * p[3] / 255.0 / 4;
                        mean[3] += p[3] / 4.0;
                    }
                const std::uint8_t* q = one.at(x, y);
                // The pixel is judged by its worst channel, alpha included, so an error in one
                // channel is not thinned out by three good ones.
                double worst = std::fabs(mean[3] - q[3]);
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(mean[c] - q[c] * q[3] / 255.0));
                total += worst;
                far += worst > 48;
            }
        // The two limits catch different faults. The mean shows a slight difference spread over
        // the picture; the count shows a small region that is badly off, which the mean would
        // hide. In a 100 x 100 picture fewer than 100 pixels may be more than 48 away.
        const double pixels = static_cast<double>(one.width) * one.height;
        EXPECT_LT(total / pixels, 4.0) << stem << ": the copy is not the same art";
        EXPECT_LT(far, pixels / 100) << stem << ": " << far << " pixels far from the copy's";
    }
    EXPECT_GT(pictures, 30);  // the folder was read: the whole pictures, tiles and the sheet
}

// The game loads a picture's runs file instead of the picture when there is one: each must hold
// its picture's very pixels, and the stage list's large pictures (its first frame decodes them)
// must have theirs.
TEST(Pictures, EveryRunsFileHoldsThePixelsOfItsPicture) {
    std::vector<std::string> withRuns;
    for (const auto& entry : fs::directory_iterator(kGen + "/Image")) {
        if (entry.path().extension() != ".runs") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator are needed: without them C++ reads the
        // line as the declaration of a function. The file is opened in binary mode so that the
        // bytes reach the decoder unchanged.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        tv::Image runs;
        std::string error;
        ASSERT_TRUE(
            tv::runs::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), runs, error))
            << error;
        const std::string png = "Image/" + entry.path().stem().string() + ".png";
        const Image& drawn = picture(png);
        // Sizes are compared before pixels, since two pictures of different shape, such as 2 x 8
        // and 4 x 4, can hold equally long pixel data.
        ASSERT_EQ(runs.width, drawn.width);
        ASSERT_EQ(runs.height, drawn.height);
        EXPECT_TRUE(runs.rgba == drawn.rgba) << "the runs differ from " << png;
        withRuns.push_back(entry.path().stem().string());
    }
    // The loop above passes when the folder has no runs files at all, so the names that must have
    // one are asked for here.
    for (const char* name : {"map_menu_0", "map_menu_1", "map_menu_2", "map_menu_3", "map_outline", "bg"})
        EXPECT_NE(std::find(withRuns.begin(), withRuns.end(), name), withRuns.end())
            << name << " has no runs file";
}

// Turns each touch area into picture pixels, finds what is drawn there and compares the two. A
// button smaller than its area is fine within limits; one reaching beyond it would have parts that
// do not answer a touch.
TEST(Pictures, EveryButtonLiesInsideTheAreaThatAnswersIt) {
    struct Area {
        const char* picture;
        const char* what;
        double x, y, w, h;  // screen points, y up
    };
    // The two backgrounds need their own rows because the lower buttons sit in different places,
    // fill at x 550 on one and at x 32 on the other, while the upper three share their positions.
    const std::vector<Area> areas = {
        {"bg", "fill", 550, 195, 145, 145},
        {"bg", "mark", 400, 175, 145, 145},
        {"bg", "auto-fill", 283, 195, 115, 115},
        {"bg", "hint", 50, 195, 115, 115},
        {"bg2", "fill", 32, 175, 145, 145},
        {"bg2", "mark", 165, 175, 145, 145},
        {"bg2", "auto-fill", 303, 195, 115, 115},
        {"bg2", "hint", 561, 195, 115, 115},
        {"bg", "restart", 448, 1205, 62, 62},
        {"bg", "stage list", 529, 1205, 62, 62},
        {"bg", "settings", 615, 1205, 62, 62},
        {"bg2", "restart", 448, 1205, 62, 62},
        {"bg2", "stage list", 529, 1205, 62, 62},
        {"bg2", "settings", 615, 1205, 62, 62},
        {"popup_success", "next", 120, 550, 160, 160},
        {"popup_success", "map", 290, 550, 160, 160},
        {"popup_success", "exit", 460, 550, 160, 160},
        {"popup_success", "comment", 300, 390, 160, 160},
        {"popup_message", "ok", 164, 480, 150, 150},
        {"popup_message", "cancel", 405, 480, 150, 150},
        {"popup_setting", "resume", 100, 284, 125, 125},
        {"popup_setting", "map", 296, 284, 125, 125},
        {"popup_setting", "sound", 490, 284, 125, 125},
        {"popup_setting", "filled style 1", 235, 725, 100, 100},
        {"popup_setting", "filled style 2", 335, 725, 100, 100},
        {"popup_setting", "filled style 3", 435, 725, 100, 100},
        {"popup_setting", "filled style 4", 535, 725, 100, 100},
        {"popup_setting", "empty style 1", 235, 590, 100, 100},
        {"popup_setting", "empty style 2", 335, 590, 100, 100},
        {"popup_setting", "empty style 3", 435, 590, 100, 100},
        {"popup_setting", "empty style 4", 535, 590, 100, 100},
        // The stage tabs, in the stage-select layer's coordinates raised by its 120-point offset.
        {"map_menu_0", "tab 0", 20, 1120, 156, 110},
        {"map_menu_0", "tab 1", 190, 1130, 156, 110},
        {"map_menu_0", "tab 2", 360, 1130, 156, 110},
        {"map_menu_0", "tab 3", 535, 1130, 156, 110},
        {"map_menu_2", "tab 2", 360, 1130, 156, 110},
        {"map_menu_3", "tab 3", 535, 1130, 156, 110},
    };
    for (const Area& a : areas) {
        const Image& img = picture(std::string("Image/") + a.picture + ".png");
        Box box = screenRect(a.x, a.y, a.w, a.h, img.width, img.height);
        // A picture narrower than the screen is a popup. The "comment" area of popup_success ends
        // at row 500, the very bottom of the picture, and is cut to 484. The cut box then also
        // serves as the area in the checks below.
        if (img.width < kScreenW) {
            // A popup's own rim is no button: look only inside its card.
            box = {std::max(box.x0, kPopupRim), std::max(box.y0, kPopupRim),
                   std::min(box.x1, img.width - kPopupRim), std::min(box.y1, img.height - kPopupRim)};
        }
        const ButtonFound b = findButton(img, box);
        const std::string where =
            std::string(a.picture) + " " + a.what + " area " + str(box) + " button " + str(b.bounds);
        // Coverage counts the differing pixels themselves, while the size check uses the bounding
        // box, so a thin ring or an open icon can pass. For an area of 145 x 145 the limits are
        // 1682 differing pixels and a bounding box of 7359.
        EXPECT_GE(b.coverage, 0.08) << where << ": no button drawn there";
        EXPECT_GE(area(b.bounds), 0.35 * area(box)) << where << ": the button is too small for its area";
        // Patches are followed beyond the area, so this also fails when a button touches some
        // other drawing outside and the two merge into one patch.
        EXPECT_TRUE(b.bounds.x0 >= box.x0 && b.bounds.y0 >= box.y0 && b.bounds.x1 <= box.x1 &&
                    b.bounds.y1 <= box.y1)
            << where << ": the button reaches outside its area";
    }
}

TEST(Pictures, HandSlotOfTheSettingsPopupSitsOnItsToggleArea) {
    // The hand picture is placed 16.5 points above the toggle area's centre, so its slot follows the
    // picture: the slot must still take up most of the area and be centred on it across.
    const Image& img = picture("Image/popup_setting.png");
    // In the 599 x 770 popup this becomes columns 310 to 417 and rows 468 to 575, with its centre
    // across at 363.5.
    const Box toggle = screenRect(370, 450, 107, 107, img.width, img.height);
    const ButtonFound slot = findButton(img, toggle);
    // Measures the shared part, not the slot's own size, so a large slot that has drifted away
    // from the toggle area does not pass.
    EXPECT_GE(area(overlap(slot.bounds, toggle)), 0.7 * area(toggle)) << str(slot.bounds);
    EXPECT_NEAR((slot.bounds.x0 + slot.bounds.x1) / 2.0, (toggle.x0 + toggle.x1) / 2.0, 6.0);
    // The slot surrounds the picture the game puts at (360, 265) of the popup, 107 x 107.
    const double cx = 360, cy = img.height - 265;
    // The hand picture spans columns 306.5 to 413.5 and rows 451.5 to 558.5. The slot must thus
    // begin above the toggle area's first row, 468, which is why this test does not ask for the
    // slot to lie inside the area.
    EXPECT_TRUE(slot.bounds.x0 <= cx - 53.5 && slot.bounds.x1 >= cx + 53.5 && slot.bounds.y0 <= cy - 53.5 &&
                slot.bounds.y1 >= cy + 53.5)
        << str(slot.bounds);
}

TEST(Pictures, ChosenStageTabStandsOutFromTheOthers) {
    // Tab 0 becomes columns 20 to 176 and rows 50 to 160; the other three are placed 10 points
    // higher on the screen, so their rows run from 40 to 150.
    const Box tabs[4] = {
        screenRect(20, 1120, 156, 110, 720, 1280), screenRect(190, 1130, 156, 110, 720, 1280),
        screenRect(360, 1130, 156, 110, 720, 1280), screenRect(535, 1130, 156, 110, 720, 1280)};
    // The number in the file name is the tab drawn as chosen. Tabs are compared within one
    // picture, so the overall brightness of the artwork does not matter.
    for (int chosen = 0; chosen < 4; ++chosen) {
        const Image& img = picture("Image/map_menu_" + std::to_string(chosen) + ".png");
        double bright[4];
        for (int t = 0; t < 4; ++t) {
            double sum = 0;
            long n = 0;
            for (int y = tabs[t].y0; y < tabs[t].y1; ++y)
                for (int x = tabs[t].x0; x < tabs[t].x1; ++x, ++n) sum += luma(img.at(x, y));
            // The average is taken over the whole 156 x 110 rectangle, lettering and gaps
            // included, so the tab's surface must differ enough to carry it.
            bright[t] = sum / n;
        }
        for (int t = 0; t < 4; ++t) {
            if (t != chosen) {
                EXPECT_GT(bright[chosen], bright[t] + 25) << "map_menu_" << chosen << " tab " << t;
            }
        }
    }
}

// The game writes these labels over the pictures, so what is tested is the empty place where each
// text will stand.
TEST(Pictures, LabelsHaveTheBackgroundTheirTextColourNeeds) {
    struct Zone {
        const char* picture;
        const char* what;
        Box box;  // picture pixels
        bool light;
    };
    // Boxes count rows downwards while the notes give some positions in screen points upwards:
    // text at y 1151 is centred on row 1280 - 1151 = 129, the middle of rows 120 to 138.
    const std::vector<Zone> zones = {
        // black "000042 broken", right-aligned at x 420, y 1151
        {"bg", "world count", {250, 120, 418, 138}, true},
        {"bg2", "world count", {250, 120, 418, 138}, true},
        // white time, right-aligned at x 686
        {"bg", "time", {628, 118, 686, 140}, false},
        {"bg2", "time", {628, 118, 686, 140}, false},
        // white size label "10x" at (7, 1175) and stage label "(23)" at (320, 1185)
        {"bg", "size label", {7, 40, 110, 104}, false},
        {"bg", "stage label", {320, 50, 400, 94}, false},
        // black position line on the record bar, right-aligned at bar x 455
        {"intro_menu_score", "record text", {190, 12, 455, 52}, true},
        // orange page label between the page buttons
        {"map_menu_1", "page label", {290, 1072, 430, 1112}, true},
        // the success popup's two lines, orange and ink, on their plate (right edge 30 in)
        {"popup_record", "world count and time", {24, 14, 536, 110}, true},
        // what the all-clear popup says, ink under its heading, centred at (300, 407)
        {"popup_clear", "all-clear line", {80, 392, 520, 422}, true},
        // dark question text laid over the middle of the question popup
        {"popup_message", "question", {50, 90, 550, 205}, true},
    };
    for (const Zone& z : zones) {
        const Image& img = picture(std::string("Image/") + z.picture + ".png");
        // Keeps the darkest and the brightest pixel instead of an average, so a single spot or
        // line crossing the label's place is enough to fail.
        double lo = 255, hi = 0;
        for (int y = z.box.y0; y < z.box.y1; ++y)
            for (int x = z.box.x0; x < z.box.x1; ++x) {
                lo = std::min(lo, luma(img.at(x, y)));
                hi = std::max(hi, luma(img.at(x, y)));
            }
        // A light zone must stay above 190 everywhere and a dark one below 90. Middle tones
        // satisfy neither, since neither black nor white text reads well on them.
        if (z.light) {
            EXPECT_GT(lo, 190) << z.picture << " " << z.what;
        } else {
            EXPECT_LT(hi, 90) << z.picture << " " << z.what;
        }
    }
}

TEST(Pictures, BoardAreaIsACalmDarkSurface) {
    for (const char* name : {"bg", "bg2"}) {
        const Image& img = picture(std::string("Image/") + name + ".png");
        // Board area (5, 330)-(720, 1155) on screen, below the label strip at its top.
        long dark = 0, total = 0;
        // The board's top edge, y 1155, is row 125, and its bottom edge, y 330, is row 950; the
        // first 25 rows are left out for the labels. Of the 572,000 pixels, fewer than 5,720 may
        // be bright or see-through.
        for (int y = 150; y < 950; ++y)
            for (int x = 5; x < 720; ++x, ++total)
                if (luma(img.at(x, y)) < 70 && img.at(x, y)[3] == 255) ++dark;
        EXPECT_GT(static_cast<double>(dark) / total, 0.99) << name;
    }
}

// Checks single pixels for exactly full or exactly no alpha. A half-covered edge pixel fails
// either way, so a new probe should be placed clear of smoothed edges.
TEST(Pictures, ClearAndSolidWhereTheGameDrawsOverOrUnder) {
    struct Probe {
        const char* picture;
        int x, y;
        bool solid;  // alpha 255, or else alpha 0
    };
    // Coordinates are picture pixels with y downwards. In the 566-wide map_outline, x 1 and x 564
    // are the second column from the left and from the right.
    const std::vector<Probe> probes = {
        {"button_select", 60, 60, false},
        {"button_select", 60, 6, true},  // ring around a clear centre
        {"button_select", 0, 0, false},
        {"button_undo", 47, 47, true},
        {"button_undo", 1, 1, false},
        {"button_dim", 2, 2, false},  // a disc: the corners stay clear
        {"hint_count", 13, 14, true},
        {"hint_count", 0, 0, false},
        {"intro_menu_play", 115, 115, true},
        {"intro_menu_play", 2, 2, false},
        {"map_outline", 283, 355, false},
        {"map_outline", 1, 355, true},
        {"map_outline", 564, 355, true},
        // a thumbnail's frame: a narrow margin, the picture shows through the rest
        {"map_thumb_frame", 35, 35, false},
        {"map_thumb_frame", 4, 35, false},
        {"map_thumb_frame", 1, 35, true},
        {"map_thumb_frame", 35, 68, true},
        {"popup_record", 280, 62, true},
        {"map_prev", 56, 32, true},
        {"map_prev", 0, 0, false},
        {"map_next", 56, 32, true},
        {"msg_retry", 3, 3, false},
        {"msg_map", 3, 3, false},
        {"popup_fxmark", 31, 46, true},
        {"popup_fxmark", 2, 90, false},
        {"popup_success", 300, 250, true},
        {"popup_message", 300, 200, true},
        {"popup_setting", 300, 385, true},
        {"popup_clear", 300, 250, true},
        {"gesture_first", 263, 424, true},
        {"1_xmark", 3, 3, true},
        {"bg", 0, 0, true},
        {"intro_bg_black", 700, 1270, true},
        {"map_menu_0", 710, 1270, true},
    };
    for (const Probe& p : probes) {
        const Image& img = picture(std::string("Image/") + p.picture + ".png");
        // Has to end the test on a bad coordinate, because the next line reads the pixel.
        ASSERT_TRUE(p.x < img.width && p.y < img.height) << p.picture;
        const int alpha = img.at(p.x, p.y)[3];
        if (p.solid) {
            EXPECT_EQ(alpha, 255) << p.picture << " at " << p.x << "," << p.y;
        } else {
            EXPECT_EQ(alpha, 0) << p.picture << " at " << p.x << "," << p.y;
        }
    }
}

namespace {

// x and y are the frame's corner in the sheet. srcW and srcH are the size of the picture before
// packing and differ from w and h when a packer trims clear borders.
struct PlistFrame {
    int x, y, w, h, srcW, srcH;
};

// Reads the frame list the way the game's cache will see it, independently of the packer.
std::map<std::string, PlistFrame> readSheetPlist(const std::string& text) {
    std::map<std::string, PlistFrame> frames;
    // Expects the frame entry first in each dict, in the form {{x,y},{w,h}}. The skip to
    // sourceSize is lazy so that it stops at the nearest one; a greedy skip would run on to the
    // last frame's and swallow all those between. [\s\S] is used because a dot does not match line
    // breaks.
    const std::regex entry(
        "<key>([^<]+\\.png)</key>\\s*<dict>\\s*<key>frame</"
        "key>\\s*<string>\\{\\{(\\d+),(\\d+)\\},\\{(\\d+),(\\d+)\\}\\}"
        "</string>[\\s\\S]*?<key>sourceSize</key>\\s*<string>\\{(\\d+),(\\d+)\\}</string>");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        // A name listed twice keeps its last entry and counts once.
        frames[m[1]] = {std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
                        std::stoi(m[5]), std::stoi(m[6]), std::stoi(m[7])};
    }
    return frames;
}

// A file that cannot be opened gives an empty string, not an error, so callers must check what
// they get.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(SpriteSheet, ListsEveryFrameTheGameNamesAtItsSizeWithTheFramePixels) {
    const std::string text = readText(kGen + "/Image/nemo_sheet2.plist");
    ASSERT_FALSE(text.empty());
    const auto frames = readSheetPlist(text);
    const Image& sheet = picture("Image/nemo_sheet2.png");
    // The list must state the real size of the picture beside it; a list left over from a
    // differently sized sheet is caught here.
    EXPECT_NE(text.find("<string>{" + std::to_string(sheet.width) + "," + std::to_string(sheet.height) +
                        "}</string>"),
              std::string::npos);
    EXPECT_NE(text.find("<string>nemo_sheet2.png</string>"), std::string::npos);

    const std::vector<std::pair<std::string, int>> expected = {
        {"block_cover_new.png", 90}, {"block_cover_linear.png", 90},
        {"1_omark.png", 90},         {"2_omark.png", 90},
        {"3_omark.png", 90},         {"4_omark.png", 90},
        {"1_xmark.png", 90},         {"2_xmark.png", 90},
        {"3_xmark.png", 90},         {"4_xmark.png", 90},
        {"map_icon.png", 92},        {"dot_05.png", 18},
    };
    // The loop below finds missing names; this count is what finds extra ones.
    EXPECT_EQ(frames.size(), expected.size());
    for (const auto& [name, side] : expected) {
        auto it = frames.find(name);
        ASSERT_NE(it, frames.end()) << name << " missing";
        const PlistFrame& f = it->second;
        EXPECT_EQ(f.w, side) << name;
        EXPECT_EQ(f.h, side) << name;
        // Equal packed and source sizes mean the frame was stored whole, with no border cut away.
        EXPECT_EQ(f.srcW, side) << name;
        EXPECT_EQ(f.srcH, side) << name;
        // These stop the test because the pixel loop below would otherwise read past the edge of
        // the sheet.
        ASSERT_LE(f.x + f.w, sheet.width) << name;
        ASSERT_LE(f.y + f.h, sheet.height) << name;

        Image source;
        std::string error;
        ASSERT_TRUE(assets::readPng(kFrames + "/" + name, source, error)) << error;
        // Packing should copy pixels unchanged, so all four bytes must match exactly, with no
        // tolerance.
        int wrong = 0;
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x)
                if (!std::equal(source.at(x, y), source.at(x, y) + 4, sheet.at(f.x + x, f.y + y))) ++wrong;
        EXPECT_EQ(wrong, 0) << name << " differs from its source picture";
    }
    // Opaque frames: the thumbnail square and the cell tile (grid lines are drawn over its edges).
    for (const char* name :
         {"dot_05.png", "block_cover_new.png", "1_omark.png", "2_omark.png", "3_omark.png", "4_omark.png"}) {
        // at() throws for an unknown name, but the loop above has already ended the test if one of
        // these frames is missing.
        const PlistFrame& f = frames.at(name);
        int clear = 0;
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x)
                if (sheet.at(f.x + x, f.y + y)[3] != 255) ++clear;
        EXPECT_EQ(clear, 0) << name << " has see-through pixels";
    }
    const PlistFrame& dot = frames.at("dot_05.png");
    // The frame is 18 x 18, so this is a pixel at its middle. White matters because multiplying by
    // a tint can darken a colour but not brighten it.
    EXPECT_GT(luma(sheet.at(dot.x + 9, dot.y + 9)), 250)
        << "dot_05 is tinted by the game, so it must be white";
}

// The board draws a mark over a tile at run time, while the settings popup shows one ready-made
// picture. This lays the mark over the tile itself and expects the preview to look the same.
TEST(SpriteSheet, SettingsPreviewsShowTheSameMarksAsTheBoard) {
    Image tile;
    std::string error;
    ASSERT_TRUE(assets::readPng(kFrames + "/block_cover_new.png", tile, error)) << error;
    for (int style = 1; style <= 4; ++style) {
        for (const char* kind : {"omark", "xmark"}) {
            const std::string name = std::to_string(style) + "_" + kind + ".png";
            Image mark;
            ASSERT_TRUE(assets::readPng(kFrames + "/" + name, mark, error)) << error;
            const Image& preview = picture("Image/" + name);
            ASSERT_EQ(preview.width, mark.width);
            ASSERT_EQ(preview.height, mark.height);
            int worst = 0;
            for (int y = 0; y < mark.height; ++y)
                for (int x = 0; x < mark.width; ++x) {
                    const double a = mark.at(x, y)[3] / 255.0;
                    for (int c = 0; c < 3; ++c) {
                        // Ordinary blending with colours not yet multiplied by alpha. A mark of
                        // 200 with alpha 51, a fifth, over a tile of 100 gives 40 + 80 = 120.
                        const double want = mark.at(x, y)[c] * a + tile.at(x, y)[c] * (1 - a);
                        worst = std::max(
                            worst, static_cast<int>(std::lround(std::fabs(want - preview.at(x, y)[c]))));
                    }
                }
            // Tolerates small rounding differences, but the limit applies to the worst channel of
            // the worst pixel, so a single value 9 levels off fails.
            EXPECT_LE(worst, 8) << name << ": the preview is not the board's mark on a tile";
        }
    }
}

TEST(ArtSources, EveryLinkedPictureExistsBesideOrBelowItsSvg) {
    // rsvg-convert draws nothing, silently, for a link it cannot follow: one outside the SVG's own
    // folder, or a missing file.
    const std::regex href("href=\"([^\"]*)\"");
    int files = 0, links = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kArt)) {
        if (entry.path().extension() != ".svg") continue;
        ++files;
        const std::string text = readText(entry.path().string());
        // rfind with position 0 tests just the start of the text. An XML declaration or a blank
        // line ahead of the comment fails, and so does a file that could not be read.
        EXPECT_EQ(text.rfind("<!--", 0), 0u)
            << entry.path() << " does not open with a comment saying what it is";
        // The pattern looks for the attribute's ending, so xlink:href is matched as well as plain
        // href.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), href); it != std::sregex_iterator();
             ++it) {
            const std::string link = (*it)[1];
            // A link starting with # names an element inside the same SVG, such as a gradient, so
            // there is no file to look for.
            if (!link.empty() && link[0] == '#') continue;
            ++links;
            // Turns down parent folders, absolute paths and anything with a scheme, such as a web
            // address or embedded data.
            EXPECT_TRUE(link.find("..") == std::string::npos && link[0] != '/' &&
                        link.find(':') == std::string::npos)
                << entry.path() << " links outside its folder: " << link;
            EXPECT_TRUE(fs::exists(entry.path().parent_path() / link))
                << entry.path() << " links to missing " << link;
        }
    }
    // With a wrong or empty folder the loops would run zero times and pass; these minimums make
    // that fail.
    EXPECT_GT(files, 40);
    EXPECT_GT(links, 30);
}
