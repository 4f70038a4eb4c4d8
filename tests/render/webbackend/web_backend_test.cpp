// The browser backend's fonts, pictures and input rules, on the desktop: text measured and drawn
// by stb_truetype must land where SDL_ttf puts it (the page's screens are compared with the
// desktop's), pictures decoded by stb_image must be libpng's pixels and refused alike.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/backend/web/WebInput.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"

namespace {

const std::string kFont = TILVANE_RENDER_TEST_FONT;
// widthSlack() and the picture height check compare font paths with this string, so a test must
// pass this very path to get the fallback's wider allowance.
const std::string kFallback = TILVANE_FALLBACK_FONT;

// The box is inclusive on all four sides. It starts inside out, so the first inked pixel sets
// every side; a picture without ink keeps x1 and y1 at -1.
struct Ink {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    long coverage = 0;  // sum of alpha / 255
};

// Reads 8-bit RGBA with alpha as the fourth byte. The pitch is in bytes and may exceed width * 4,
// because SDL may pad its rows.
Ink inkOf(const uint8_t* rgba, int width, int height, int pitch) {
    Ink ink;
    long sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t a =
                rgba[static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x) * 4 + 3];
            // Faint pixels count towards the coverage although they are left out of the box: the
            // sum compares the weight of the glyphs, the box only where their solid part lies.
            sum += a;
            if (a < 128) continue;
            ink.x0 = std::min(ink.x0, x);
            ink.y0 = std::min(ink.y0, y);
            ink.x1 = std::max(ink.x1, x);
            ink.y1 = std::max(ink.y1, y);
        }
    // Dividing once at the end keeps the faint pixels: alphas 200 and 100 give 300 / 255 = 1,
    // where dividing each would give 0.
    ink.coverage = sum / 255;
    return ink;
}

// What SDL_ttf makes of one line: its size, metrics and the ink of its picture.
struct Desktop {
    int height = 0, lineSkip = 0, width = 0;
    int pictureW = 0, pictureH = 0;
    Ink ink;
};

// The reference side of the font tests. A font that does not open leaves every number at 0, which
// a caller has to check before comparing.
Desktop desktopLine(const std::string& font, int px, int outline, const std::string& text) {
    Desktop d;
    TTF_Font* f = TTF_OpenFont(font.c_str(), px);
    if (!f) return d;
    // The outline is a state of the font object, so it has to be set before anything is measured
    // or rendered.
    if (outline > 0) TTF_SetFontOutline(f, outline);
    d.height = TTF_FontHeight(f);
    d.lineSkip = TTF_FontLineSkip(f);
    int h = 0;
    // The height returned here is dropped; the line height compared in the tests is
    // TTF_FontHeight's.
    TTF_SizeUTF8(f, text.c_str(), &d.width, &h);
    if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255})) {
        // SDL_ttf's blended surface has its own channel order. RGBA32 means the bytes R, G, B, A
        // in memory on every platform, which is what inkOf() indexes.
        if (SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0)) {
            d.pictureW = c->w;
            d.pictureH = c->h;
            // The ink is taken while the converted surface is alive; only plain numbers leave this
            // function.
            d.ink = inkOf(static_cast<const uint8_t*>(c->pixels), c->w, c->h, c->pitch);
            SDL_FreeSurface(c);
        }
        SDL_FreeSurface(s);
    }
    TTF_CloseFont(f);
    return d;
}

// SDL_ttf is started once for the whole suite, as it is needed for the reference lines only. The
// engine's font functions keep their state outside any object, so it is reset after each test and
// none depends on what an earlier one loaded.
class WebFontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0); }
    static void TearDownTestSuite() { TTF_Quit(); }
    void TearDown() override {
        tv::font::setFallback("");
        tv::font::purgeCache();
    }
};

// How far a line may run from the desktop's. The game's font carries little hinting: FreeType
// moves an advance by a pixel here and there, and a long line gathers a few. The fallback font
// is hinted hard, which widens its letters by up to a pixel each at small sizes: only glyphs
// the game's font lacks are drawn in it.
int widthSlack(const std::string& font, const std::string& text, int width) {
    if (font == kFallback) return 2 + width * 4 / 100;
    // Grows with the length in bytes, one more pixel per 12: "Tilvane" may differ by 1, the 19
    // characters of "WORLD 000000 broken" by 2.
    return 1 + static_cast<int>(text.size()) / 12;
}

// Anti-aliased tops and bottoms cross the half-coverage line a pixel apart now and then; large
// sizes a little more.
int inkSlack(int px) {
    // Integer division makes steps: 1 up to 39 px, 2 for 41 and 55, 3 for 88.
    return 1 + px / 40;
}

// Each line goes through metrics(), measure() and render(), and each result is held against
// SDL_ttf's for the same font, size and text. Vertical metrics must match exactly, since a pixel
// there would shift every line of a layout; widths and ink get the slack above.
TEST_F(WebFontTest, LinesHaveTheDesktopsMetricsSizeAndPlace) {
    const std::vector<std::string> fonts = {kFont, kFallback};
    const std::vector<std::string> texts = {"5x",     "(1)", "10 / 16", "Tilvane", "WORLD 000000 broken",
                                            "No Play"};
    for (const std::string& font : fonts)
        for (int px : {12, 16, 22, 30, 41, 55, 88})
            for (const std::string& text : texts) {
                // The loops share one test body, so the trace is what tells which font, size and
                // text failed.
                SCOPED_TRACE(font + " at " + std::to_string(px) + " px: \"" + text + "\"");
                const Desktop d = desktopLine(font, px, 0, text);
                // Stops here if SDL_ttf could not open the font; otherwise the zeros would be
                // taken for a reference.
                ASSERT_GT(d.height, 0);
                tv::font::Metrics m;
                ASSERT_TRUE(tv::font::metrics(font, px, m));
                EXPECT_EQ(m.height, d.height);
                EXPECT_EQ(m.lineSkip, d.lineSkip);
                int w = 0, h = 0;
                ASSERT_TRUE(tv::font::measure(font, px, text, w, h));
                // measure() reports the height of the line, not of the ink, so it is the same for
                // every text in one font and size.
                EXPECT_EQ(h, d.height);
                EXPECT_NEAR(w, d.width, widthSlack(font, text, d.width));
                tv::Image picture;
                ASSERT_TRUE(tv::font::render(font, px, 0, text, picture));
                ASSERT_TRUE(picture.isValid());
                // SDL_ttf grows a picture past the line for a glyph that reaches out of it; the
                // fallback font's do at small sizes. The line's height is what lays text out.
                EXPECT_NEAR(picture.height, d.pictureH, font == kFallback ? 1 : 0);
                EXPECT_NEAR(picture.width, d.pictureW, widthSlack(font, text, d.width));
                // White glyphs, coverage in alpha.
                for (size_t i = 0; i < picture.rgba.size(); i += 4)
                    ASSERT_TRUE(picture.rgba[i] == 255 && picture.rgba[i + 1] == 255 &&
                                picture.rgba[i + 2] == 255);
                // The engine's picture has no row padding, so its pitch is exactly width * 4.
                const Ink ink = inkOf(picture.rgba.data(), picture.width, picture.height, picture.width * 4);
                EXPECT_NEAR(ink.y0, d.ink.y0, inkSlack(px)) << "the line's top";
                EXPECT_NEAR(ink.y1, d.ink.y1, inkSlack(px)) << "the baseline";
                // The left edge lies before any advance has been added, so it needs no allowance
                // for the line's length. The right edge below has gathered them all and gets the
                // width slack plus one pixel for anti-aliasing.
                EXPECT_NEAR(ink.x0, d.ink.x0, inkSlack(px));
                EXPECT_NEAR(ink.x1, d.ink.x1, widthSlack(font, text, d.width) + 1);
                // A tenth of the reference plus 2: the constant keeps short texts at small sizes
                // from failing over a pixel or two, where 300 units of ink may differ by 32.
                EXPECT_NEAR(static_cast<double>(ink.coverage), static_cast<double>(d.ink.coverage),
                            2.0 + 0.1 * static_cast<double>(d.ink.coverage))
                    << "as much ink";
            }
}

TEST_F(WebFontTest, OutlinesGrowThePictureAndCoverTheGlyphsAsTheDesktopsDo) {
    const std::string text = "Tilvane 10";
    for (int px : {22, 40})
        for (int outline : {1, 2, 4}) {
            SCOPED_TRACE(std::to_string(px) + " px, outline " + std::to_string(outline));
            const Desktop d = desktopLine(kFont, px, outline, text);
            tv::Image plain, grown;
            ASSERT_TRUE(tv::font::render(kFont, px, 0, text, plain));
            ASSERT_TRUE(tv::font::render(kFont, px, outline, text, grown));
            // The outline adds its thickness on both sides of each axis: outline 4 makes the
            // picture 8 wider and 8 taller.
            EXPECT_EQ(grown.width, plain.width + 2 * outline);
            EXPECT_EQ(grown.height, plain.height + 2 * outline);
            EXPECT_EQ(grown.height, d.pictureH);
            EXPECT_NEAR(grown.width, d.pictureW, 1);
            const Ink ink = inkOf(grown.rgba.data(), grown.width, grown.height, grown.width * 4);
            EXPECT_NEAR(ink.x0, d.ink.x0, 1);
            EXPECT_NEAR(ink.y0, d.ink.y0, 1);
            EXPECT_NEAR(ink.x1, d.ink.x1, 1);
            EXPECT_NEAR(ink.y1, d.ink.y1, 1);
            // The outline is drawn under the fill at (outline, outline): it must reach past every
            // pixel of the glyph, or the fill's edge shows the background.
            for (int y = 0; y < plain.height; ++y)
                for (int x = 0; x < plain.width; ++x)
                    if (plain.at(x, y)[3] >= 128) {
                        // The glyph pixel (x, y) lies under (x + outline, y + outline) in the
                        // grown picture. Pixels at least half covered in the fill need a nearly
                        // opaque outline beneath; 250 instead of 255 leaves room for rounding.
                        ASSERT_GE(grown.at(x + outline, y + outline)[3], 250) << x << "," << y;
                    }
        }
}

// Separates two outcomes a caller must tell apart: text with nothing to draw succeeds but yields
// an invalid picture, while a font that cannot be used returns false.
TEST_F(WebFontTest, EmptyMissingAndControlOnlyText) {
    tv::Image picture;
    EXPECT_TRUE(tv::font::render(kFont, 20, 0, "", picture));
    EXPECT_FALSE(picture.isValid());
    // An outline must not turn blank text into a picture made of its margins alone.
    EXPECT_TRUE(tv::font::render(kFont, 20, 2, "\t\n", picture));
    EXPECT_FALSE(picture.isValid()) << "control characters draw nothing";
    // Starting at -1 shows that measure() really writes both values. An empty line has no width
    // but keeps its height, so it still takes up room in a layout.
    int w = -1, h = -1;
    EXPECT_TRUE(tv::font::measure(kFont, 20, "", w, h));
    EXPECT_EQ(w, 0);
    EXPECT_GT(h, 0);

    const std::string missing = "/nonexistent/font.ttf";
    tv::font::Metrics m;
    EXPECT_FALSE(tv::font::metrics(missing, 20, m));
    EXPECT_FALSE(tv::font::measure(missing, 20, "a", w, h));
    EXPECT_FALSE(tv::font::render(missing, 20, 0, "a", picture));
    EXPECT_FALSE(picture.isValid());

    // Not a font at all: refused, not read as one.
    const std::string junk = (std::filesystem::temp_directory_path() / "tilvane-not-a-font.ttf").string();
    {
        // The inner block closes the stream, so all bytes are on disk before the font code opens
        // the file.
        std::ofstream out(junk, std::ios::binary);
        out << std::string(4096, 'x');
    }
    EXPECT_FALSE(tv::font::metrics(junk, 20, m));
    std::filesystem::remove(junk);

    // Sizes beyond any the game asks for are clamped, not rasterised at will.
    EXPECT_TRUE(tv::font::metrics(kFont, 1 << 20, m));
    tv::font::Metrics largest;
    ASSERT_TRUE(tv::font::metrics(kFont, 1024, largest));
    EXPECT_EQ(m.height, largest.height);
}

// A file that cannot be opened gives an empty vector, not an error, so callers have to notice
// through the size or through the decoder's refusal. Binary mode keeps the bytes unchanged on
// every platform.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// libpng's own reading of a file, as RGBA rows from the top.
bool libpngPixels(const std::string& path, tv::Image& out) {
    png_image image{};
    // libpng's simplified API wants a zeroed struct with the version set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set between reading the header and reading the pixels: libpng then converts grey, palette
    // and RGB files to four channels by itself.
    image.format = PNG_FORMAT_RGBA;
    // The buffer must have its final size before its pointer is handed over, since libpng writes
    // straight into it.
    out.resize(static_cast<int>(image.width), static_cast<int>(image.height));
    // The null background asks for no compositing, as the output keeps its alpha; a stride of 0
    // means rows without padding, the layout of tv::Image.
    const bool ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

TEST(WebImageTest, PicturesDecodeToLibpngsPixels) {
    std::vector<std::string> files = {std::string(TILVANE_RENDER_FIXTURES) + "/sheet.png",
                                      std::string(TILVANE_RENDER_FIXTURES) + "/spark.png"};
    std::error_code ec;
    // With the error code a missing directory gives an empty loop instead of an exception, and the
    // size check below reports it. At most 10 generated pictures join the two fixtures; which ones
    // depends on the directory's order.
    for (const auto& entry : std::filesystem::directory_iterator(TILVANE_GENERATED_PICTURES, ec))
        if (entry.path().extension() == ".png" && files.size() < 12) files.push_back(entry.path().string());
    // Three means at least one generated picture besides the fixtures.
    ASSERT_GE(files.size(), 3u) << "the generated pictures are missing: build the resources";
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        tv::Image expected;
        ASSERT_TRUE(libpngPixels(path, expected));
        tv::Image fromFile, fromData;
        ASSERT_TRUE(tv::decodeImageFile(path, fromFile));
        const std::vector<uint8_t> bytes = fileBytes(path);
        ASSERT_TRUE(tv::decodeImageData(bytes.data(), bytes.size(), fromData));
        EXPECT_EQ(fromFile.width, expected.width);
        EXPECT_EQ(fromFile.height, expected.height);
        EXPECT_TRUE(fromFile.rgba == expected.rgba) << "pixels differ from libpng's";
        // Decoding from a path and from memory must agree byte for byte.
        EXPECT_TRUE(fromData.rgba == fromFile.rgba);
    }
}

TEST(WebImageTest, ForgedDamagedAndForeignPicturesAreRefusedAndSavedOnesReadBack) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cut = fileBytes(std::string(TILVANE_RENDER_FIXTURES) + "/sheet.png");
    // Also covers the second copy below: it is read from the same file and then changed at a fixed
    // index.
    ASSERT_GT(cut.size(), 100u);
    // The first half still holds the signature and header, so the refusal has to come from the
    // picture data running out.
    cut.resize(cut.size() / 2);
    // A valid header whose size the picture data does not hold.
    std::vector<uint8_t> lying = fileBytes(std::string(TILVANE_RENDER_FIXTURES) + "/sheet.png");
    lying[19] = static_cast<uint8_t>(lying[19] + 1);  // height + 1, IHDR's CRC now wrong too
    const std::vector<Case> cases = {
        {"a forged header asking for gigapixels",
         fileBytes(std::string(TILVANE_RENDER_FIXTURES) + "/huge_rgba.png")},
        {"a forged grey one", fileBytes(std::string(TILVANE_RENDER_FIXTURES) + "/huge_grey.png")},
        {"cut in half", cut},
        {"a header that lies about the height", lying},
        {"a JPEG's first bytes", {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tv::Image out;
        // The last case passes a size of 0, and data() of an empty vector may be null. Each
        // refusal must also leave the output invalid, so a caller who overlooks the result has no
        // half-decoded picture.
        EXPECT_FALSE(tv::decodeImageData(c.bytes.data(), c.bytes.size(), out));
        EXPECT_FALSE(out.isValid());
    }
    tv::Image out;
    EXPECT_FALSE(tv::decodeImageFile("/nonexistent/picture.png", out));

    tv::Image picture;
    picture.resize(5, 3);
    // 60 bytes that all differ, alpha included: the first pixel's alpha is 3 * 37 + 11 = 122, the
    // second's 270 - 256 = 14. Multiplying colours by such low alphas and dividing again would
    // lose bits, so equality proves they were stored as they are.
    for (size_t i = 0; i < picture.rgba.size(); ++i) picture.rgba[i] = static_cast<uint8_t>(i * 37 + 11);
    const std::string path = (std::filesystem::temp_directory_path() / "tilvane-web-save.png").string();
    ASSERT_TRUE(tv::savePng(picture, path));
    tv::Image back;
    ASSERT_TRUE(tv::decodeImageFile(path, back));
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.rgba, picture.rgba) << "straight alpha survives the round trip";
    std::filesystem::remove(path);
    // Neither a picture without pixels nor a folder that does not exist may count as saved.
    EXPECT_FALSE(tv::savePng(tv::Image(), path));
    EXPECT_FALSE(tv::savePng(picture, "/nonexistent/dir/x.png"));
}

TEST(WebInputTest, BrowserKeyNamesBecomeTheGamesKeyCodes) {
    struct Case {
        const char* key;
        tv::KeyCode code;
    };
    // Single characters keep their case, so "a" and "A" have separate codes. "F" is a letter while
    // "F1" to "F12" are function keys; "F0", "F13" and "Fn" begin alike and must fall through to
    // KEY_OTHER, as must a letter outside ASCII.
    const Case cases[] = {
        {"Escape", tv::KeyCode::KEY_BACK},
        {"BrowserBack", tv::KeyCode::KEY_BACK},
        {"GoBack", tv::KeyCode::KEY_BACK},
        {"Backspace", tv::KeyCode::KEY_BACKSPACE},
        {"Enter", tv::KeyCode::KEY_ENTER},
        {" ", tv::KeyCode::KEY_SPACE},
        {"-", tv::KeyCode::KEY_MINUS},
        {"0", tv::KeyCode::KEY_0},
        {"9", tv::KeyCode::KEY_9},
        {"a", tv::KeyCode::KEY_A},
        {"z", tv::KeyCode::KEY_Z},
        {"A", tv::KeyCode::KEY_CAPITAL_A},
        {"Z", tv::KeyCode::KEY_CAPITAL_Z},
        {"F", tv::KeyCode::KEY_CAPITAL_F},
        {"F1", tv::KeyCode::KEY_F1},
        {"F11", tv::KeyCode::KEY_F11},
        {"F12", tv::KeyCode::KEY_F12},
        {"F13", tv::KeyCode::KEY_OTHER},
        {"F0", tv::KeyCode::KEY_OTHER},
        {"Fn", tv::KeyCode::KEY_OTHER},
        {"ArrowLeft", tv::KeyCode::KEY_LEFT_ARROW},
        {"PageDown", tv::KeyCode::KEY_PAGE_DOWN},
        {"Shift", tv::KeyCode::KEY_OTHER},
        {"é", tv::KeyCode::KEY_OTHER},
        {"", tv::KeyCode::KEY_OTHER},
    };
    for (const Case& c : cases) EXPECT_EQ(tv::web::keyCodeFor(c.key), c.code) << '"' << c.key << '"';
    // A null name is an unknown key, not an error.
    EXPECT_EQ(tv::web::keyCodeFor(nullptr), tv::KeyCode::KEY_OTHER);
}

// The browser's numbers may be large or negative, so they cannot serve as indices; each is mapped
// to an id in 0..kMax - 1 that stays with the finger until release. The steps build on each other,
// so their order matters.
TEST(WebInputTest, FingersGetTheSmallestFreeIdWhateverTheBrowserNumbersThem) {
    tv::web::FingerIds ids;
    EXPECT_FALSE(ids.anyDown());
    EXPECT_EQ(ids.press(1234567), 0);
    EXPECT_EQ(ids.press(-5), 1);
    EXPECT_EQ(ids.press(1234567), 0) << "a repeated start is the same finger";
    EXPECT_EQ(ids.find(-5), 1);
    EXPECT_EQ(ids.find(42), -1) << "a finger never seen";
    // release() takes the small id, not the browser's number; afterwards that number is unknown
    // again.
    ids.release(0);
    EXPECT_EQ(ids.find(1234567), -1);
    EXPECT_TRUE(ids.anyDown());
    // Id 1 is still held by finger -5, so the new finger fills the gap below it.
    EXPECT_EQ(ids.press(99), 0) << "the freed id comes back first";
    // 0 and 1 are taken at this point; the loop uses up the rest, so the next press finds none
    // free.
    for (int i = 2; i < tv::web::FingerIds::kMax; ++i) EXPECT_EQ(ids.press(1000 + i), i);
    EXPECT_EQ(ids.press(5000), -1) << "more fingers than ids";
    // -1 is what press() and find() return when they have no id, so passing their result on must
    // do no harm.
    ids.release(-1);
    ids.release(tv::web::FingerIds::kMax);  // out of range: ignored
    for (int i = 0; i < tv::web::FingerIds::kMax; ++i) ids.release(i);
    EXPECT_FALSE(ids.anyDown());
}

TEST(WebInputTest, TheCanvasIsTheLargestDesignShapedFrameInDevicePixels) {
    // A 9 : 16 shape: the width is 0.5625 of the height.
    const tv::Size design(720, 1280);
    struct Case {
        const char* what;
        double w, h, ratio;
        double cssW, cssH;
        int frameW, frameH;
    };
    // The tighter side decides. On the tall phone the width does: 390 * 1280 / 720 = 693.33, times
    // ratio 3 gives 1170 x 2080. In landscape the height does: 450 * 0.5625 = 253.125. Frame sides
    // are rounded to whole pixels, 1012.5 to 1013, and the frame limit holds each side separately.
    const Case cases[] = {
        {"the desktop's default window", 396, 704, 1, 396, 704, 396, 704},
        {"a tall phone: bars above and below", 390, 844, 3, 390, 693.33, 1170, 2080},
        {"landscape: bars left and right", 800, 450, 1, 253.125, 450, 253, 450},
        {"a high-DPI laptop", 1440, 900, 2, 506.25, 900, 1013, 1800},
        {"a window shrunk to nothing", 0, 0, 1, 0.5625, 1, 1, 1},
        {"an absurd ratio is held to 4", 396, 704, 50, 396, 704, 1584, 2816},
        {"a huge screen is held to the frame limit", 20000, 40000, 4, 20000, 35555.6, 8192, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tv::web::CanvasFit f = tv::web::fitCanvas(c.w, c.h, c.ratio, design);
        EXPECT_NEAR(f.cssW, c.cssW, 0.05);
        EXPECT_NEAR(f.cssH, c.cssH, 0.05);
        EXPECT_EQ(f.frameW, c.frameW);
        EXPECT_EQ(f.frameH, c.frameH);
        // The canvas may not stick out of the page. Page sides below 1 count as 1, as in the case
        // shrunk to nothing, and 1e-9 allows for rounding in the division.
        EXPECT_LE(f.cssW, std::max(c.w, 1.0) + 1e-9);
        EXPECT_LE(f.cssH, std::max(c.h, 1.0) + 1e-9);
    }
    // A point on the page lands on the frame pixel under it: the canvas's corner is (0, 0).
    const tv::Vec2 p = tv::web::pageToFrame(100 + 195, 50 + 346.67, 100, 50, 390, 693.33, 1170, 2080);
    EXPECT_NEAR(p.x, 585, 0.01);
    EXPECT_NEAR(p.y, 1040, 0.05);
    const tv::Vec2 corner = tv::web::pageToFrame(100, 50, 100, 50, 390, 693.33, 1170, 2080);
    EXPECT_EQ(corner, tv::Vec2(0, 0));
}

}  // namespace
