// Lines with characters the label's font lacks (Greek, Cyrillic, symbols) are measured and drawn
// in the fallback font instead of as a row of boxes; lines the font covers stay in it.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/Font.h"
#include "engine/render/Image.h"

namespace {

const std::string kFont = TILVANE_RENDER_TEST_FONT;
const std::string kFallback = TILVANE_FALLBACK_FONT;

tv::Image line(const std::string& font, const std::string& text) {
    tv::Image out;
    EXPECT_TRUE(tv::font::render(font, 32, 0, text, out)) << text;
    return out;
}

bool same(const tv::Image& a, const tv::Image& b) {
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

class FontFallbackTest : public ::testing::Test {
protected:
    void TearDown() override {
        tv::font::setFallback("");
        tv::font::purgeCache();
    }
};

TEST_F(FontFallbackTest, LinesTheFontLacksAreDrawnInTheFallback) {
    // Without a fallback, Greek and Cyrillic come out as the same boxes: the fault this mends.
    tv::font::setFallback("");
    ASSERT_TRUE(same(line(kFont, "ΩΣΔ"), line(kFont, "ЖЯФ"))) << "the test font covers these scripts";

    tv::font::setFallback(kFallback);
    struct Case {
        const char* what;
        std::string text;
        bool fallback;
    };
    const Case cases[] = {
        {"Greek", "ΩΣΔ", true},
        {"Cyrillic", "Кошка", true},
        {"common symbols", "★ ♥ ✓", true},
        {"Latin mixed with one Greek letter", "Cat Ω", true},
        {"Latin only", "Cat 12", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tv::Image drawn = line(kFont, c.text);
        const std::string& expected = c.fallback ? kFallback : kFont;
        EXPECT_TRUE(same(drawn, line(expected, c.text)))
            << "drawn in the " << (c.fallback ? "fallback" : "own font");
        // Measuring picks the same font, so a label is laid out for what it draws.
        int w = 0, h = 0, ew = 0, eh = 0;
        ASSERT_TRUE(tv::font::measure(kFont, 32, c.text, w, h));
        ASSERT_TRUE(tv::font::measure(expected, 32, c.text, ew, eh));
        EXPECT_EQ(w, ew);
        EXPECT_EQ(h, eh);
    }
    EXPECT_FALSE(same(line(kFont, "ΩΣΔ"), line(kFont, "ЖЯФ")));
    // The fallback survives the cache being emptied, as it is between screens.
    tv::font::purgeCache();
    EXPECT_TRUE(same(line(kFont, "Кошка"), line(kFallback, "Кошка")));
}

}  // namespace
