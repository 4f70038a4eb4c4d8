// Scenes: transitions block input and release the outgoing scene; lifetime and clean-up.
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Transition.h"

using namespace tv;
using tvtest::CoreTest;

namespace {
// Counts destroyed scenes, so the tests can tell when the director lets a replaced scene go.
// Scenes are created autoreleased and handed to the director, then frames are stepped to move the
// transition, the replacement and the release of pending references along. The counter is shared
// by the whole file, so a test that reads it sets it to zero first.
int gDestroyed = 0;
class CountedScene : public Scene {
public:
    static CountedScene* create() {
        auto* s = new CountedScene();
        s->init();
        s->autorelease();
        return s;
    }
    ~CountedScene() override { ++gDestroyed; }
};
}  // namespace

TEST_F(CoreTest, SlideInTransitionBlocksInputAndReleasesTheOldScene) {
    gDestroyed = 0;
    CountedScene* first = CountedScene::create();
    Director::getInstance()->runWithScene(first);
    frames(1);
    int touches = 0;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) {
        ++touches;
        return true;
    };
    Node* target = Node::create();
    CountedScene* second = CountedScene::create();
    second->addChild(target);
    // The listener hangs on a node inside the incoming scene, so the same tap can be tried during
    // the slide and after it.
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, target);

    Director::getInstance()->replaceScene(TransitionSlideInL::create(0.3f, second));
    frames(1);
    EXPECT_TRUE(Director::getInstance()->isInTransition());
    EXPECT_LT(second->getPositionX(), 0);  // coming in from the left
    tap(10, 10);
    EXPECT_EQ(touches, 0);
    EXPECT_EQ(gDestroyed, 0);
    // With the frame already run, this makes 21 frames of 1/60 s, or 0.35 s, just past the 0.3 s
    // slide.
    frames(20);
    EXPECT_FALSE(Director::getInstance()->isInTransition());
    EXPECT_EQ(Director::getInstance()->getRunningScene(), second);
    EXPECT_EQ(second->getPosition(), Vec2(0, 0));
    EXPECT_EQ(gDestroyed, 1);  // the outgoing scene is gone
    tap(10, 10);
    EXPECT_EQ(touches, 1);
}

TEST_F(CoreTest, DirectReplaceHappensAtTheNextFrame) {
    gDestroyed = 0;
    CountedScene* first = CountedScene::create();
    Director::getInstance()->runWithScene(first);
    Node* child = Node::create();
    first->addChild(child);
    // runWithScene has started the scene without a frame being stepped, unlike replaceScene below,
    // which waits for one.
    EXPECT_TRUE(child->isRunning());
    CountedScene* second = CountedScene::create();
    Director::getInstance()->replaceScene(second);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), first);
    frames(1);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), second);
    EXPECT_EQ(gDestroyed, 1);
}

TEST_F(CoreTest, AutoreleasedObjectsLiveUntilTheEndOfTheFrameAndOwnedOnesLonger) {
    Integer* boxed = Integer::create(5);
    boxed->retain();  // the popup's result: retained once, released by its receiver
    EXPECT_EQ(boxed->getReferenceCount(), 2u);
    frames(1);
    EXPECT_EQ(boxed->getReferenceCount(), 1u);
    EXPECT_EQ(boxed->getValue(), 5);
    // Gives up the last reference, so boxed must not be used from here on.
    boxed->release();

    Scene* scene = runScene();
    Node* kept = Node::create();
    scene->addChild(kept);
    frames(1);
    EXPECT_EQ(kept->getReferenceCount(), 1u);  // the tree owns it
    EXPECT_EQ(kept->getParent(), scene);
}
