// The particle bursts of the game: one process-wide object that starts effects from property lists.
#pragma once

#include "engine/base/Types.h"
#include "engine/scene/Node.h"

class Particle : public tv::Node {
public:
    // Made on the first call and kept until the process ends.
    static Particle* sharedParticle();

    // Starts the effect of `file` on `parent` at `position` (parent's space): it emits for
    // `duration` seconds, then takes itself away once its last particle has died. A list that
    // cannot be read starts nothing.
    void loadParticle(tv::Node* parent, const char* file, const tv::Vec2& position, float duration, int z);
    // The burst of a completed page.
    void boomParticle2(tv::Node* parent, const tv::Vec2& position, float duration, int z);

    static Particle* _orbParticle;

private:
    Particle() = default;
};
