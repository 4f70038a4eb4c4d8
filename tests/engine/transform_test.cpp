// Node transforms: anchors, nested scales, the layer placement rule and space conversions.
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "engine/scene/Node.h"

using namespace tv;
using tvtest::CoreTest;

namespace {
// Builds small node trees and compares positions, boxes and child order with values worked out by
// hand. Conversions to world and node space go through this helper, which allows each coordinate a
// small error because scaling in floats rounds. Sizes, order and lookups are compared exactly.
// Only the layer test puts its nodes in a running scene; the others work on detached nodes.
void expectNear(const Vec2& a, const Vec2& b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}
}  // namespace

TEST_F(CoreTest, AnchorAndPositionPlaceTheContent) {
    struct Case {
        Vec2 anchor, pos;
        float scale;
        Rect expectedBox;
    } cases[] = {
        {{0.5f, 0.5f}, {100, 200}, 1, {50, 150, 100, 100}},
        {{0, 0}, {100, 200}, 1, {100, 200, 100, 100}},
        {{1, 0.5f}, {100, 200}, 1, {0, 150, 100, 100}},
        {{0.5f, 0.5f}, {100, 200}, 2, {0, 100, 200, 200}},
    };
    // The box starts at position minus anchor times scaled size. In the last case that is 100 -
    // 0.5 * 200 = 0 across and 200 - 0.5 * 200 = 100 up.
    for (const auto& c : cases) {
        Node* n = Node::create();
        n->setContentSize(Size(100, 100));
        n->setAnchorPoint(c.anchor);
        n->setPosition(c.pos);
        n->setScale(c.scale);
        Rect b = n->getBoundingBox();
        // The checks below are shared by all the cases, so the trace tells which one failed.
        SCOPED_TRACE(testing::Message()
                     << "anchor " << c.anchor.x << "," << c.anchor.y << " scale " << c.scale);
        EXPECT_FLOAT_EQ(b.origin.x, c.expectedBox.origin.x);
        EXPECT_FLOAT_EQ(b.origin.y, c.expectedBox.origin.y);
        EXPECT_FLOAT_EQ(b.size.width, c.expectedBox.size.width);
        EXPECT_FLOAT_EQ(b.size.height, c.expectedBox.size.height);
    }
}

TEST_F(CoreTest, NestedScalesMultiply) {
    Node* outer = Node::create();
    outer->setPosition(10, 20);
    outer->setScale(2);
    Node* inner = Node::create();
    inner->setPosition(5, 5);
    inner->setScale(0.5f, 3);
    outer->addChild(inner);
    // The inner scale applies first, then the inner position, then the outer pair: (4, 1) becomes
    // (7, 8) in outer and (24, 36) in the world.
    expectNear(inner->convertToWorldSpace({4, 1}), {10 + 2 * (5 + 0.5f * 4), 20 + 2 * (5 + 3 * 1)});
    expectNear(inner->convertToNodeSpace(inner->convertToWorldSpace({7, -3})), {7, -3});
}

// The play screen's board: a 720 x 1280 layer scaled about its centre inside a frame at (5, 330).
TEST_F(CoreTest, LayerPositionIsItsLowerLeftCornerAndAnchorIsTheScalingCentre) {
    Scene* scene = runScene();
    Node* frame = Node::create();
    frame->setPosition(5, 330);
    scene->addChild(frame);
    Layer* layer = Layer::create();
    // Stops the test on another size, since the numbers below take (360, 640) as the centre.
    ASSERT_EQ(layer->getContentSize(), Size(720, 1280));
    layer->setAnchorPoint({0.5f, 0.5f});
    layer->setScale(0.64f);
    layer->setPosition(-131, -235);
    frame->addChild(layer);

    Vec2 q(250, 955);
    // The offset from the centre, (-110, 315), shrinks to (-70.4, 201.6). Adding the centre, the
    // layer position and the frame position gives (163.6, 936.6).
    Vec2 expected = Vec2(5, 330) + Vec2(-131, -235) + Vec2(360, 640) + (q - Vec2(360, 640)) * 0.64f;
    expectNear(layer->convertToWorldSpace(q), expected);
    expectNear(layer->convertToNodeSpace(expected), q);

    // Unscaled, a layer at (0, 0) shows its points where they are.
    Layer* plain = Layer::create();
    scene->addChild(plain);
    expectNear(plain->convertToWorldSpace({12, 34}), {12, 34});
    Rect box = layer->getBoundingBox();
    // The box is in the frame's space, so the frame's own (5, 330) does not enter: the left edge
    // is at -1.4.
    EXPECT_NEAR(box.getMinX(), -131 + 360 - 360 * 0.64f, 1e-3);
    EXPECT_NEAR(box.size.width, 720 * 0.64f, 1e-3);
}

TEST_F(CoreTest, ChildrenKeepDrawOrderByZThenArrival) {
    Node* parent = Node::create();
    std::vector<Node*> made;
    int zs[] = {3, -1, 3, 0, -1, 7};
    for (int z : zs) {
        Node* c = Node::create();
        // The tag is the index into zs, so the lists below read as creation order.
        c->setTag(static_cast<int>(made.size()));
        parent->addChild(c, z);
        made.push_back(c);
    }
    std::vector<int> order;
    for (Node* c : parent->getChildren()) order.push_back(c->getTag());
    EXPECT_EQ(order, (std::vector<int>{1, 4, 3, 0, 2, 5}));

    made[1]->setLocalZOrder(10);  // a z change also counts as a new arrival
    order.clear();
    for (Node* c : parent->getChildren()) order.push_back(c->getTag());
    EXPECT_EQ(order, (std::vector<int>{4, 3, 0, 2, 5, 1}));

    Node* named = Node::create();
    parent->addChild(named, 2, "named");
    EXPECT_EQ(parent->getChildByName("named"), named);
    parent->removeChildByName("named");
    EXPECT_EQ(parent->getChildByName("named"), nullptr);
    EXPECT_EQ(parent->getChildByTag(5), made[5]);
}
