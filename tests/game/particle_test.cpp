// The particle singleton: one burst per call, placed and timed as asked, gone once it has burnt out
// or with its parent; a list that cannot be read starts nothing.
#include "Particle.h"

#include "../fixtures/play/PlayWorld.h"
#include "engine/scene/ParticleSystem.h"

using namespace playtest;
using tv::Vec2;

namespace {

// Checks the shared Particle object by running bursts in a booted play world and looking at the
// scene tree afterwards. Each test calls boot(), then stage() for a running layer, starts a burst
// under some parent and finds it again with burstIn(), since the tests take no result from the
// load calls. Time passes only through the harness, so a burst's end and removal are observed by
// advancing it.
class Bursts : public PlayWorld {
protected:
    tv::Layer* stage() {
        tv::Scene* scene = tv::Scene::create();
        tv::Layer* layer = tv::Layer::create();
        scene->addChild(layer);
        harness->director()->runWithScene(scene);
        harness->step(1);
        return layer;
    }
    // Looks at direct children only and returns the first particle system, so a second burst is
    // found reliably only once the earlier one has left the parent.
    static tv::ParticleSystem* burstIn(tv::Node* parent) {
        for (tv::Node* child : parent->getChildren())
            if (auto* p = dynamic_cast<tv::ParticleSystem*>(child)) return p;
        return nullptr;
    }
};

TEST_F(Bursts, OneInstanceStartsEachBurstWhereAndForAsLongAsAsked) {
    boot();
    Particle* p = Particle::sharedParticle();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Particle::sharedParticle(), p);
    EXPECT_EQ(p->getParent(), nullptr);

    tv::Layer* layer = stage();
    p->boomParticle2(layer, Vec2(360, 640), 1.0f, 100);
    tv::ParticleSystem* burst = burstIn(layer);
    ASSERT_NE(burst, nullptr);
    EXPECT_NE(dynamic_cast<tv::ParticleSystemQuad*>(burst), nullptr);
    EXPECT_EQ(burst->getLocalZOrder(), 100);
    EXPECT_TRUE(burst->getPosition() == Vec2(360, 640));
    EXPECT_TRUE(burst->getAnchorPoint() == Vec2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(burst->getDuration(), 1.0f);
    EXPECT_TRUE(burst->isAutoRemoveOnFinish());
    EXPECT_NE(burst->getTexture(), nullptr);

    harness->advance(0.5);
    EXPECT_TRUE(burst->isActive());
    EXPECT_GT(burst->getParticleCount(), 0u);
    // 0.5 + 0.55 = 1.05 seconds, just past the 1.0 second duration asked for.
    harness->advance(0.55);
    // Emission is over; the last sparks still fall.
    EXPECT_FALSE(burst->isActive());
    ASSERT_EQ(burstIn(layer), burst);
    // Read before the next advance: the burst removes itself there and the test holds no
    // reference, so the pointer must not be used afterwards.
    const float longest = burst->getConfig().life + burst->getConfig().lifeVar;
    harness->advance(longest + 0.1);
    EXPECT_EQ(burstIn(layer), nullptr);

    // Another parent, another file, another length.
    p->loadParticle(layer, "particle/particle_boom.plist", Vec2(10, 20), 0.25f, 7);
    tv::ParticleSystem* second = burstIn(layer);
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(second->getDuration(), 0.25f);
    EXPECT_EQ(second->getLocalZOrder(), 7);
    harness->advance(0.3);
    EXPECT_FALSE(second->isActive());
}

TEST_F(Bursts, AParentRemovedFirstTakesTheBurstWithIt) {
    boot();
    tv::Layer* layer = stage();
    tv::Layer* parent = tv::Layer::create();
    layer->addChild(parent);
    Particle::sharedParticle()->boomParticle2(parent, Vec2(100, 100), 1.0f, 100);
    tv::ParticleSystem* burst = burstIn(parent);
    ASSERT_NE(burst, nullptr);
    // Our own reference keeps the burst readable after its parent is gone.
    burst->retain();
    harness->advance(0.2);
    layer->removeChild(parent, true);
    EXPECT_EQ(burst->getReferenceCount(), 1u);  // only ours is left
    EXPECT_FALSE(burst->isRunning());
    burst->release();
    // Runs past the burst's one second, so an update still scheduled for it would show up here.
    harness->advance(2.0);
}

TEST_F(Bursts, AListThatCannotBeReadStartsNothing) {
    boot();
    tv::Layer* layer = stage();
    Particle::sharedParticle()->loadParticle(layer, "particle/none.plist", Vec2(1, 1), 1.0f, 3);
    EXPECT_EQ(burstIn(layer), nullptr);
    EXPECT_TRUE(logs.contains("particle/none.plist"));
    Particle::sharedParticle()->loadParticle(nullptr, "particle/particle_boom.plist", Vec2(1, 1), 1.0f, 3);
    Particle::sharedParticle()->loadParticle(layer, nullptr, Vec2(1, 1), 1.0f, 3);
    // Counts children of every type, after all three failed loads.
    EXPECT_EQ(layer->getChildrenCount(), 0u);
}

}  // namespace
