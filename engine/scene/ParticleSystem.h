// Particle effects from particle-designer property lists, gravity mode. Particles move in the
// emitter's own space (they follow the emitter). Random draws come from a per-system
// generator, seeded from a process-wide seed, so a run is repeatable under a fixed seed.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/RenderDevice.h"
#include "engine/scene/Node.h"

namespace tv {

class Texture2D;

struct ParticleConfig {
    int maxParticles = 0;
    float duration = -1;     // seconds of emission; -1 forever
    float emissionRate = 0;  // particles per second (maxParticles / lifespan unless given)
    float life = 0, lifeVar = 0;
    float speed = 0, speedVar = 0;
    float angle = 0, angleVar = 0;  // degrees, 0 to the right, counter-clockwise
    Vec2 gravity;
    float radialAccel = 0, radialAccelVar = 0;
    float tangentialAccel = 0, tangentialAccelVar = 0;
    Color4F startColor, startColorVar{0, 0, 0, 0}, endColor, endColorVar{0, 0, 0, 0};
    float startSize = 0, startSizeVar = 0;
    float endSize = -1, endSizeVar = 0;                                  // -1: keeps its start size
    float startSpin = 0, startSpinVar = 0, endSpin = 0, endSpinVar = 0;  // degrees, clockwise
    Vec2 sourcePosition, positionVar;
    BlendMode blend = BlendMode::Normal;
    std::string textureFileName;
    int emitterType = 0;  // 0 gravity; radius mode (1) is read as gravity
};

class ParticleSystem : public Node {
public:
    struct Particle {
        Vec2 pos, dir;
        float radialAccel, tangentialAccel;
        Color4F color, deltaColor;
        float size, deltaSize;
        float rotation, deltaRotation;
        float timeToLive;
    };

    // The emitter is placed at the list's source position; the caller usually moves it.
    bool initWithConfig(const ParticleConfig& config, Texture2D* texture);
    ~ParticleSystem() override;

    // Reads a particle-designer list. False with a message when it is no such list; numbers out
    // of any sensible range are clamped.
    static bool parseConfig(std::string_view plistText, ParticleConfig& out, std::string* error = nullptr);
    // Seeds the systems made from now on (each takes the next seed in turn).
    static void setRandomSeed(uint32_t seed);
    void setSeed(uint32_t seed) { _rng.seed(seed); }

    void setDuration(float seconds) { _config.duration = seconds; }
    float getDuration() const { return _config.duration; }
    float getEmissionRate() const { return _config.emissionRate; }
    int getTotalParticles() const { return _config.maxParticles; }
    const ParticleConfig& getConfig() const { return _config; }
    // Removes itself from its parent once it has stopped and its last particle died.
    void setAutoRemoveOnFinish(bool remove) { _autoRemove = remove; }
    bool isAutoRemoveOnFinish() const { return _autoRemove; }
    bool isActive() const { return _active; }
    void stopSystem();
    void resetSystem();
    size_t getParticleCount() const { return _particles.size(); }
    const std::vector<Particle>& getParticles() const { return _particles; }
    Texture2D* getTexture() const { return _texture; }
    void setBlendAdditive(bool additive) {
        _config.blend = additive ? BlendMode::Additive : BlendMode::Normal;
    }

    void update(float dt) override;
    void draw(Renderer* renderer, const Transform& transform) override;
    void onEnter() override;
    void onExit() override;

public:
    ParticleSystem();

private:
    float random11() { return _uniform(_rng); }
    void addParticle();

    ParticleConfig _config;
    Texture2D* _texture = nullptr;  // retained
    std::vector<Particle> _particles;
    bool _active = true;
    bool _autoRemove = false;
    float _elapsed = 0;
    float _emitCounter = 0;
    std::mt19937 _rng;
    std::uniform_real_distribution<float> _uniform{-1.f, 1.f};
};

// Quad particles, the only kind: one textured square per particle.
class ParticleSystemQuad : public ParticleSystem {
public:
    // Null (logged) when the list cannot be read. A texture that cannot be loaded is logged and
    // the system runs without drawing.
    static ParticleSystemQuad* create(const std::string& plistFile);
    static ParticleSystemQuad* create(const ParticleConfig& config, Texture2D* texture);

public:
    ParticleSystemQuad() = default;
};

}  // namespace tv
