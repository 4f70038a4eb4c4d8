// The page-complete burst and the one loader behind it.
#include "Particle.h"

#include "engine/base/Log.h"
#include "engine/scene/ParticleSystem.h"

Particle* Particle::_orbParticle = nullptr;

Particle* Particle::sharedParticle() {
    // Never added to a scene and never released: it only lends its operations.
    if (!_orbParticle) _orbParticle = new Particle();
    return _orbParticle;
}

void Particle::loadParticle(tv::Node* parent, const char* file, const tv::Vec2& position, float duration,
                            int z) {
    if (!parent || !file) return;
    tv::ParticleSystemQuad* system = tv::ParticleSystemQuad::create(file);
    if (!system) {
        tv::log("Particle: cannot start %s", file);
        return;
    }
    system->setDuration(duration);
    system->setPosition(position);
    system->setAnchorPoint(tv::Vec2(0.5f, 0.5f));
    system->setAutoRemoveOnFinish(true);
    parent->addChild(system, z);
}

void Particle::boomParticle2(tv::Node* parent, const tv::Vec2& position, float duration, int z) {
    loadParticle(parent, "particle/particle_boom.plist", position, duration, z);
}
