// The JSON tree dump: every field, draw order, world bounding boxes, game class names, the
// node's own properties, escaping of hostile names, and transitions.
#include <gtest/gtest.h>

#include "E2eSupport.h"
#include "engine/core/Director.h"
#include "engine/core/Transition.h"
#include "engine/scene/Scene.h"
#include "engine/testing/Harness.h"
#include "engine/testing/TreeDump.h"

// Outside any namespace, as the game's classes are.
class DumpProbe : public tv::Node {
public:
    static DumpProbe* create() { return tv::createAndInit<DumpProbe>(); }
    // Values are raw JSON text, so strings bring their own quotes. The "type" entry clashes with a
    // standard field on purpose, and the empty value must come out as null.
    void dumpProperties(std::vector<std::pair<std::string, std::string>>& out) const override {
        out.emplace_back("text", "\"10X10 / 0023\"");
        out.emplace_back("frame", "\"tile_fill.png\"");
        out.emplace_back("type", "\"not allowed to replace the class\"");
        out.emplace_back("empty", "");
    }
};

namespace {

// The result points into the parsed tree, so it must not be used after that Json is parsed into
// again. The node must have a child at i.
const tv::Json& child(const tv::Json& node, size_t i) {
    return node.find("children")->at(i);
}
// Both names must exist in the dump. The -999 is the fallback for a value that is no number, and
// no test expects it, so such a value fails the comparison.
double num(const tv::Json& node, const char* key, const char* sub) {
    return node.find(key)->find(sub)->asNumber(-999);
}

// Goes through the text and back, so each use also checks that the dump parses. EXPECT is used
// because gtest's fatal assertions need a function returning void.
tv::Json dumpOf(const tv::Node* n) {
    tv::Json j;
    EXPECT_TRUE(e2e::parseJson(tv::TreeDump::toJson(n), j));
    return j;
}

// Paired values such as x and y, or width and height, differ from each other, so fields written in
// the wrong place show up.
TEST(TreeDump, EveryFieldOfANode) {
    tv::Harness h;
    tv::Node* n = tv::Node::create();
    n->setName("board");
    n->setTag(7);
    n->setPosition(10, 20);
    n->setAnchorPoint(tv::Vec2(0.5f, 0.25f));
    n->setContentSize(tv::Size(100, 50));
    n->setScale(2, 0.64f);
    n->setVisible(false);
    n->setOpacity(128);
    n->setColor(tv::Color3B(1, 2, 3));
    // The parent is there to give the node its z of 5. It has no transform of its own, so the
    // world box below can be worked out from the node alone.
    tv::Node* parent = tv::Node::create();
    parent->addChild(n, 5);
    tv::Json j = dumpOf(n);
    ASSERT_TRUE(j.isObject());
    const char* order[] = {"type",  "name",    "tag",     "z",     "position",    "anchor",  "contentSize",
                           "scale", "visible", "opacity", "color", "boundingBox", "children"};
    // The exact count makes an added field fail as well as a missing one; whoever adds a field
    // must extend the list at the right place.
    ASSERT_EQ(j.size(), std::size(order));
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(j.keyAt(i), order[i]);
    EXPECT_EQ(j.find("type")->asString(), "Node");
    EXPECT_EQ(j.find("name")->asString(), "board");
    EXPECT_EQ(j.find("tag")->asNumber(), 7);
    EXPECT_EQ(j.find("z")->asNumber(), 5);
    EXPECT_EQ(num(j, "position", "x"), 10);
    EXPECT_EQ(num(j, "position", "y"), 20);
    EXPECT_EQ(num(j, "anchor", "y"), 0.25);
    EXPECT_EQ(num(j, "contentSize", "width"), 100);
    EXPECT_EQ(num(j, "contentSize", "height"), 50);
    EXPECT_EQ(num(j, "scale", "x"), 2);
    // The comparison is exact: 0.64f widened to double is about 0.63999999 and would fail, while
    // the text 0.64 parses to the same double as the literal.
    EXPECT_EQ(num(j, "scale", "y"), 0.64);  // written as the shortest text of the float
    // The fallback is true, so a value that is not a boolean fails here instead of passing as
    // false.
    EXPECT_FALSE(j.find("visible")->asBool(true));
    EXPECT_EQ(j.find("opacity")->asNumber(), 128);
    EXPECT_EQ(num(j, "color", "g"), 2);
    EXPECT_EQ(j.find("children")->size(), 0u);
    // Anchor (0.5, 0.25) of a 100 x 50 box scaled (2, 0.64) sits at (10, 20).
    EXPECT_NEAR(num(j, "boundingBox", "x"), 10 - 100, 1e-4);
    // The anchor lies 0.25 * 50 * 0.64 = 8 above the lower edge, which puts that edge at 12.
    EXPECT_NEAR(num(j, "boundingBox", "y"), 20 - 0.25 * 50 * 0.64, 1e-4);
    EXPECT_NEAR(num(j, "boundingBox", "width"), 200, 1e-4);
    EXPECT_NEAR(num(j, "boundingBox", "height"), 32, 1e-4);
}

TEST(TreeDump, ChildrenInDrawOrderWithWorldBoxes) {
    tv::Harness h;
    tv::Scene* s = tv::Scene::create();
    tv::Node* a = tv::Node::create();
    a->setName("a");
    a->setPosition(100, 200);
    a->setScale(2);
    tv::Node* inner = tv::Node::create();
    inner->setName("inner");
    inner->setContentSize(tv::Size(10, 10));
    inner->setPosition(5, 5);
    a->addChild(inner);
    tv::LayerColor* back = tv::LayerColor::create(tv::Color4B(0, 0, 0, 255));
    back->setName("back");
    back->setAnchorPoint(tv::Vec2(0.5f, 0.5f));
    back->setScale(0.5f);
    tv::Node* b = tv::Node::create();
    b->setName("b");
    tv::Node* c = tv::Node::create();
    c->setName("c");
    // Added out of draw order on purpose. Sorting by z gives back (-1), a and b, then c (5); a and
    // b have the same z and keep the order in which they were added.
    s->addChild(c, 5);
    s->addChild(a);
    s->addChild(back, -1);
    s->addChild(b);
    tv::Director::getInstance()->runWithScene(s);

    tv::Json j;
    ASSERT_TRUE(e2e::parseJson(h.dumpToString(), j));
    ASSERT_EQ(j.find("children")->size(), 4u);
    const char* names[] = {"back", "a", "b", "c"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(child(j, i).find("name")->asString(), names[i]);
    EXPECT_EQ(child(j, 0).find("type")->asString(), "LayerColor");
    // A layer is placed by its lower-left corner and scales about its centre.
    const tv::Json& bg = child(j, 0);
    // The layer covers the 720 x 1280 design area. At half size about its centre it is 360 x 640,
    // which leaves (720 - 360) / 2 = 180 at the side and (1280 - 640) / 2 = 320 below.
    EXPECT_NEAR(num(bg, "boundingBox", "x"), 180, 1e-3);
    EXPECT_NEAR(num(bg, "boundingBox", "y"), 320, 1e-3);
    EXPECT_NEAR(num(bg, "boundingBox", "width"), 360, 1e-3);
    EXPECT_NEAR(num(bg, "boundingBox", "height"), 640, 1e-3);
    // A child inside a scaled, moved parent: its box in world coordinates, not the parent's.
    const tv::Json& in = child(child(j, 1), 0);
    EXPECT_EQ(in.find("name")->asString(), "inner");
    // The parent's scale applies to the child's offset and size alike: 100 + 2 * 5 = 110, 200 + 2
    // * 5 = 210, and 10 * 2 = 20 wide.
    EXPECT_NEAR(num(in, "boundingBox", "x"), 110, 1e-3);
    EXPECT_NEAR(num(in, "boundingBox", "y"), 210, 1e-3);
    EXPECT_NEAR(num(in, "boundingBox", "width"), 20, 1e-3);
    EXPECT_NEAR(num(in, "position", "x"), 5, 1e-6);  // the position stays the parent's
}

TEST(TreeDump, GameClassNamesAndTheirOwnProperties) {
    tv::Harness h;
    DumpProbe* p = DumpProbe::create();
    tv::Json j = dumpOf(p);
    EXPECT_EQ(j.find("type")->asString(), "DumpProbe");
    ASSERT_NE(j.find("text"), nullptr);
    EXPECT_EQ(j.find("text")->asString(), "10X10 / 0023");
    EXPECT_EQ(j.find("frame")->asString(), "tile_fill.png");
    ASSERT_NE(j.find("empty"), nullptr);
    // The key has to be present with a null value, which is different from find() returning no
    // entry.
    EXPECT_TRUE(j.find("empty")->isNull());
    // Extra properties come before the children and never replace a standard field.
    EXPECT_EQ(j.keyAt(j.size() - 1), "children");
    // Counted key by key, because a lookup by name gives a single entry and would hide a
    // duplicate.
    int typeKeys = 0;
    for (size_t i = 0; i < j.size(); ++i) typeKeys += j.keyAt(i) == "type";
    EXPECT_EQ(typeKeys, 1);
}

TEST(TreeDump, HostileNamesStillMakeValidJson) {
    tv::Harness h;
    struct Case {
        const char* what;
        std::string name;
        std::string readBack;
    };
    // Bad UTF-8 is replaced byte by byte: the cut sequence has two bytes and gives two U+FFFD, the
    // surrogate three bytes and three. The control character literal is split before d because
    // \x01d would be read as one hexadecimal escape.
    const Case cases[] = {
        {"quotes and backslashes", "say \"hi\" \\o/", "say \"hi\" \\o/"},
        {"control characters",
         std::string("a\nb\tc\x01"
                     "d\x7f",
                     8),
         std::string("a\nb\tc\x01"
                     "d\x7f",
                     8)},
        {"valid UTF-8 is kept", "gr\xc3\xbc\xc3\x9f \xe2\x9c\x93", "gr\xc3\xbc\xc3\x9f \xe2\x9c\x93"},
        {"a stray byte becomes U+FFFD", "x\xffy", "x\xef\xbf\xbdy"},
        {"a cut sequence becomes U+FFFD", "x\xe2\x9c", "x\xef\xbf\xbd\xef\xbf\xbd"},
        {"an overlong form is refused", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"a surrogate is refused", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tv::Node* n = tv::Node::create();
        n->setName(c.name);
        // Both layouts are tried. With indent 0 the text must be a single line even for the name
        // that contains a newline, so that newline has to be escaped.
        for (int indent : {2, 0}) {
            std::string text = tv::TreeDump::toJson(n, indent);
            if (indent == 0) {
                EXPECT_EQ(text.find('\n'), std::string::npos);
            }
            tv::Json j;
            ASSERT_TRUE(e2e::parseJson(text, j)) << text;
            EXPECT_EQ(j.find("name")->asString(), c.readBack);
        }
    }
}

TEST(TreeDump, ATransitionShowsTheOutgoingThenTheIncomingScene) {
    tv::Harness h;
    // With no scene running the dump is still valid JSON, the bare value null.
    EXPECT_EQ(h.dumpToString(), "null");
    tv::Scene* out = tv::Scene::create();
    out->setName("out");
    tv::Director::getInstance()->runWithScene(out);
    h.step(1);
    tv::Scene* in = tv::Scene::create();
    in->setName("in");
    tv::Director::getInstance()->replaceScene(
        tv::TransitionSlideIn::create(0.3f, in, tv::TransitionSlideIn::From::Right));
    // Few enough frames to stay inside the 0.3 second slide, so the transition is still the root
    // of the dump.
    h.step(3);
    tv::Json j;
    ASSERT_TRUE(e2e::parseJson(h.dumpToString(), j));
    EXPECT_EQ(j.find("type")->asString(), "TransitionSlideIn");
    ASSERT_EQ(j.find("children")->size(), 2u);
    EXPECT_EQ(child(j, 0).find("name")->asString(), "out");
    EXPECT_EQ(child(j, 1).find("name")->asString(), "in");
    EXPECT_GT(num(child(j, 1), "position", "x"), 0);  // still sliding in from the right
    // Half a second outlasts the slide. The incoming scene has then replaced the transition as
    // root and rests at x = 0.
    h.advance(0.5);
    ASSERT_TRUE(e2e::parseJson(h.dumpToString(), j));
    EXPECT_EQ(j.find("name")->asString(), "in");
    EXPECT_EQ(num(j, "position", "x"), 0);
}

TEST(TreeDump, WritesAFileAndReportsWhenItCannot) {
    e2e::TempDir dir;
    tv::Harness h;
    tv::Director::getInstance()->runWithScene(tv::Scene::create());
    ASSERT_TRUE(h.dump(dir.file("t.json")));
    // The file holds exactly the text of dumpToString, with nothing added at the end.
    EXPECT_EQ(e2e::readFile(dir.file("t.json")), h.dumpToString());
    // The directory "missing" was never made; dump does not create it and reports the failure by
    // returning false.
    EXPECT_FALSE(h.dump(dir.file("missing/t.json")));
}

}  // namespace
