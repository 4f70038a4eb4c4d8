// ParticleSystem: list reading, emission, gravity-mode motion and quads.
#include "engine/scene/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/render/Plist.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFiles.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace tv {
namespace {

// Turns a particle-designer property list into moving textured squares. parseConfig clamps the
// list into a ParticleConfig, create looks up the texture, and initWithConfig stores both and
// starts emission. After that, update emits through addParticle, stops emission once the duration
// is over, then ages and moves the living particles, while draw reads them without changing them.
// Positions stay relative to the emitter until draw applies the node's transform. The seed base
// and counter below are shared by the whole process, so the order in which systems are constructed
// decides their random sequences.
constexpr int kMaxParticles = 10000;
constexpr float kBig = 1e6f;
constexpr float kDegToRad = 3.14159265f / 180.f;
constexpr int kGlOne = 1;

uint32_t gSeedBase = 0x7117a9e5u;
uint32_t gSeedNext = 0;

// Clamps while still in double, so a huge value cannot overflow in the cast to float. NaN and
// infinities give 0, not the nearer bound: infinity with bounds 0 and 10000 becomes 0.
float clampf(double v, float lo, float hi) {
    if (!std::isfinite(v)) return 0;
    return static_cast<float>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}
float num(const PlistValue& d, std::string_view key, float fallback = 0) {
    return clampf(d.numberFor(key, fallback), -kBig, kBig);
}
// A missing red, green or blue reads as 0, but a missing alpha takes fallbackAlpha: 1 keeps a base
// colour opaque, 0 keeps a variance from touching the alpha.
Color4F color(const PlistValue& d, const char* prefix, float fallbackAlpha) {
    std::string p(prefix);
    return Color4F(clampf(d.numberFor(p + "Red", 0), 0, 1), clampf(d.numberFor(p + "Green", 0), 0, 1),
                   clampf(d.numberFor(p + "Blue", 0), 0, 1),
                   clampf(d.numberFor(p + "Alpha", fallbackAlpha), 0, 1));
}
float clamp01(float v) {
    return std::clamp(v, 0.f, 1.f);
}

}  // namespace

// Takes the next seed in turn: with a base of 7 the first two systems get 7 and 8, so they do not
// emit identical particles.
ParticleSystem::ParticleSystem() {
    _anchorPoint = Vec2(0.5f, 0.5f);
    _rng.seed(gSeedBase + gSeedNext++);
}

ParticleSystem::~ParticleSystem() {
    if (_texture) _texture->release();
}

// Restarting the counter gives the next system exactly this seed. Systems already constructed keep
// their generators.
void ParticleSystem::setRandomSeed(uint32_t seed) {
    gSeedBase = seed;
    gSeedNext = 0;
}

// The output is reset first, so a failed read leaves defaults in it, not values from an earlier
// list.
bool ParticleSystem::parseConfig(std::string_view text, ParticleConfig& c, std::string* error) {
    c = ParticleConfig();
    PlistValue root;
    std::string parseError;
    if (!parsePlist(text, root, &parseError)) {
        if (error) *error = "not a property list: " + parseError;
        return false;
    }
    if (!root.isDict() || !root.get("maxParticles")) {
        if (error) *error = "no particle settings (maxParticles missing)";
        return false;
    }
    c.maxParticles = static_cast<int>(clampf(root.numberFor("maxParticles"), 0, kMaxParticles));
    c.duration = num(root, "duration", -1);
    // Any negative duration becomes -1, the endless case that update recognises by its sign.
    if (c.duration < 0) c.duration = -1;
    c.life = std::max(0.f, num(root, "particleLifespan"));
    c.lifeVar = std::max(0.f, num(root, "particleLifespanVariance"));
    c.speed = num(root, "speed");
    c.speedVar = num(root, "speedVariance");
    c.angle = num(root, "angle");
    c.angleVar = num(root, "angleVariance");
    c.gravity = Vec2(num(root, "gravityx"), num(root, "gravityy"));
    c.radialAccel = num(root, "radialAcceleration");
    c.radialAccelVar = num(root, "radialAccelVariance");
    c.tangentialAccel = num(root, "tangentialAcceleration");
    c.tangentialAccelVar = num(root, "tangentialAccelVariance");
    c.startColor = color(root, "startColor", 1);
    c.startColorVar = color(root, "startColorVariance", 0);
    c.endColor = color(root, "finishColor", 1);
    c.endColorVar = color(root, "finishColorVariance", 0);
    c.startSize = std::max(0.f, num(root, "startParticleSize"));
    c.startSizeVar = num(root, "startParticleSizeVariance");
    // Not raised to zero like the start size: a negative value must survive, because addParticle
    // takes it to mean that the size does not change.
    c.endSize = num(root, "finishParticleSize", -1);
    c.endSizeVar = num(root, "finishParticleSizeVariance");
    c.startSpin = num(root, "rotationStart");
    c.startSpinVar = num(root, "rotationStartVariance");
    c.endSpin = num(root, "rotationEnd");
    c.endSpinVar = num(root, "rotationEndVariance");
    c.sourcePosition = Vec2(num(root, "sourcePositionx"), num(root, "sourcePositiony"));
    c.positionVar = Vec2(num(root, "sourcePositionVariancex"), num(root, "sourcePositionVariancey"));
    c.blend = static_cast<int>(root.numberFor("blendFuncDestination", 0)) == kGlOne ? BlendMode::Additive
                                                                                    : BlendMode::Normal;
    c.textureFileName = root.stringFor("textureFileName");
    c.emitterType = static_cast<int>(clampf(root.numberFor("emitterType", 0), 0, 1));
    // Without a positive rate, emission is spread so that the system fills up in one mean
    // lifespan: 100 particles living 2 seconds give 50 per second. A zero lifespan would divide by
    // zero, so it emits nothing.
    float rate = num(root, "emissionRate", 0);
    if (rate > 0)
        c.emissionRate = rate;
    else if (c.life > 0)
        c.emissionRate = static_cast<float>(c.maxParticles) / c.life;
    else
        c.emissionRate = 0;
    return true;
}

ParticleSystemQuad* ParticleSystemQuad::create(const std::string& plistFile) {
    std::string path = resource::fullPath(plistFile);
    std::string text;
    if (path.empty() || !resource::readFile(path, text)) {
        tv::log("ParticleSystem: \"%s\" not found", tv::logText(plistFile).c_str());
        return nullptr;
    }
    ParticleConfig config;
    std::string error;
    if (!ParticleSystem::parseConfig(text, config, &error)) {
        tv::log("ParticleSystem: \"%s\" unreadable: %s", tv::logText(plistFile).c_str(),
                tv::logText(error).c_str());
        return nullptr;
    }
    if (config.emitterType != 0)
        tv::log("ParticleSystem: \"%s\" asks for radius mode; run in gravity mode",
                tv::logText(plistFile).c_str());
    Texture2D* texture = nullptr;
    if (!config.textureFileName.empty()) {
        std::string name = config.textureFileName;
        // Next to the list first, then as a resource name of its own.
        texture =
            TextureCache::getInstance()->addImage(name[0] == '/' ? name : resource::directoryOf(path) + name);
        // An absolute name has already had its one possible lookup; only a relative one gets this
        // second try.
        if (!texture && name[0] != '/') texture = TextureCache::getInstance()->addImage(name);
    }
    if (!texture)
        tv::log("ParticleSystem: \"%s\" has no texture; its particles are not drawn",
                tv::logText(plistFile).c_str());
    return create(config, texture);
}

// The result is autoreleased, so a caller that keeps it must retain it or add it to a parent.
ParticleSystemQuad* ParticleSystemQuad::create(const ParticleConfig& config, Texture2D* texture) {
    auto* p = new ParticleSystemQuad();
    if (p->initWithConfig(config, texture)) {
        p->autorelease();
        return p;
    }
    delete p;
    return nullptr;
}

bool ParticleSystem::initWithConfig(const ParticleConfig& config, Texture2D* texture) {
    if (!Node::init()) return false;
    _config = config;
    // Clamped again because a config built in code has not passed through parseConfig; the reserve
    // below and the casts to size_t rely on a range of 0 to kMaxParticles.
    _config.maxParticles = std::clamp(_config.maxParticles, 0, kMaxParticles);
    // Retain comes before release so that passing the texture already held cannot destroy it in
    // between.
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
    _particles.reserve(static_cast<size_t>(_config.maxParticles));
    setPosition(_config.sourcePosition);
    resetSystem();
    return true;
}

// Ends emission only; living particles stay and play out in update. After this call, resetSystem
// is the way to emit again.
void ParticleSystem::stopSystem() {
    _active = false;
    _elapsed = _config.duration;
    _emitCounter = 0;
}

// Drops the living particles at once and restarts the duration. The random generator is not
// reseeded, so the next run differs from the last.
void ParticleSystem::resetSystem() {
    _active = true;
    _elapsed = 0;
    _emitCounter = 0;
    _particles.clear();
}

// Draws one particle's starting values and its constant rates of change. Each random11 call
// advances the generator, so adding, removing or reordering draws changes what a fixed seed
// produces.
void ParticleSystem::addParticle() {
    const ParticleConfig& c = _config;
    Particle p;
    // A variance reaches both ways: a life of 2 with a variance of 0.5 gives about 1.5 to 2.5
    // seconds. Negative results become 0.
    p.timeToLive = std::max(0.f, c.life + c.lifeVar * random11());
    p.pos = Vec2(c.positionVar.x * random11(), c.positionVar.y * random11());
    auto vary = [&](const Color4F& base, const Color4F& var) {
        return Color4F(clamp01(base.r + var.r * random11()), clamp01(base.g + var.g * random11()),
                       clamp01(base.b + var.b * random11()), clamp01(base.a + var.a * random11()));
    };
    Color4F start = vary(c.startColor, c.startColorVar);
    Color4F end = vary(c.endColor, c.endColorVar);
    // Guards the divisions below. A particle with zero life is removed by the same update that
    // emits it, so the substitute 1 never shows.
    float life = p.timeToLive > 0 ? p.timeToLive : 1;
    p.color = start;
    p.deltaColor = Color4F((end.r - start.r) / life, (end.g - start.g) / life, (end.b - start.b) / life,
                           (end.a - start.a) / life);
    p.size = std::max(0.f, c.startSize + c.startSizeVar * random11());
    if (c.endSize < 0) {
        p.deltaSize = 0;
    } else {
        float endSize = std::max(0.f, c.endSize + c.endSizeVar * random11());
        // A change per second that reaches the end size as life runs out: from 32 to 8 over 2
        // seconds is -12.
        p.deltaSize = (endSize - p.size) / life;
    }
    float startSpin = c.startSpin + c.startSpinVar * random11();
    float endSpin = c.endSpin + c.endSpinVar * random11();
    p.rotation = startSpin;
    p.deltaRotation = (endSpin - startSpin) / life;
    float a = (c.angle + c.angleVar * random11()) * kDegToRad;
    float speed = c.speed + c.speedVar * random11();
    p.dir = Vec2(std::cos(a), std::sin(a)) * speed;
    p.radialAccel = c.radialAccel + c.radialAccelVar * random11();
    p.tangentialAccel = c.tangentialAccel + c.tangentialAccelVar * random11();
    _particles.push_back(p);
}

// Emission runs before ageing, so new particles also age and move by dt in the update that creates
// them. A negative or non-finite dt is dropped whole, since NaN would spread into the positions
// and timers.
void ParticleSystem::update(float dt) {
    if (!std::isfinite(dt) || dt < 0) return;
    const size_t max = static_cast<size_t>(_config.maxParticles);
    if (_active && _config.emissionRate > 0) {
        float interval = 1.0f / _config.emissionRate;
        // Time is not saved up while the system is full; otherwise a burst would follow as soon as
        // places became free.
        if (_particles.size() < max) _emitCounter += dt;
        // The remainder carries over to the next update: at 10 per second a dt of 0.25 emits two
        // particles and leaves about 0.05.
        while (_particles.size() < max && _emitCounter > interval) {
            addParticle();
            _emitCounter -= interval;
        }
        if (_particles.size() >= max) _emitCounter = 0;
    }
    if (_active) {
        _elapsed += dt;
        // Checked after emission, so even a duration of 0 emits for one update before stopping.
        if (_config.duration >= 0 && _elapsed >= _config.duration) stopSystem();
    }
    for (size_t i = 0; i < _particles.size();) {
        Particle& p = _particles[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) {
            // The last particle fills the gap, which avoids shifting the rest but changes the
            // drawing order. The index stays put because the particle moved here has not been aged
            // yet.
            _particles[i] = _particles.back();
            _particles.pop_back();
            continue;
        }
        Vec2 radial;
        float len = p.pos.length();
        // At the exact centre there is no outward direction, so radial stays zero and gravity
        // alone accelerates the particle.
        if (len > 0) radial = p.pos / len;
        // The outward direction turned a quarter counter-clockwise: (1, 0) gives (0, 1).
        Vec2 tangential(-radial.y, radial.x);
        Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + _config.gravity;
        // Velocity is updated before position, so this step's acceleration already affects this
        // step's movement.
        p.dir += accel * dt;
        p.pos += p.dir * dt;
        p.color.r = clamp01(p.color.r + p.deltaColor.r * dt);
        p.color.g = clamp01(p.color.g + p.deltaColor.g * dt);
        p.color.b = clamp01(p.color.b + p.deltaColor.b * dt);
        p.color.a = clamp01(p.color.a + p.deltaColor.a * dt);
        p.size = std::max(0.f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }
    if (!_active && _particles.empty() && _autoRemove && _parent) {
        removeFromParentAndCleanup(true);  // may delete this: nothing after it
        return;
    }
}

// Corners and texels run in the same order from the lower left, counter-clockwise. Texel rows
// count downwards, so the lower corners take h.
void ParticleSystem::draw(Renderer* renderer, const Transform& t) {
    if (!renderer || !_texture || _particles.empty() || _opacity == 0) return;
    float w = static_cast<float>(_texture->getPixelsWide()),
          h = static_cast<float>(_texture->getPixelsHigh());
    Vec2 texels[4] = {{0, h}, {w, h}, {w, 0}, {0, 0}};
    for (const Particle& p : _particles) {
        float half = p.size / 2;
        if (half <= 0) continue;
        Vec2 local[4] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        if (p.rotation != 0) {
            // Negated because the rotation formula below turns counter-clockwise for positive
            // angles.
            float r = -p.rotation * kDegToRad;  // clockwise
            float cs = std::cos(r), sn = std::sin(r);
            for (Vec2& v : local) v = Vec2(v.x * cs - v.y * sn, v.x * sn + v.y * cs);
        }
        Vec2 corners[4];
        for (int i = 0; i < 4; ++i) corners[i] = t.apply(p.pos + local[i]);
        auto ch = [](float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255)); };
        Color4B c(ch(p.color.r), ch(p.color.g), ch(p.color.b), ch(p.color.a));
        // The node's opacity scales the particle's own alpha, rounding down: 200 at opacity 128
        // gives 100.
        c.a = static_cast<uint8_t>(c.a * _opacity / 255);
        renderer->drawTexturedQuad(_texture, corners, texels, c, _config.blend);
    }
}

// Updates are requested only between entering and leaving, so a system outside the running tree
// does not age.
void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void ParticleSystem::onExit() {
    unscheduleUpdate();
    Node::onExit();
}

}  // namespace tv
