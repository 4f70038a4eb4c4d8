// Slide-in transition scene.
#include "engine/core/Transition.h"

#include <algorithm>

#include "engine/action/Action.h"
#include "engine/core/Director.h"

namespace tv {

// Plays a timed slide as a scene of its own. create takes a reference on the incoming scene,
// onEnter picks up the running scene as the outgoing one and starts the per-frame updates, and
// update moves the incoming scene towards x 0 while visit draws both. Once the time is up, the
// incoming scene is handed to the Director's finishTransition. The scene references are held until
// the destructor.
TransitionSlideIn* TransitionSlideIn::create(float duration, Scene* incoming, From from) {
    if (!incoming) return nullptr;
    auto* t = new TransitionSlideIn();
    if (!t->init()) {
        delete t;
        return nullptr;
    }
    t->_duration = std::max(duration, 0.0f);
    t->_from = from;
    t->_in = incoming;
    incoming->retain();
    t->autorelease();
    return t;
}

TransitionSlideIn::~TransitionSlideIn() {
    if (_in) _in->release();
    if (_out) _out->release();
}

void TransitionSlideIn::onEnter() {
    Scene::onEnter();
    Director* d = Director::getInstance();
    _out = d->getRunningScene() == this ? nullptr : d->getRunningScene();
    if (_out) _out->retain();
    float w = d->getVisibleSize().width;
    _in->setPosition(_from == From::Right ? w : -w, 0);
    _in->onEnter();
    _elapsed = 0;
    scheduleUpdate();
}

void TransitionSlideIn::onExit() {
    Scene::onExit();
}

void TransitionSlideIn::cleanup() {
    Scene::cleanup();
}

void TransitionSlideIn::update(float dt) {
    if (_finished) return;
    _elapsed += dt;
    float w = Director::getInstance()->getVisibleSize().width;
    float t = _duration > 0 ? std::min(1.0f, _elapsed / _duration) : 1.0f;
    // Frame times that sum to just short of the duration still finish on this frame.
    if (_elapsed >= _duration - kTimeEpsilon) t = 1;
    float start = _from == From::Right ? w : -w;
    // From the right with w 720, t 0.25 puts the scene at x 540.
    _in->setPosition(start * (1 - t), 0);
    if (t >= 1) {
        _finished = true;
        unscheduleUpdate();
        Director::getInstance()->finishTransition(_in);
    }
}

void TransitionSlideIn::visit(Renderer* renderer, const Transform& parentTransform) {
    // Outgoing first, so that the incoming scene is painted over it.
    if (_out) _out->visit(renderer, parentTransform);
    if (_in) _in->visit(renderer, parentTransform);
}

}  // namespace tv
