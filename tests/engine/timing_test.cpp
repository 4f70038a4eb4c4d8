// Scheduler and action timing: frame-rate independent results, end values, call-backs, pause.
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "engine/action/Action.h"
#include "engine/core/Scheduler.h"

using namespace tv;
using tvtest::CoreTest;

TEST_F(CoreTest, OneSecondCallbackFiresOncePerAccumulatedSecondOverUnevenFrames) {
    Scene* scene = runScene();
    Node* n = Node::create();
    scene->addChild(n);
    int ticks = 0;
    n->schedule([&](float) { ++ticks; }, 1.0f, "tick");
    // 0.3 + 0.5 + 0.25 = 1.05 s: one tick; then 0.9 s more makes 1.95: still one; 0.05 more: two.
    frames(1, 0.3f);
    frames(1, 0.5f);
    EXPECT_EQ(ticks, 0);
    frames(1, 0.25f);
    EXPECT_EQ(ticks, 1);
    frames(1, 0.9f);
    EXPECT_EQ(ticks, 1);
    frames(1, 0.05f);
    EXPECT_EQ(ticks, 2);
    // A long frame fires every second it covers.
    frames(1, 3.0f);
    EXPECT_EQ(ticks, 5);
    // 60 frames of 1/60 s are exactly one more second.
    frames(60);
    EXPECT_EQ(ticks, 6);

    // Scheduling the same key again keeps it running instead of restarting it.
    frames(1, 0.5f);
    n->schedule([&](float) { ++ticks; }, 1.0f, "tick");
    frames(1, 0.5f);
    EXPECT_EQ(ticks, 7);

    n->pause();
    frames(1, 5.0f);
    EXPECT_EQ(ticks, 7);
    n->resume();
    frames(1, 1.0f);
    EXPECT_EQ(ticks, 8);
    n->unschedule("tick");
    frames(1, 2.0f);
    EXPECT_EQ(ticks, 8);
}

TEST_F(CoreTest, ScaleSequenceHitsIntermediateAndEndValues) {
    Scene* scene = runScene();
    Node* n = Node::create();
    n->setScale(0);
    scene->addChild(n);
    n->runAction(Sequence::create({ScaleTo::create(0.2f, 1.2f), ScaleTo::create(0.15f, 1.0f)}));
    frames(6);  // 0.1 s
    EXPECT_NEAR(n->getScale(), 0.6f, 1e-4);
    frames(6);  // 0.2 s: the first step ends exactly on 1.2
    EXPECT_NEAR(n->getScale(), 1.2f, 1e-4);
    frames(3);  // 0.25 s: a third of the way back
    EXPECT_NEAR(n->getScale(), 1.2f - 0.2f / 3, 1e-3);
    frames(6);
    EXPECT_FLOAT_EQ(n->getScale(), 1.0f);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);

    // Leftover time of a long frame goes to the next step: one 0.3 s frame.
    n->setScale(0);
    n->runAction(Sequence::create({ScaleTo::create(0.2f, 1.2f), ScaleTo::create(0.15f, 1.0f)}));
    frames(1, 0.3f);
    EXPECT_NEAR(n->getScale(), 1.2f - 0.2f * (0.1f / 0.15f), 1e-4);
}

TEST_F(CoreTest, JumpByReturnsToItsStartAndRisesBetween) {
    Scene* scene = runScene();
    Node* n = Node::create();
    n->setPosition(100, 300);
    scene->addChild(n);
    n->runAction(JumpBy::create(1.0f, Vec2::ZERO, 10, 3));
    float highest = 300;
    for (int i = 0; i < 60; ++i) {
        frames(1);
        highest = std::max(highest, n->getPositionY());
        if (i == 9) {
            EXPECT_NEAR(n->getPositionY(), 310, 1e-3);  // 1/6 s: top of the first arc
        }
    }
    EXPECT_NEAR(highest, 310, 1e-3);
    EXPECT_EQ(n->getPosition(), Vec2(100, 300));
}

TEST_F(CoreTest, ElasticEaseOutOvershootsAndEndsExactlyOnTarget) {
    Scene* scene = runScene();
    Node* n = Node::create();
    n->setPosition(360, 563.667f);
    scene->addChild(n);
    n->runAction(EaseElasticOut::create(MoveTo::create(1.5f, Vec2(360, 626.667f)), 0.3f));
    float maxY = 0;
    for (int i = 0; i < 89; ++i) {
        frames(1);
        maxY = std::max(maxY, n->getPositionY());
    }
    EXPECT_GT(maxY, 626.667f);  // it overshoots
    frames(1);
    EXPECT_EQ(n->getPosition(), Vec2(360, 626.667f));
}

TEST_F(CoreTest, CallbackInASequenceRunsOnceAtItsFrame) {
    Scene* scene = runScene();
    Node* n = Node::create();
    scene->addChild(n);
    int calls = 0;
    unsigned int frameOfCall = 0;
    Node* seen = nullptr;
    n->runAction(Sequence::create({DelayTime::create(0.5f), CallFunc::create([&] {
                                       ++calls;
                                       frameOfCall = Director::getInstance()->getTotalFrames();
                                   }),
                                   DelayTime::create(0.25f), CallFuncN::create([&](Node* t) { seen = t; })}));
    frames(29);
    EXPECT_EQ(calls, 0);
    frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(frameOfCall, 29u);  // counted before the 30th frame finished
    frames(100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, n);
}

TEST_F(CoreTest, TintFadeAndRepeatForever) {
    Scene* scene = runScene();
    Node* n = Node::create();
    scene->addChild(n);
    n->runAction(RepeatForever::create(
        Sequence::create({TintTo::create(1.0f, 255, 255, 255), TintTo::create(1.0f, 107, 28, 0)})));
    frames(120);
    EXPECT_EQ(n->getColor(), Color3B(107, 28, 0));
    frames(60);
    EXPECT_EQ(n->getColor(), Color3B(255, 255, 255));
    frames(30);
    EXPECT_EQ(n->getColor(), Color3B(181, 142, 128));
    n->stopAllActions();

    n->runAction(FadeOut::create(0.2f));
    frames(6);
    EXPECT_NEAR(n->getOpacity(), 128, 1);
    frames(6);
    EXPECT_EQ(n->getOpacity(), 0);
}

TEST_F(CoreTest, ActionsOfARemovedNodeStopAndRemoveSelfEndsTheSequence) {
    Scene* scene = runScene();
    Node* n = Node::create();
    scene->addChild(n);
    int calls = 0;
    n->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] { ++calls; })}));
    n->retain();
    n->removeFromParent();  // clean-up stops its actions
    frames(30);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    n->release();

    // A sequence that removes its own node, then would go on, stops there without a fault.
    Node* m = Node::create();
    scene->addChild(m);
    m->runAction(Sequence::create(
        {ScaleTo::create(0.1f, 2), RemoveSelf::create(), CallFunc::create([&] { ++calls; })}));
    frames(30);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(calls, 0);
}

TEST_F(CoreTest, PausedNodeHoldsItsActionsUntilResumed) {
    Scene* scene = runScene();
    Node* n = Node::create();
    scene->addChild(n);
    n->runAction(MoveTo::create(1.0f, Vec2(100, 0)));
    frames(30);
    n->pause();
    frames(60);
    EXPECT_NEAR(n->getPositionX(), 50, 1e-3);
    n->resume();
    frames(30);
    EXPECT_EQ(n->getPosition(), Vec2(100, 0));
}
