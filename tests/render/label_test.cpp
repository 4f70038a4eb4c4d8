// Labels: ink inside the bounding box, outline outside the fill, shadow, rasterising at the
// shown pixel size (sharp at twice the frame, placed the same), alignment of lines, a missing font.
#include "engine/scene/Label.h"

#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "engine/render/Font.h"

using namespace tv;
using tvtest::Box;
using tvtest::fixture;
using tvtest::Px;
using tvtest::solid;

namespace {
const std::string kFont = TILVANE_RENDER_TEST_FONT;

class LabelTest : public tvtest::RenderTest {
protected:
    Label* label(const std::string& text, float size, Vec2 pos) {
        Label* l = Label::createWithTTF(text, kFont, size);
        EXPECT_TRUE(l && l->isFontLoaded());
        l->setPosition(pos);
        scene->addChild(l);
        return l;
    }
    // The label's bounding box in frame pixels (design = frame here).
    Box boxOf(const Node* n) const {
        Rect r = n->getBoundingBox();
        int h = static_cast<int>(view->getFrameSize().height);
        return Box{static_cast<int>(std::floor(r.getMinX())), h - static_cast<int>(std::ceil(r.getMaxY())),
                   static_cast<int>(std::ceil(r.getMaxX())), h - static_cast<int>(std::floor(r.getMinY()))};
    }
    static bool inside(const Box& inner, const Box& outer) {
        return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
    }
};

TEST_F(LabelTest, InkLiesInsideTheBoundingBox) {
    start(200, 100, 200, 100);
    Label* l = label("Hg 42", 40, Vec2(100, 50));
    Size cs = l->getContentSize();
    EXPECT_GT(cs.width, 40);
    EXPECT_GT(cs.height, 30);
    Image img = frame("ink");
    auto ink = [](const Px& p) { return !isBlack(p); };
    Box inkBox = bounds(img, ink);
    EXPECT_GT(count(img, ink), 200);
    EXPECT_TRUE(inside(inkBox, boxOf(l))) << "ink " << inkBox << " box " << boxOf(l);
    // The text fills most of its box across (a tight layout, not a guess).
    EXPECT_GT(inkBox.w(), cs.width * 0.8);
}

TEST_F(LabelTest, NodeColourTintsAndOutlineStaysOutsideTheFill) {
    start(200, 100, 200, 100);
    Label* plain = label("88", 48, Vec2(60, 50));
    plain->setColor(Color3B(255, 255, 0));
    Label* outlined = label("88", 48, Vec2(140, 50));
    outlined->setColor(Color3B(255, 255, 0));
    outlined->enableOutline(Color4B(255, 0, 0, 255), 3);
    EXPECT_EQ(outlined->getContentSize().width, plain->getContentSize().width + 6);
    Image img = frame("outline");
    const Px yellow{255, 255, 0, 255}, red{255, 0, 0, 255};
    const Box left{0, 0, 100, 100}, right{100, 0, 200, 100};
    EXPECT_EQ(count(img, is(red), left), 0);
    int solidFill = 0, redOverFill = 0, yellowKept = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            if (!(px(img, x, y) == yellow)) continue;
            ++solidFill;
            Px twin = px(img, x + 80, y);  // the same glyph pixel of the outlined label
            redOverFill += twin == red;
            yellowKept += twin == yellow;
        }
    EXPECT_GT(solidFill, 100);
    EXPECT_EQ(redOverFill, 0);
    EXPECT_GT(yellowKept, solidFill * 9 / 10);
    // The outline is there, around the fill and inside the larger box.
    Box outline = bounds(img, is(red), right);
    EXPECT_GT(count(img, is(red), right), 100);
    EXPECT_TRUE(inside(outline, boxOf(outlined))) << outline << " in " << boxOf(outlined);
    Box fill = bounds(img, is(yellow), right);
    EXPECT_LT(outline.x0, fill.x0);
    EXPECT_GT(outline.x1, fill.x1);
}

TEST_F(LabelTest, ShadowIsACopyMovedByItsOffset) {
    start(120, 80, 120, 80);
    Label* l = label("I", 60, Vec2(60, 40));
    l->enableShadow(Color4B(0, 0, 255, 255), Size(-4, -4), 0);
    Image img = frame("shadow");
    Box white = bounds(img, is(Px{255, 255, 255, 255}));
    Box blue = bounds(img, is(Px{0, 0, 255, 255}));
    ASSERT_GT(white.w(), 0);
    ASSERT_GT(blue.w(), 0);
    EXPECT_EQ(blue.x0, white.x0 - 4);  // left and down (rows grow downwards)
    EXPECT_EQ(blue.y1, white.y1 + 4);
}

TEST_F(LabelTest, RasterisesAtTheShownPixelSize) {
    struct Case {
        int fw, fh;
        ResolutionPolicy policy;
        float nodeScale;
        int expectedPx;
    };
    const Case cases[] = {
        {720, 1280, ResolutionPolicy::EXACT_FIT, 1, 42},
        {396, 704, ResolutionPolicy::SHOW_ALL, 1, 23},  // 42 x 0.55
        {396, 704, ResolutionPolicy::SHOW_ALL, 2, 46},
        {360, 1280, ResolutionPolicy::EXACT_FIT, 1, 42},  // follows the vertical scale
    };
    for (const Case& c : cases) {
        start(c.fw, c.fh, 720, 1280, c.policy);
        Label* l = label("12 / 34", 42, Vec2(360, 640));
        l->setScale(c.nodeScale);
        Size before = l->getContentSize();
        Image img = frame("pixel size");
        EXPECT_EQ(l->getRenderedPixelSize(), c.expectedPx) << c.fw << "x" << c.fh << " scale " << c.nodeScale;
        EXPECT_EQ(l->getContentSize(), before);  // points, whatever the pixels
        // The ink spans about the label's width in pixels: nothing is drawn at the wrong size.
        Box ink = bounds(img, [](const Px& p) { return !isBlack(p); });
        double expectedWidth = before.width * c.nodeScale * view->getScaleX();
        EXPECT_NEAR(ink.w(), expectedWidth, expectedWidth * 0.15 + 2);
    }
}

// The window doubles (a 2x display, a larger window): the same label is drawn from the font at
// twice the size, texel for pixel, not its design-size picture stretched, and keeps its place
// and size in points.
TEST_F(LabelTest, TwiceTheFramePixelsDrawTheFontAtTwiceTheSize) {
    const std::string text = "Hg 42/7";
    struct Shown {
        Size content;
        Rect box;
        int px = 0;
        Box ink;       // frame pixels
        int edge = 0;  // pixels between the text's white and the black around it
    };
    auto ink = [](const Px& p) { return !isBlack(p); };
    auto show = [&](Label* l, const std::string& name, Image& img) {
        img = frame(name);
        Shown s;
        s.content = l->getContentSize();
        s.box = l->getBoundingBox();
        s.px = l->getRenderedPixelSize();
        s.ink = bounds(img, ink);
        s.edge = count(img, [](const Px& p) { return p.r > 0 && p.r < 255; });
        return s;
    };
    start(720, 1280, 720, 1280, ResolutionPolicy::SHOW_ALL);
    // Off whole points, so the picture's snapping to whole pixels is part of what is checked.
    Label* l = label(text, 42, Vec2(301.3f, 640.6f));
    Image one, two;
    const Shown at1 = show(l, "1x", one);
    view->setFrameSize(1440, 2560);  // the same scene, the window now twice as large
    backend->syncWithView();
    const Shown at2 = show(l, "2x", two);
    ASSERT_GT(at1.ink.w(), 0);
    ASSERT_GT(at2.ink.w(), 0);

    EXPECT_EQ(at1.px, 42);
    EXPECT_EQ(at2.px, 84);
    // Layout is in points: content size and bounding box do not move.
    EXPECT_EQ(at2.content, at1.content);
    EXPECT_EQ(at2.box.origin, at1.box.origin);
    EXPECT_EQ(at2.box.size, at1.box.size);
    // The ink sits where it sat, within a point (the font's hinting differs between sizes).
    EXPECT_NEAR(at2.ink.x0 / 2.0, at1.ink.x0, 1.0);
    EXPECT_NEAR(at2.ink.x1 / 2.0, at1.ink.x1, 1.0);
    EXPECT_NEAR(at2.ink.y0 / 2.0, at1.ink.y0, 1.0);
    EXPECT_NEAR(at2.ink.y1 / 2.0, at1.ink.y1, 1.0);

    // The measure that tells sharp from stretched: twice the pixels across gives twice the
    // edge length, so about twice the soft pixels; a stretched picture also doubles their width.
    EXPECT_LT(at2.edge, at1.edge * 3) << at1.edge << " soft pixels at 1x, " << at2.edge << " at 2x";
    // Sharp: the frame shows exactly the font's own 84-pixel coverage (white over black).
    Image glyphs;
    ASSERT_TRUE(font::render(kFont, 84, 0, text, glyphs));
    Box glyphInk{glyphs.width, glyphs.height, 0, 0};
    for (int y = 0; y < glyphs.height; ++y)
        for (int x = 0; x < glyphs.width; ++x)
            if (glyphs.at(x, y)[3] > 0) {
                glyphInk.x0 = std::min(glyphInk.x0, x);
                glyphInk.y0 = std::min(glyphInk.y0, y);
                glyphInk.x1 = std::max(glyphInk.x1, x + 1);
                glyphInk.y1 = std::max(glyphInk.y1, y + 1);
            }
    ASSERT_EQ(at2.ink.w(), glyphInk.w());
    ASSERT_EQ(at2.ink.h(), glyphInk.h());
    int differ = 0;
    for (int y = 0; y < glyphInk.h(); ++y)
        for (int x = 0; x < glyphInk.w(); ++x) {
            const int want = glyphs.at(glyphInk.x0 + x, glyphInk.y0 + y)[3];
            differ += std::abs(px(two, at2.ink.x0 + x, at2.ink.y0 + y).r - want) > 1;
        }
    EXPECT_EQ(differ, 0);

    // Back to the first size: the first picture again.
    view->setFrameSize(720, 1280);
    backend->syncWithView();
    Image again;
    const Shown back = show(l, "1x again", again);
    EXPECT_EQ(back.px, 42);
    EXPECT_EQ(back.ink, at1.ink);
    EXPECT_EQ(back.edge, at1.edge);
}

TEST_F(LabelTest, LinesAlignInsideTheLabel) {
    start(300, 200, 300, 200);
    Label* l = Label::createWithTTF("WWWWWW\nI", kFont, 30, Size::ZERO, TextHAlignment::RIGHT);
    ASSERT_TRUE(l);
    Label* one = Label::createWithTTF("WWWWWW", kFont, 30);
    EXPECT_GT(l->getContentSize().height, one->getContentSize().height * 1.5f);
    EXPECT_EQ(l->getContentSize().width, one->getContentSize().width);
    l->setAnchorPoint(Vec2::ZERO);
    l->setPosition(20, 20);
    scene->addChild(l);
    Image img = frame("right aligned");
    auto ink = [](const Px& p) { return !isBlack(p); };
    Box all = bounds(img, ink);
    // The second line's ink (the lower half) hugs the right edge.
    Box second = bounds(img, ink, Box{0, (all.y0 + all.y1) / 2 + 2, 300, 200});
    EXPECT_GT(second.x0, all.x0 + (all.w() * 2) / 3);
    EXPECT_NEAR(second.x1, all.x1, 4);
    l->setHorizontalAlignment(TextHAlignment::LEFT);
    img = frame("left aligned");
    second = bounds(img, ink, Box{0, (all.y0 + all.y1) / 2 + 2, 300, 200});
    EXPECT_LT(second.x1, all.x0 + all.w() / 3);
}

TEST_F(LabelTest, FixedDimensionsPlaceTheTextByBothAlignments) {
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
    };
    const Case cases[] = {{TextHAlignment::LEFT, TextVAlignment::TOP},
                          {TextHAlignment::CENTER, TextVAlignment::CENTER},
                          {TextHAlignment::RIGHT, TextVAlignment::BOTTOM}};
    for (const Case& c : cases) {
        start(300, 200, 300, 200);
        Label* l = Label::createWithTTF("Ag", kFont, 30, Size(200, 100), c.h, c.v);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->getContentSize(), Size(200, 100));
        l->setAnchorPoint(Vec2::ZERO);
        l->setPosition(50, 50);  // the box: x 50..250, rows 50..150
        scene->addChild(l);
        Image img = frame("dimensions");
        Box ink = bounds(img, [](const Px& p) { return !isBlack(p); });
        ASSERT_GT(ink.w(), 0);
        const int tol = 12;  // side bearings and the font's line gap
        std::string what = "h " + std::to_string(int(c.h)) + " v " + std::to_string(int(c.v));
        // The ink's edge or middle on the side each alignment names, against the box's.
        int h = c.h == TextHAlignment::LEFT     ? ink.x0
                : c.h == TextHAlignment::CENTER ? (ink.x0 + ink.x1) / 2
                                                : ink.x1;
        int v = c.v == TextVAlignment::TOP      ? ink.y0
                : c.v == TextVAlignment::CENTER ? (ink.y0 + ink.y1) / 2
                                                : ink.y1;
        EXPECT_NEAR(h,
                    c.h == TextHAlignment::LEFT     ? 50
                    : c.h == TextHAlignment::CENTER ? 150
                                                    : 250,
                    tol)
            << what;
        EXPECT_NEAR(v,
                    c.v == TextVAlignment::TOP      ? 50
                    : c.v == TextVAlignment::CENTER ? 100
                                                    : 150,
                    tol)
            << what;
    }
}

TEST_F(LabelTest, StringChangesAndTheDumpShowsTheText) {
    start(100, 100, 100, 100);
    Label* l = label("1", 30, Vec2(50, 50));
    float narrow = l->getContentSize().width;
    l->setString("1111");
    EXPECT_EQ(l->getString(), "1111");
    EXPECT_GT(l->getContentSize().width, narrow * 3);
    std::vector<std::pair<std::string, std::string>> props;
    l->dumpProperties(props);
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props[0], (std::pair<std::string, std::string>{"text", "\"1111\""}));
    l->setString("");
    EXPECT_EQ(l->getContentSize(), Size::ZERO);
    Image img = frame("empty");
    EXPECT_EQ(count(img, [](const Px& p) { return !isBlack(p); }), 0);
}

TEST_F(LabelTest, MissingFontDrawsNothingAndHasNoSize) {
    start(100, 100, 100, 100);
    Label* l = Label::createWithTTF("text", "fonts/no-such-font.ttf", 30);
    ASSERT_TRUE(l);
    EXPECT_FALSE(l->isFontLoaded());
    EXPECT_EQ(l->getContentSize(), Size::ZERO);
    l->setPosition(50, 50);
    scene->addChild(l);
    Image img = frame("missing font");
    EXPECT_EQ(count(img, [](const Px& p) { return !isBlack(p); }), 0);
    EXPECT_EQ(l->getString(), "text");
}

}  // namespace
