// Particle systems: reading a particle-designer list, emission and motion under a seed, drawing
// with additive blending, and removal once finished.
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "engine/render/ResourceFiles.h"
#include "engine/scene/ParticleSystem.h"

using namespace tv;
using tvtest::fixture;
using tvtest::Px;
using tvtest::solid;

namespace {

class ParticleTest : public tvtest::RenderTest {};

TEST_F(ParticleTest, ListIsReadWithItsEmissionRateAndBlending) {
    start(10, 10, 10, 10);
    ParticleSystemQuad* p = ParticleSystemQuad::create(fixture("burst.plist"));
    ASSERT_TRUE(p);
    const ParticleConfig& c = p->getConfig();
    EXPECT_EQ(c.maxParticles, 40);
    EXPECT_FLOAT_EQ(p->getEmissionRate(), 80);  // 40 particles over a 0.5 s life
    EXPECT_EQ(p->getDuration(), -1);
    EXPECT_EQ(c.blend, BlendMode::Additive);
    EXPECT_FLOAT_EQ(c.gravity.y, -200);
    EXPECT_FLOAT_EQ(c.endColor.g, 0.5f);
    ASSERT_TRUE(p->getTexture());  // spark.png next to the list
    EXPECT_EQ(p->getTexture()->getPixelsWide(), 4);
    EXPECT_EQ(p->getPosition(), Vec2(160, 240));  // the list's source position
    EXPECT_EQ(ParticleSystemQuad::create("particle/none.plist"), nullptr);
}

TEST_F(ParticleTest, SameSeedSameBurst) {
    start(10, 10, 10, 10);
    auto run = [](uint32_t seed) {
        ParticleSystem::setRandomSeed(seed);
        ParticleSystemQuad* p = ParticleSystemQuad::create(fixture("burst.plist"));
        for (int i = 0; i < 20; ++i) p->update(1.0f / 60);
        std::vector<Vec2> out;
        for (const auto& particle : p->getParticles()) out.push_back(particle.pos);
        return out;
    };
    uint32_t seed = 1234;
    std::vector<Vec2> a = run(seed), b = run(seed), other = run(seed + 1);
    ASSERT_EQ(a.size(), 26u) << "seed " << seed;  // 80 per second for 20 frames, 1/80 s apart
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    // Gravity pulls down: after 1/3 s a particle launched at 120 +- 30 points/s has slowed.
    for (const Vec2& p : a) EXPECT_LT(p.length(), 150 * 20 / 60.f + 8);
}

TEST_F(ParticleTest, DrawsAdditiveSparksAtTheEmitter) {
    start(100, 100, 100, 100);
    scene->addChild(LayerColor::create(Color4B(0, 0, 128, 255)));
    ParticleSystem::setRandomSeed(7);
    ParticleSystemQuad* p = ParticleSystemQuad::create(fixture("burst.plist"));
    p->setPosition(50, 50);
    scene->addChild(p);
    for (int i = 0; i < 6; ++i) Director::getInstance()->mainLoop(1.0f / 60);
    EXPECT_GT(p->getParticleCount(), 0u);
    Image img = frame("sparks");
    // Additive white over blue saturates; the sparks stay near the emitter this early.
    int lit = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            Px c = px(img, x, y);
            if (c.r > 100) {
                ++lit;
                EXPECT_EQ(c.b, 255) << x << "," << y;
                EXPECT_LT(std::abs(x - 50) + std::abs(y - 50), 40);
            }
        }
    EXPECT_GT(lit, 10);
}

TEST_F(ParticleTest, RemovesItselfWhenStoppedAndEmpty) {
    start(50, 50, 50, 50);
    auto make = [&](bool autoRemove) {
        ParticleSystemQuad* p = ParticleSystemQuad::create(fixture("burst.plist"));
        p->setDuration(0.2f);
        p->setPosition(25, 25);
        p->setAnchorPoint(Vec2(0.5f, 0.5f));
        p->setAutoRemoveOnFinish(autoRemove);
        scene->addChild(p, 100);
        return p;
    };
    ParticleSystemQuad* removed = make(true);
    removed->retain();
    ParticleSystemQuad* kept = make(false);
    bool sawParticles = false;
    int frames = 0;
    while (removed->getParent() && frames < 120) {
        Director::getInstance()->mainLoop(1.0f / 60);
        sawParticles |= removed->getParticleCount() > 0;
        ++frames;
        if (frames == 6) {
            EXPECT_TRUE(removed->isActive());
        }
    }
    EXPECT_TRUE(sawParticles);
    EXPECT_EQ(removed->getParent(), nullptr);
    EXPECT_FALSE(removed->isActive());
    // Emission ends at 0.2 s and the last particle lives at most 0.6 s.
    EXPECT_GE(frames, 12 + 1);
    EXPECT_LE(frames, 12 + 36 + 2);
    EXPECT_EQ(kept->getParent(), scene);
    EXPECT_EQ(kept->getParticleCount(), 0u);
    removed->release();
}

TEST_F(ParticleTest, BadListsAreRefusedWithoutHarm) {
    ParticleConfig c;
    std::string error;
    EXPECT_FALSE(ParticleSystem::parseConfig("", c, &error));
    EXPECT_FALSE(
        ParticleSystem::parseConfig("<plist><dict><key>a</key><real>1</real></dict></plist>", c, &error));
    EXPECT_NE(error.find("maxParticles"), std::string::npos);
    // Absurd numbers are clamped into something that runs.
    ASSERT_TRUE(ParticleSystem::parseConfig(
        "<plist><dict><key>maxParticles</key><real>1e30</real><key>particleLifespan</key><real>-5</real>"
        "<key>startParticleSize</key><string>huge</string></dict></plist>",
        c, &error));
    EXPECT_EQ(c.maxParticles, 10000);
    EXPECT_EQ(c.life, 0);
    EXPECT_EQ(c.emissionRate, 0);
    EXPECT_EQ(c.startSize, 0);
    // Every cut of the fixture short of its closing tag fails cleanly.
    std::string text;
    ASSERT_TRUE(resource::readFile(fixture("burst.plist"), text));
    const size_t complete = text.rfind("</plist>") + 8;
    for (size_t n = 0; n < complete; ++n)
        EXPECT_FALSE(ParticleSystem::parseConfig(text.substr(0, n), c)) << n;
    EXPECT_TRUE(ParticleSystem::parseConfig(text.substr(0, complete), c));
}

}  // namespace
