// Sprites: placement by anchor and position, colour modulation, pictures and sheet frames
// (plain, rotated, trimmed), frame changes, missing pictures and the tree-dump properties.
#include "engine/scene/Sprite.h"

#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "engine/base/Log.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/services/FileUtils.h"

using namespace tv;
using tvtest::Box;
using tvtest::fixture;
using tvtest::Px;
using tvtest::solid;

namespace {
// Builds small scenes, renders them and reads the pixels back to see where sprites land and in
// which colours. A test calls start, hangs sprites on the scene, takes a picture with frame, then
// examines it with px, bounds and count. Positions have y up while image rows run down, so in a
// frame of height H the point y lies at row H - y; the sizes given to start match, so one point is
// one pixel. Boxes are half open: the right and bottom edges are one past the last pixel. Plain,
// strong colours let a part be found by exact match.
const Px kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kYellow{255, 255, 0, 255}, kMagenta{255, 0, 255, 255}, kOrange{255, 128, 0, 255};

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class SpriteTest : public tvtest::RenderTest {};

TEST_F(SpriteTest, RectangleLandsWhereAnchorPositionAndScaleSay) {
    struct Case {
        Vec2 anchor, position;
        float parentX, parentY, scale;
        Box expected;  // frame pixels, y down, 100 x 100 frame
    };
    // First row: 20 x 10 centred on (50, 50) covers x 40 to 60 and y 45 to 55. Fourth row: scale 2
    // makes it 40 x 20 from the parent's (30, 30), so y 30 to 50, which is rows 50 to 70. In the
    // last row the edges fall on 47.5 and 52.5, and the rows expected are 48 to 53.
    const Case cases[] = {
        {{0.5f, 0.5f}, {50, 50}, 0, 0, 1, {40, 45, 60, 55}},
        {{0, 0}, {10, 20}, 0, 0, 1, {10, 70, 30, 80}},
        {{1, 1}, {90, 90}, 0, 0, 1, {70, 10, 90, 20}},
        {{0, 0}, {0, 0}, 30, 30, 2, {30, 50, 70, 70}},           // parent moves, child scales
        {{0.5f, 0.5f}, {0, 0}, 50, 50, 0.5f, {45, 48, 55, 53}},  // 10 x 5 pixels around the centre
    };
    for (const Case& c : cases) {
        // Each case starts afresh because bounds searches the whole frame: a white sprite left
        // from an earlier case would widen the box.
        start(100, 100, 100, 100);
        Node* parent = Node::create();
        parent->setPosition(c.parentX, c.parentY);
        scene->addChild(parent);
        Sprite* s = Sprite::createWithTexture(solid(20, 10));
        ASSERT_TRUE(s);
        s->setAnchorPoint(c.anchor);
        s->setPosition(c.position);
        s->setScale(c.scale);
        parent->addChild(s);
        Image img = frame("placement");
        EXPECT_EQ(bounds(img, is(kWhite)), c.expected)
            << "anchor " << c.anchor.x << "," << c.anchor.y << " position " << c.position.x << ","
            << c.position.y << " scale " << c.scale;
    }
}

TEST_F(SpriteTest, ColourAndOpacityModulateTheTexture) {
    start(40, 40, 40, 40);
    // The texture is white, so modulating it must give exactly the tint.
    Sprite* tinted = Sprite::createWithTexture(solid(10, 10));
    tinted->setPosition(10, 20);
    tinted->setColor(Color3B(255, 128, 0));
    scene->addChild(tinted);
    Sprite* faded = Sprite::createWithTexture(solid(10, 10, Color4B(0, 0, 255, 255)));
    faded->setPosition(30, 20);
    faded->setOpacity(128);
    scene->addChild(faded);
    Sprite* hidden = Sprite::createWithTexture(solid(10, 10));
    hidden->setPosition(20, 5);
    hidden->setOpacity(0);
    scene->addChild(hidden);
    Image img = frame("modulation");
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(px(img, 10, 20), (Px{255, 128, 0, 255}));
    Px f = px(img, 30, 20);  // half of blue over black
    EXPECT_EQ(f.r, 0);
    // 255 x 128 / 255 is 128; the margin of 2 leaves room for rounding in the blend.
    EXPECT_NEAR(f.b, 128, 2);
    EXPECT_TRUE(isBlack(px(img, 20, 35)));
}

TEST_F(SpriteTest, RectangleOfAPictureIsMeasuredFromItsTopLeft) {
    start(100, 100, 100, 100);
    // sheet.png holds an 8 x 8 orange square at its top-left and a 10 x 6 magenta one at (20, 0).
    Sprite* s = Sprite::create(fixture("sheet.png"), Rect(20, 0, 10, 6));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getContentSize(), Size(10, 6));
    s->setAnchorPoint(Vec2::ZERO);
    s->setPosition(10, 10);
    scene->addChild(s);
    Sprite* whole = Sprite::create(fixture("sheet.png"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->getContentSize(), Size(32, 16));
    // Anchored at its top-left corner, the picture starts at column 50 and row 100 - 90 = 10.
    whole->setAnchorPoint(Vec2(0, 1));
    whole->setPosition(50, 90);
    scene->addChild(whole);
    Image img = frame("rect");
    // The cut-out alone, on the left half: only the magenta block, none of the orange beside it.
    const Box leftHalf{0, 0, 50, 100};
    // The cut-out covers y 10 to 16, which is rows 84 to 90.
    EXPECT_EQ(bounds(img, is(kMagenta), leftHalf), (Box{10, 84, 20, 90}));
    // 10 x 6 = 60: the box alone would not reveal a gap inside the block.
    EXPECT_EQ(count(img, is(kMagenta), leftHalf), 60);
    EXPECT_EQ(count(img, is(kOrange), leftHalf), 0);
    EXPECT_EQ(px(img, 50, 10), kOrange);  // the whole picture's top-left pixel
    // The last pixel of the 8 x 8 square, 7 right of and 7 below the picture's corner.
    EXPECT_EQ(px(img, 57, 17), kOrange);
    EXPECT_EQ(px(img, 72, 12), kMagenta);
}

TEST_F(SpriteTest, MissingPicturesAndFramesGiveNullAndALogLine) {
    start(20, 20, 20, 20);
    std::vector<std::string> lines;
    Log::setSink([&](const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(Sprite::create("no/such/picture.png"), nullptr);
    EXPECT_EQ(Sprite::create("no/such/picture.png", Rect(0, 0, 4, 4)), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("nothing.png"), nullptr);
    EXPECT_EQ(SpriteBatchNode::create("no/such/picture.png"), nullptr);
    Sprite* s = Sprite::create(fixture("sheet.png"));
    ASSERT_TRUE(s);
    s->setSpriteFrame("nothing.png");  // keeps its picture
    EXPECT_EQ(s->getContentSize(), Size(32, 16));
    // The sink refers to the local vector, so it has to be removed before that goes out of scope.
    Log::setSink(nullptr);
    int mentions = 0;
    for (const std::string& l : lines) mentions += l.find("picture.png") != std::string::npos;
    // Lower bounds, since other lines may be logged too. Five calls above fail, four creations and
    // one frame change, and each must leave at least a line.
    EXPECT_GE(mentions, 2);
    EXPECT_GE(lines.size(), 5u);
}

TEST_F(SpriteTest, ResourceNamesResolveThroughTheSearchPaths) {
    start(20, 20, 20, 20);
    // The first root does not exist, so the lookup has to go on to the second.
    FileUtils::getInstance()->setSearchPaths({"/no/such/root", fixture("")});
    Sprite* s = Sprite::create("spark.png");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getContentSize(), Size(4, 4));
    // The same file by name and by full path is one texture.
    EXPECT_EQ(s->getTexture(), TextureCache::getInstance()->addImage(fixture("spark.png")));
    // A sheet found by name takes its texture from beside it.
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist"));
    EXPECT_TRUE(Sprite::createWithSpriteFrameName("quad.png"));
}

// Tests on the fixture sheet: each calls start, then load, and then asks for frames by name.
class SheetTest : public tvtest::RenderTest {
protected:
    void load() {
        ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile(fixture("sheet.plist")));
    }
    // Puts a frame's bottom-left corner at (x, y), measured on the original picture and not on its
    // trimmed part. A missing frame fails the test and gives null; EXPECT is used because ASSERT
    // cannot return from a function with a result.
    Sprite* place(const std::string& frame, float x, float y, float scale = 1) {
        Sprite* s = Sprite::createWithSpriteFrameName(frame);
        EXPECT_TRUE(s) << frame;
        if (!s) return nullptr;
        s->setAnchorPoint(Vec2::ZERO);
        s->setPosition(x, y);
        s->setScale(scale);
        scene->addChild(s);
        return s;
    }
};

TEST_F(SheetTest, FramesKeepTheirOriginalSizes) {
    start(10, 10, 10, 10);
    load();
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameCount(), 3u);
    EXPECT_TRUE(SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(fixture("sheet.plist")));
    SpriteFrame* quad = SpriteFrameCache::getInstance()->getSpriteFrameByName("quad.png");
    ASSERT_TRUE(quad);
    EXPECT_TRUE(quad->isRotated());
    EXPECT_EQ(Sprite::createWithSpriteFrameName("plain.png")->getContentSize(), Size(8, 8));
    // The size is that of the upright picture, although the frame is stored turned in the sheet.
    // The trimmed frame likewise reports its full 20 x 20, not the 10 x 6 that is left of it.
    EXPECT_EQ(Sprite::createWithSpriteFrameName("quad.png")->getContentSize(), Size(12, 8));
    EXPECT_EQ(Sprite::createWithSpriteFrameName("trim.png")->getContentSize(), Size(20, 20));
}

TEST_F(SheetTest, RotatedFrameDrawsUprightWithItsQuadrantsInPlace) {
    start(100, 100, 100, 100);
    load();
    place("quad.png", 10, 10, 2);  // 24 x 16 pixels: x 10..34, y (from the top) 74..90
    Sprite* flipped = place("quad.png", 50, 10, 2);
    // The flip mirrors the picture within its own rectangle, so it still covers x 50 to 74 and the
    // halves meet at 62.
    flipped->setFlippedX(true);
    Image img = frame("rotated");
    EXPECT_EQ(bounds(img, [](const Px& p) { return !isBlack(p); }).x0, 10);
    // Each quadrant is 12 x 8 pixels at scale 2.
    EXPECT_EQ(bounds(img, is(kRed), Box{0, 0, 50, 100}), (Box{10, 74, 22, 82}));
    // Each sample lies well inside its quadrant, away from the borders at column 22 and row 82.
    EXPECT_EQ(px(img, 28, 78), kGreen);
    EXPECT_EQ(px(img, 16, 86), kBlue);
    EXPECT_EQ(px(img, 28, 86), kYellow);
    // Flipped: green top-left, red top-right.
    EXPECT_EQ(px(img, 56, 78), kGreen);
    EXPECT_EQ(px(img, 68, 78), kRed);
    EXPECT_EQ(px(img, 56, 86), kYellow);
}

// The frame's offset of (-3, 4) moves the part's centre from the picture's (10, 10) to (7, 14), so
// a 10 x 6 part covers x 2 to 12 and y 11 to 17 of the picture.
TEST_F(SheetTest, TrimmedFrameSitsWhereItsOffsetPutsItInTheOriginalPicture) {
    start(100, 100, 100, 100);
    load();
    place("trim.png", 10, 10);
    // The picture spans 10..30 both ways; its opaque 10 x 6 part starts 2 from the left and 3
    // from the top: x 12..22, y (up) 21..27, i.e. rows 73..79 from the top.
    Sprite* centred = Sprite::createWithSpriteFrameName("trim.png");
    centred->setPosition(70, 50);  // anchor in the middle of the 20 x 20 picture: 60..80 x 40..60
    scene->addChild(centred);
    Image img = frame("trimmed");
    // Both copies are magenta, so each half of the frame is searched by itself.
    const Box leftHalf{0, 0, 50, 100}, rightHalf{50, 0, 100, 100};
    EXPECT_EQ(bounds(img, is(kMagenta), leftHalf), (Box{12, 73, 22, 79}));
    EXPECT_EQ(count(img, is(kMagenta), leftHalf), 60);
    EXPECT_EQ(bounds(img, is(kMagenta), rightHalf), (Box{62, 43, 72, 49}));  // 60 + 2, 100 - (40 + 17)
    EXPECT_EQ(count(img, is(kMagenta), rightHalf), 60);
}

TEST_F(SheetTest, ChangingTheFrameChangesPictureAndSize) {
    start(40, 40, 40, 40);
    load();
    Sprite* s = place("plain.png", 0, 0);
    EXPECT_EQ(s->getContentSize(), Size(8, 8));
    s->setSpriteFrame("trim.png");
    EXPECT_EQ(s->getContentSize(), Size(20, 20));
    Image img = frame("changed");
    // The new frame replaces the old picture entirely: no orange is left, and the magenta is the
    // full 60 pixels of the trimmed part.
    EXPECT_EQ(count(img, is(kOrange)), 0);
    EXPECT_EQ(count(img, is(kMagenta)), 60);
    // This time the frame object is passed, not its name; both ways must give the same kind of
    // change.
    s->setSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName("plain.png"));
    img = frame("changed back");
    EXPECT_EQ(count(img, is(kOrange)), 64);
}

TEST_F(SheetTest, BatchNodeChildrenDrawLikeAnyOtherSprites) {
    start(40, 40, 40, 40);
    load();
    SpriteBatchNode* batch = SpriteBatchNode::create(fixture("sheet.png"), 10);
    ASSERT_TRUE(batch);
    // The batch and the sheet's frames reach the picture by the same file and must share one
    // texture object.
    EXPECT_EQ(batch->getTexture(),
              SpriteFrameCache::getInstance()->getSpriteFrameByName("plain.png")->getTexture());
    scene->addChild(batch);
    Sprite* s = Sprite::createWithSpriteFrameName("plain.png");
    s->setPosition(20, 20);
    batch->addChild(s);
    Image img = frame("batch");
    // With the default anchor in the middle, 8 x 8 at (20, 20) covers 16 to 24 both ways.
    EXPECT_EQ(bounds(img, is(kOrange)), (Box{16, 16, 24, 24}));
}

TEST_F(SheetTest, DumpNamesThePictureOrTheFrame) {
    start(10, 10, 10, 10);
    load();
    std::vector<std::pair<std::string, std::string>> props;
    Sprite::createWithSpriteFrameName("quad.png")->dumpProperties(props);
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props[0].first, "frame");
    // The quotation marks are part of the dumped value.
    EXPECT_EQ(props[0].second, "\"quad.png\"");
    // Properties are added to the list passed in, so it is emptied before the second sprite is
    // counted.
    props.clear();
    Sprite::create(fixture("spark.png"))->dumpProperties(props);
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props[0].first, "image");
    // Only the file's name is looked for, as the value may carry the fixture's path.
    EXPECT_NE(props[0].second.find("spark.png"), std::string::npos);
}

}  // namespace
