// Slide-in transitions: the incoming scene moves in from one side while the outgoing one stays.
#pragma once

#include "engine/scene/Scene.h"

namespace tv {

// A scene that holds two others while one slides in: the incoming one given to create and the
// outgoing one found on entering. Progress is elapsed time over duration, and a flag ends the
// updates. The two small structs below only fix the side.
class TransitionSlideIn : public Scene {
public:
    enum class From { Right, Left };
    static TransitionSlideIn* create(float duration, Scene* incoming, From from);
    ~TransitionSlideIn() override;
    Scene* getInScene() const { return _in; }
    Scene* getOutScene() const { return _out; }
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void visit(Renderer* renderer, const Transform& parentTransform) override;
    void cleanup() override;

private:
    TransitionSlideIn() = default;
    float _duration = 0.3f;
    float _elapsed = 0;
    From _from = From::Right;
    Scene* _in = nullptr;
    // Null until onEnter, and after it too when this transition is already the running scene.
    Scene* _out = nullptr;
    // Makes later updates return before finishTransition could be called again.
    bool _finished = false;
};

// The names the screens use.
struct TransitionSlideInR {
    static TransitionSlideIn* create(float d, Scene* s) {
        return TransitionSlideIn::create(d, s, TransitionSlideIn::From::Right);
    }
};
struct TransitionSlideInL {
    static TransitionSlideIn* create(float d, Scene* s) {
        return TransitionSlideIn::create(d, s, TransitionSlideIn::From::Left);
    }
};

}  // namespace tv
