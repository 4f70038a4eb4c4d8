// Property-list reading: values, entities and geometry strings; sheet parsing of formats 0 to 3;
// malformed text fails cleanly.
#include "engine/render/Plist.h"

#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "engine/render/ResourceFiles.h"
#include "engine/scene/SpriteFrameCache.h"

using namespace tv;

namespace {

// Runs property-list text through the parser, the geometry-string readers and the sheet reader,
// and checks what comes out. The first tests look at the reader alone: typed lookups with
// fallbacks, texts that must be refused, then rectangle, point and size strings. The sheet tests
// go from a fixture file to inline sheets in formats 3, 0 and 2, and end by setting frames dropped
// singly against sheets refused whole. Sheets are checked purely as parsed data, so no test here
// starts a renderer.
TEST(PlistTest, ReadsValuesEntitiesAndNesting) {
    PlistValue v;
    std::string error;
    ASSERT_TRUE(parsePlist(R"(<?xml version="1.0"?><!-- c --><!DOCTYPE plist [ <!ENTITY x "y"> ]>
        <plist version="1.0"><dict>
          <key>s</key><string>a &amp; b &lt;&#x263A;&gt;</string>
          <key>i</key><integer>-12</integer>
          <key>r</key><real>2.5e1</real>
          <key>t</key><true/><key>f</key><false/>
          <key>e</key><string/>
          <key>a</key><array><integer>1</integer><dict/><array/></array>
          <key>i</key><integer>7</integer>
        </dict></plist>)",
                           v, &error))
        << error;
    // The character reference U+263A comes out as its three UTF-8 bytes, E2 98 BA.
    EXPECT_EQ(v.stringFor("s"), "a & b <\xE2\x98\xBA>");
    EXPECT_EQ(v.numberFor("i"), 7);  // a repeated key replaces the earlier value
    EXPECT_EQ(v.numberFor("r"), 25);
    EXPECT_TRUE(v.boolFor("t"));
    // The fallback is true, so false can only have come from the stored element, not from a failed
    // lookup.
    EXPECT_FALSE(v.boolFor("f", true));
    // An empty element is a present value: the fallback "x" must not replace it.
    EXPECT_EQ(v.stringFor("e", "x"), "");
    ASSERT_TRUE(v.get("a"));
    // The empty dict and the empty array count as elements beside the integer, which makes three.
    EXPECT_EQ(v.get("a")->array.size(), 3u);
    EXPECT_EQ(v.numberFor("missing", 3), 3);
}

TEST(PlistTest, MalformedTextFailsWithAMessage) {
    // Each text breaks a single rule. The less obvious ones are digits followed by a letter,
    // "nan", which C's own number parsing would accept, and a reference to character 0.
    const char* bad[] = {
        "",
        "<plist>",
        "<plist><dict><key>a</key></dict></plist>",        // key without value
        "<plist><dict><string>x</string></dict></plist>",  // value without key
        "<plist><integer>12x</integer></plist>",
        "<plist><real>nan</real></plist>",
        "<plist><string>&bogus;</string></plist>",
        "<plist><string>&#0;</string></plist>",
        "<plist><dict></array></plist>",
        "<plist><unknown/></plist>",
        "<plist><string>unterminated",
        "<plist><dict/></plist> trailing",
        "<!-- never closed",
    };
    for (const char* text : bad) {
        PlistValue v;
        std::string error;
        EXPECT_FALSE(parsePlist(text, v, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // Two hundred arrays opened and none closed: the parser must come back with false from deep
    // nesting. The error pointer is optional and left out here.
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += "<array>";
    PlistValue v;
    EXPECT_FALSE(parsePlist(deep, v));
}

TEST(PlistTest, GeometryStrings) {
    Rect r;
    EXPECT_TRUE(parsePlistRect("{{1, 2}, {3.5,4}}", r));
    // Exact comparison works because 3.5 has an exact float value.
    EXPECT_EQ(r, Rect(1, 2, 3.5f, 4));
    Vec2 p;
    EXPECT_TRUE(parsePlistPoint("{-3,4}", p));
    EXPECT_EQ(p, Vec2(-3, 4));
    Size s;
    EXPECT_TRUE(parsePlistSize("{20,20}", s));
    // In turn: a size with one number, a size with three, a letter for a number, no text, and an
    // infinite height.
    for (const char* badRect : {"{{1,2},{3}}", "{{1,2},{3,4,5}}", "{{a,2},{3,4}}", "", "{{1,2},{3,inf}}"})
        EXPECT_FALSE(parsePlistRect(badRect, r)) << badRect;
}

TEST(SheetParseTest, ReadsTheFixtureSheet) {
    std::string text;
    ASSERT_TRUE(resource::readFile(tvtest::fixture("sheet.plist"), text));
    SpriteFrameCache::Sheet sheet;
    std::string error;
    ASSERT_TRUE(SpriteFrameCache::parseSheet(text, sheet, &error)) << error;
    EXPECT_EQ(sheet.format, 2);
    EXPECT_EQ(sheet.textureFileName, "sheet.png");
    ASSERT_EQ(sheet.frames.size(), 3u);
    // Frames are reached by position, so the count is asserted first and the name checked next.
    const auto& trim = sheet.frames[2];
    EXPECT_EQ(trim.name, "trim.png");
    EXPECT_EQ(trim.rect, Rect(20, 0, 10, 6));
    EXPECT_EQ(trim.offset, Vec2(-3, 4));
    EXPECT_EQ(trim.sourceSize, Size(20, 20));
    EXPECT_TRUE(sheet.frames[1].rotated);
}

TEST(SheetParseTest, OtherFormatsAndTheirKeys) {
    // Format 3 has its own key names for rectangle, offset, source size and rotation, and adds
    // aliases, which stay a list on the frame instead of becoming frames themselves.
    const char* format3 = R"(<plist><dict><key>frames</key><dict>
        <key>a.png</key><dict><key>textureRect</key><string>{{4,5},{6,7}}</string>
          <key>spriteOffset</key><string>{1,-1}</string><key>spriteSourceSize</key><string>{10,9}</string>
          <key>textureRotated</key><true/><key>aliases</key><array><string>b.png</string></array></dict>
        </dict><key>metadata</key><dict><key>format</key><integer>3</integer>
        <key>textureFileName</key><string>s.png</string></dict></dict></plist>)";
    SpriteFrameCache::Sheet sheet;
    ASSERT_TRUE(SpriteFrameCache::parseSheet(format3, sheet));
    ASSERT_EQ(sheet.frames.size(), 1u);
    EXPECT_EQ(sheet.frames[0].rect, Rect(4, 5, 6, 7));
    EXPECT_TRUE(sheet.frames[0].rotated);
    EXPECT_EQ(sheet.frames[0].offset, Vec2(1, -1));
    EXPECT_EQ(sheet.frames[0].sourceSize, Size(10, 9));
    EXPECT_EQ(sheet.frames[0].aliases, std::vector<std::string>{"b.png"});

    // This sheet has no metadata and so no format number; it is still read by format 0's separate
    // number keys.
    const char* format0 = R"(<plist><dict><key>frames</key><dict>
        <key>c.png</key><dict><key>x</key><integer>1</integer><key>y</key><integer>2</integer>
          <key>width</key><integer>3</integer><key>height</key><integer>4</integer>
          <key>originalWidth</key><integer>-8</integer><key>originalHeight</key><integer>6</integer></dict>
        </dict></dict></plist>)";
    ASSERT_TRUE(SpriteFrameCache::parseSheet(format0, sheet));
    // The same Sheet object is filled again, so a count of one also shows that a.png from the
    // previous parse is gone.
    ASSERT_EQ(sheet.frames.size(), 1u);
    EXPECT_EQ(sheet.frames[0].rect, Rect(1, 2, 3, 4));
    // The sign of an original size is dropped: -8 gives a width of 8.
    EXPECT_EQ(sheet.frames[0].sourceSize, Size(8, 6));

    // Offset missing: derived from the colour rect measured from the top-left.
    const char* noOffset = R"(<plist><dict><key>frames</key><dict>
        <key>d.png</key><dict><key>frame</key><string>{{0,0},{10,6}}</string>
          <key>sourceColorRect</key><string>{{2,3},{10,6}}</string><key>sourceSize</key><string>{20,20}</string></dict>
        </dict><key>metadata</key><dict><key>format</key><integer>2</integer></dict></dict></plist>)";
    ASSERT_TRUE(SpriteFrameCache::parseSheet(noOffset, sheet));
    ASSERT_EQ(sheet.frames.size(), 1u);
    // The part's centre is 2 + 10/2 = 7 from the left and 3 + 6/2 = 6 from the top; the picture's
    // centre is 10 from both. The offset is 7 - 10 = -3 and, with y up, 10 - 6 = 4.
    EXPECT_EQ(sheet.frames[0].offset, Vec2(-3, 4));
}

TEST(SheetParseTest, BadFramesAreLeftOutAndBadSheetsRefused) {
    const char* mixed = R"(<plist><dict><key>frames</key><dict>
        <key>good.png</key><dict><key>frame</key><string>{{0,0},{2,2}}</string></dict>
        <key>negative.png</key><dict><key>frame</key><string>{{0,0},{-2,2}}</string></dict>
        <key>huge.png</key><dict><key>frame</key><string>{{0,0},{1e12,2}}</string></dict>
        <key>words.png</key><dict><key>frame</key><string>{{a,b},{c,d}}</string></dict>
        <key>notadict.png</key><string>x</string>
        </dict><key>metadata</key><dict><key>format</key><integer>2</integer></dict></dict></plist>)";
    SpriteFrameCache::Sheet sheet;
    std::vector<std::string> warnings;
    ASSERT_TRUE(SpriteFrameCache::parseSheet(mixed, sheet, nullptr, &warnings));
    ASSERT_EQ(sheet.frames.size(), 1u);
    EXPECT_EQ(sheet.frames[0].name, "good.png");
    // One warning for each frame left out: negative, huge, words and notadict.
    EXPECT_EQ(warnings.size(), 4u);
    std::string error;
    // A sheet without a frames dictionary is refused whole, as is one whose format number lies
    // outside 0 to 3.
    EXPECT_FALSE(SpriteFrameCache::parseSheet("<plist><dict/></plist>", sheet, &error));
    EXPECT_FALSE(SpriteFrameCache::parseSheet(
        "<plist><dict><key>frames</key><dict/><key>metadata</key><dict><key>format</key><integer>9</integer>"
        "</dict></dict></plist>",
        sheet, &error));
    // Every cut of the fixture short of its closing tag fails cleanly.
    std::string text;
    ASSERT_TRUE(resource::readFile(tvtest::fixture("sheet.plist"), text));
    // The 8 is the length of the closing tag, so this prefix ends right after it. Anything behind
    // the tag, such as a final newline, is not counted, since losing that would not make the text
    // incomplete.
    const size_t complete = text.rfind("</plist>") + 8;
    for (size_t n = 0; n < complete; ++n)
        EXPECT_FALSE(SpriteFrameCache::parseSheet(text.substr(0, n), sheet)) << n;
    // The full prefix parses, so the failures above come from the cuts.
    EXPECT_TRUE(SpriteFrameCache::parseSheet(text.substr(0, complete), sheet));
}

}  // namespace
