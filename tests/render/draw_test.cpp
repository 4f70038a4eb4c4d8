// Clipping, render textures, pixel-wide lines from custom commands, global z order and the
// graphics-error query.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RenderFixture.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"

using namespace tv;
using tvtest::Box;
using tvtest::fixture;
using tvtest::Px;
using tvtest::solid;

namespace {
const Px kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

// A node that queues one custom command with its transform each frame.
class CommandNode : public Node {
public:
    float globalZ = 0;
    CustomCommand::Func body;
    void draw(Renderer* renderer, const Transform& t) override {
        _command.init(globalZ, t);
        _command.func = body;
        renderer->addCommand(_command);
    }

private:
    CustomCommand _command;
};

CommandNode* commandNode(float z, CustomCommand::Func body) {
    auto* n = createAndInit<CommandNode>();
    n->globalZ = z;
    n->body = std::move(body);
    return n;
}

Sprite* block(float x, float y, float w, float h, Color4B c) {
    Sprite* s = Sprite::createWithTexture(solid(1, 1, c));
    s->setAnchorPoint(Vec2::ZERO);
    s->setPosition(x, y);
    s->setScale(w, h);
    return s;
}

class DrawTest : public tvtest::RenderTest {};

TEST_F(DrawTest, ClippingNodeCutsItsChildrenToTheStencilBounds) {
    start(100, 100, 100, 100);
    // The play screen's frame: a transparent stencil polygon with a border.
    DrawNode* stencil = DrawNode::create();
    Vec2 corners[4] = {{0, 0}, {40, 0}, {40, 30}, {0, 30}};
    stencil->drawPolygon(corners, 4, Color4F(0, 0, 0, 0), 4, Color4F(0, 0, 0, 0));
    ClippingNode* clip = ClippingNode::create(stencil);
    clip->setPosition(20, 10);
    scene->addChild(clip);
    clip->addChild(block(0, 0, 100, 100, Color4B::WHITE));  // far larger than the clip
    Image img = frame("clip");
    EXPECT_EQ(bounds(img, is(kWhite)), (Box{20, 60, 60, 90}));
    EXPECT_EQ(count(img, is(kWhite)), 40 * 30);
}

TEST_F(DrawTest, NestedClipsIntersectAndFollowScale) {
    start(100, 100, 100, 100);
    DrawNode* outerShape = DrawNode::create();
    outerShape->drawSolidRect(Vec2(0, 0), Vec2(50, 50), Color4F(0, 0, 0, 0));
    ClippingNode* outer = ClippingNode::create(outerShape);
    outer->setPosition(10, 10);
    scene->addChild(outer);
    DrawNode* innerShape = DrawNode::create();
    innerShape->drawSolidRect(Vec2(0, 0), Vec2(40, 40), Color4F(0, 0, 0, 0));
    ClippingNode* inner = ClippingNode::create(innerShape);
    inner->setPosition(30, 30);  // world 40..80 at scale 1, cut by the outer 10..60
    inner->setScale(1.0f);
    outer->addChild(inner);
    inner->addChild(block(-100, -100, 300, 300, Color4B::WHITE));
    // A scaled clip elsewhere: a 20 x 20 stencil at half scale cuts to 10 x 10.
    DrawNode* smallShape = DrawNode::create();
    smallShape->drawSolidRect(Vec2(0, 0), Vec2(20, 20), Color4F(0, 0, 0, 0));
    ClippingNode* scaled = ClippingNode::create(smallShape);
    scaled->setPosition(80, 80);
    scaled->setScale(0.5f);
    scene->addChild(scaled);
    scaled->addChild(block(-50, -50, 200, 200, Color4B(255, 0, 0, 255)));
    Image img = frame("nested");
    EXPECT_EQ(bounds(img, is(kWhite)), (Box{40, 40, 60, 60}));
    EXPECT_EQ(bounds(img, is(kRed)), (Box{80, 10, 90, 20}));
}

TEST_F(DrawTest, RenderTextureKeepsTopLeftAtTopLeft) {
    start(100, 100, 100, 100);
    // The stage thumbnail recipe: a white square with black 10 x 10 cells placed from the top-left.
    RenderTexture* rt = RenderTexture::create(40, 40);
    ASSERT_TRUE(rt);
    rt->beginWithClear(1, 1, 1, 1);
    for (auto [c, r] : {std::pair{0, 0}, std::pair{3, 1}}) {
        Sprite* cell = Sprite::createWithTexture(solid(10, 10));
        cell->setColor(Color3B::BLACK);
        cell->setAnchorPoint(Vec2(0, 1));
        cell->setPosition(10.f * c, 40.f - 10.f * r);
        rt->drawNode(cell);
    }
    rt->end();
    Sprite* thumb = Sprite::createWithTexture(rt->getSprite()->getTexture(), Rect(0, 0, 40, 40));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->getContentSize(), Size(40, 40));
    thumb->setAnchorPoint(Vec2::ZERO);
    thumb->setPosition(10, 10);  // pixels x 10..50, rows 50..90
    scene->addChild(thumb);
    Image img = frame("thumbnail");
    EXPECT_EQ(bounds(img, [](const Px& p) { return !isBlack(p); }), (Box{10, 50, 50, 90}));
    EXPECT_TRUE(isBlack(px(img, 12, 52)));  // cell (0, 0): the top-left corner
    EXPECT_TRUE(isBlack(px(img, 45, 65)));  // cell (3, 1): right edge, second row
    EXPECT_EQ(px(img, 12, 87), kWhite);     // bottom-left stays white
    EXPECT_EQ(px(img, 45, 52), kWhite);
    EXPECT_EQ(count(img, isBlack, Box{10, 50, 50, 90}), 200);
}

TEST_F(DrawTest, RenderTextureDrawnDuringAFrameIsCompleteAtEnd) {
    start(60, 60, 60, 60);
    RenderTexture* rt = RenderTexture::create(20, 20);
    rt->retain();
    // Drawn from inside the tree while the frame's own commands are being queued.
    struct Painter : Node {
        RenderTexture* rt = nullptr;
        void draw(Renderer*, const Transform&) override {
            rt->beginWithClear(0, 0, 1, 1);
            Sprite* s = Sprite::createWithTexture(solid(10, 20, Color4B(255, 0, 0, 255)));
            s->setAnchorPoint(Vec2::ZERO);
            rt->drawNode(s);
            rt->end();
        }
    };
    auto* painter = createAndInit<Painter>();
    painter->rt = rt;
    scene->addChild(painter);
    Sprite* shown = rt->getSprite();
    shown->setAnchorPoint(Vec2::ZERO);
    shown->setPosition(20, 20);
    scene->addChild(block(0, 0, 60, 60, Color4B(0, 255, 0, 255)), -1);
    rt->setPosition(0, 0);
    scene->addChild(rt);  // draws its sprite: pixels 20..40, rows 20..40
    Image img = frame("during frame");
    EXPECT_EQ(bounds(img, is(kRed)), (Box{20, 20, 30, 40}));
    EXPECT_EQ(bounds(img, is(kBlue)), (Box{30, 20, 40, 40}));
    EXPECT_EQ(px(img, 5, 5), kGreen);
    rt->release();
}

TEST_F(DrawTest, LinesArePixelsWideWhateverTheScale) {
    struct Case {
        int frame;        // square frame in pixels over a 100 x 100 design
        float nodeScale;  // the command node's own scale
        float width;
    };
    for (const Case& c : {Case{100, 1, 4}, Case{100, 3, 4}, Case{200, 1, 4}, Case{200, 0.5f, 2}}) {
        start(c.frame, c.frame, 100, 100);
        CommandNode* n = commandNode(0, [&](Renderer* r, const Transform&) {
            r->drawLine(Vec2(5, 10), Vec2(25, 10), c.width, Color4B(255, 0, 0, 255));   // horizontal
            r->drawLine(Vec2(10, 12), Vec2(10, 30), c.width, Color4B(0, 255, 0, 255));  // vertical
        });
        n->setScale(c.nodeScale);
        scene->addChild(n);
        Image img = frame("lines");
        float k = c.nodeScale * static_cast<float>(c.frame) / 100;  // pixels per node unit
        Box h = bounds(img, is(kRed)), v = bounds(img, is(kGreen));
        EXPECT_EQ(h.h(), c.width) << "frame " << c.frame << " scale " << c.nodeScale;
        EXPECT_EQ(v.w(), c.width) << "frame " << c.frame << " scale " << c.nodeScale;
        EXPECT_NEAR(h.w(), 20 * k, 1);
        EXPECT_NEAR(v.h(), 18 * k, 1);
        EXPECT_NEAR((h.y0 + h.y1) / 2.0, c.frame - 10 * k, 1);  // centred on the line
    }
}

TEST_F(DrawTest, GlobalZDrawsAfterTreeOrderStablyAndStaysInItsClip) {
    start(100, 100, 100, 100);
    auto bar = [](float y, Color4B c) {
        return [y, c](Renderer* r, const Transform&) { r->drawLine(Vec2(0, y), Vec2(100, y), 10, c); };
    };
    // Tree order: z 2 red bar, then a blue block over it; the red bar still ends up on top.
    scene->addChild(commandNode(2, bar(50, Color4B(255, 0, 0, 255))));
    scene->addChild(block(0, 40, 100, 20, Color4B(0, 0, 255, 255)));
    // Two z 2 bars on the same rows: the later one wins.
    scene->addChild(commandNode(2, bar(80, Color4B(0, 255, 0, 255))));
    scene->addChild(commandNode(2, bar(80, Color4B(255, 255, 255, 255))));
    // A negative z goes under everything drawn in tree order before it.
    scene->addChild(block(0, 10, 100, 10, Color4B(0, 0, 255, 255)));
    scene->addChild(commandNode(-1, bar(15, Color4B(255, 0, 0, 255))));
    // Inside a clip a z 2 command is still cut.
    DrawNode* shape = DrawNode::create();
    shape->drawSolidRect(Vec2(0, 0), Vec2(30, 100), Color4F(0, 0, 0, 0));
    ClippingNode* clip = ClippingNode::create(shape);
    scene->addChild(clip);
    clip->addChild(commandNode(2, bar(30, Color4B(0, 255, 0, 255))));
    Image img = frame("global z");
    EXPECT_EQ(px(img, 50, 50), kRed);
    EXPECT_EQ(px(img, 50, 43), kBlue);  // the block outside the bar's rows
    EXPECT_EQ(px(img, 50, 20), kWhite);
    EXPECT_EQ(px(img, 50, 85), kBlue);
    EXPECT_EQ(px(img, 10, 70), kGreen);
    EXPECT_TRUE(isBlack(px(img, 50, 70)));
}

TEST_F(DrawTest, MatrixStackAndErrorQuery) {
    start(100, 100, 100, 100);
    int errorSeen = -1;
    scene->addChild(commandNode(0, [&](Renderer* r, const Transform&) {
        r->pushMatrix();
        r->loadMatrix(Transform::translation(50, 0));
        r->drawLine(Vec2(0, 50), Vec2(10, 50), 2, Color4B(255, 0, 0, 255));  // at x 50..60
        r->popMatrix();
        r->drawLine(Vec2(0, 20), Vec2(10, 20), 2, Color4B(0, 255, 0, 255));  // back in node space
        errorSeen = r->getError();
    }));
    Image img = frame("matrix");
    EXPECT_EQ(errorSeen, kRenderNoError);
    EXPECT_EQ(bounds(img, is(kRed)).x0, 50);
    EXPECT_EQ(bounds(img, is(kGreen)).x0, 0);
    EXPECT_EQ(renderer->getError(), kRenderNoError);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    renderer->drawLine(Vec2(nan, 0), Vec2(1, 1), 2, Color4B::WHITE);
    EXPECT_EQ(renderer->getError(), kRenderInvalidValue);
    EXPECT_EQ(renderer->getError(), kRenderNoError);  // reading clears it
    renderer->popMatrix();                            // nothing pushed
    EXPECT_EQ(renderer->getError(), kRenderInvalidOperation);
}

TEST_F(DrawTest, DrawNodeFillsPolygonsAndBorders) {
    start(100, 100, 100, 100);
    DrawNode* d = DrawNode::create();
    Vec2 square[4] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    d->drawPolygon(square, 4, Color4F(0, 0, 1, 1), 4, Color4F(1, 0, 0, 1));
    d->drawSolidRect(Vec2(70, 70), Vec2(90, 90), Color4F(0, 1, 0, 1));
    scene->addChild(d);
    EXPECT_EQ(d->getShapeBounds(), Rect(10, 10, 80, 80));
    Image img = frame("draw node");
    EXPECT_EQ(px(img, 30, 70), kBlue);                       // inside
    EXPECT_EQ(px(img, 10, 70), kRed);                        // on the left edge
    EXPECT_EQ(bounds(img, is(kRed)), (Box{8, 48, 52, 92}));  // border 2 either side of the edges
    EXPECT_EQ(bounds(img, is(kGreen)), (Box{70, 10, 90, 30}));
}

}  // namespace
