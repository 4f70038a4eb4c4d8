// Action implementations. Every interval action ends exactly on its end state at update(1).
#include "engine/action/Action.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/scene/Node.h"

namespace tv {

// Actions change a node over time: starting one stores the target and its current state, each step
// turns elapsed time into a fraction t, and update(t) sets the node from start and end values.
// Containers and the ease drive their children through update alone, while RepeatForever steps its
// child with real time. Stopping clears the target, and the updates that touch a node do nothing
// without one, so an action stopped halfway through a frame is harmless. The create functions
// return autoreleased objects, so whoever keeps an action must retain it, as the containers do.
void Action::startWithTarget(Node* target) {
    _target = target;
    _originalTarget = target;
}

void Action::stop() {
    _target = nullptr;
}

// Resets the clock, so the same action object can be run again from the beginning.
void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _elapsed = 0;
    _firstTick = true;
}

void ActionInterval::step(float dt) {
    _elapsed += dt;
    _firstTick = false;
    // Frame deltas are summed in floats; snap to the end so 12 frames of 1/60 s finish 0.2 s.
    if (_elapsed >= _duration - kTimeEpsilon) _elapsed = std::max(_elapsed, _duration);
    float t = _duration > 0 ? std::min(1.0f, _elapsed / _duration) : 1.0f;
    update(t);
}

template <typename T>
static T* autoreleased(T* t) {
    t->autorelease();
    return t;
}

// ---- ScaleTo
ScaleTo* ScaleTo::create(float d, float s) {
    return autoreleased(new ScaleTo(d, s, s));
}
ScaleTo* ScaleTo::create(float d, float sx, float sy) {
    return autoreleased(new ScaleTo(d, sx, sy));
}
// The start scale is read here and not in create, so an action later in a Sequence begins from
// what the earlier ones left.
void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
}
void ScaleTo::update(float t) {
    if (!_target) return;
    // The end value is assigned directly at exactly 1 to avoid rounding error. Any other t is
    // extrapolated, so an ease may overshoot: from 1 to 2 at t = 1.2 gives 2.2.
    _target->setScaleX(t == 1 ? _endX : _startX + (_endX - _startX) * t);
    _target->setScaleY(t == 1 ? _endY : _startY + (_endY - _startY) * t);
}

// ---- MoveTo
MoveTo* MoveTo::create(float d, const Vec2& p) {
    return autoreleased(new MoveTo(d, p));
}
void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}
void MoveTo::update(float t) {
    if (!_target) return;
    _target->setPosition(t == 1 ? _end : _start + (_end - _start) * t);  // eases may pass 1
}

// ---- JumpBy / JumpTo
JumpBy* JumpBy::create(float d, const Vec2& delta, float h, int j) {
    return autoreleased(new JumpBy(d, delta, h, j));
}
void JumpBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}
// Adds a parabola for each jump to a straight path. With 2 jumps of height 40, t = 0.25 gives frac
// = 0.5 and 40 * 4 * 0.5 * 0.5 = 40, the top of the first jump, plus a quarter of _delta.y.
void JumpBy::update(float t) {
    if (!_target) return;
    // At t = 1 frac would wrap to 0, so the landing is set directly. Values above 1 from an ease
    // land here too, so a jump does not overshoot.
    if (t >= 1) {
        _target->setPosition(_start + _delta);
        return;
    }
    // A jump count of zero or less is treated as one.
    float frac = std::fmod(t * static_cast<float>(std::max(1, _jumps)), 1.0f);
    float y = _height * 4 * frac * (1 - frac) + _delta.y * t;
    _target->setPosition(_start + Vec2(_delta.x * t, y));
}
JumpTo* JumpTo::create(float d, const Vec2& p, float h, int j) {
    return autoreleased(new JumpTo(d, p, h, j));
}
void JumpTo::startWithTarget(Node* target) {
    JumpBy::startWithTarget(target);
    // The base class must have read _start first; from then on a jump to a point is a jump by the
    // distance to it.
    _delta = _end - _start;
}

// ---- TintTo
TintTo* TintTo::create(float d, uint8_t r, uint8_t g, uint8_t b) {
    return autoreleased(new TintTo(d, Color3B(r, g, b)));
}
void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getColor();
}
void TintTo::update(float t) {
    if (!_target) return;
    // t is capped at 1 because an overshoot could leave the range of a byte and wrap. Rounding to
    // nearest gives 150 halfway from 200 to 100.
    auto mix = [t](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(std::lround(a + (static_cast<float>(b) - a) * std::min(t, 1.0f)));
    };
    _target->setColor(Color3B(mix(_start.r, _end.r), mix(_start.g, _end.g), mix(_start.b, _end.b)));
}

// ---- FadeTo / FadeOut
FadeTo* FadeTo::create(float d, uint8_t o) {
    return autoreleased(new FadeTo(d, o));
}
void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getOpacity();
}
void FadeTo::update(float t) {
    if (!_target) return;
    // Worked out in float and capped like the tint, so fading to 0 or 255 cannot wrap round.
    float v = _start + (static_cast<float>(_end) - _start) * std::min(t, 1.0f);
    _target->setOpacity(static_cast<uint8_t>(std::lround(v)));
}
FadeOut* FadeOut::create(float d) {
    return autoreleased(new FadeOut(d));
}

// ---- DelayTime
DelayTime* DelayTime::create(float d) {
    return autoreleased(new DelayTime(d));
}

// ---- EaseElasticOut
EaseElasticOut::EaseElasticOut(ActionInterval* inner, float period)
    : ActionInterval(inner ? inner->getDuration() : 0), _inner(inner), _period(period > 0 ? period : 0.3f) {
    // Keeps the wrapped action alive past its autorelease. A null one is allowed: the duration is
    // then 0 and nothing is driven.
    if (_inner) _inner->retain();
}
EaseElasticOut::~EaseElasticOut() {
    if (_inner) _inner->release();
}
EaseElasticOut* EaseElasticOut::create(ActionInterval* inner, float period) {
    return autoreleased(new EaseElasticOut(inner, period));
}
// A damped sine that settles on 1, with both ends pinned exactly. With period 0.3, s is 0.075; at
// t = 0.15 the sine is 1 and the result is 2^-1.5 + 1, about 1.35, which is the overshoot that the
// other updates must cope with.
float EaseElasticOut::ease(float t, float period) {
    if (t <= 0 || t >= 1) return t <= 0 ? 0.0f : 1.0f;
    float s = period / 4;
    return std::pow(2.0f, -10 * t) * std::sin((t - s) * 2 * std::numbers::pi_v<float> / period) + 1;
}
void EaseElasticOut::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (_inner) _inner->startWithTarget(target);
}
void EaseElasticOut::stop() {
    if (_inner) _inner->stop();
    ActionInterval::stop();
}
// Only the fraction is bent; the inner action's own clock is never stepped. Since ease gives
// exactly 1 at the end, the inner action still finishes on its exact end state.
void EaseElasticOut::update(float t) {
    if (_inner && _target) _inner->update(ease(t, _period));
}

// ---- Sequence
static float totalDuration(const std::vector<ActionInterval*>& actions) {
    float d = 0;
    for (auto* a : actions) d += a->getDuration();
    return d;
}
// Records when each child begins: durations 0.2, 0.5 and 0.3 give starts 0, 0.2 and 0.7 and a
// total of 1.0. The list must hold no nulls; create drops them.
Sequence::Sequence(const std::vector<ActionInterval*>& actions) : ActionInterval(totalDuration(actions)) {
    float start = 0;
    for (auto* a : actions) {
        a->retain();
        _actions.push_back(a);
        _starts.push_back(start);
        start += a->getDuration();
    }
}
Sequence::~Sequence() {
    for (auto* a : _actions) a->release();
}
Sequence* Sequence::create(std::initializer_list<ActionInterval*> actions) {
    return create(std::vector<ActionInterval*>(actions));
}
Sequence* Sequence::create(const std::vector<ActionInterval*>& actions) {
    std::vector<ActionInterval*> list;
    for (auto* a : actions)
        if (a) list.push_back(a);
    return autoreleased(new Sequence(list));
}
// No child is started yet. Each is started by update when its turn comes, so that it reads the
// node as its predecessor left it.
void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _next = 0;
    _running = false;
}
void Sequence::stop() {
    // Only the current child can be active: earlier ones were stopped when they finished and later
    // ones have not begun.
    if (_running && _next < _actions.size()) _actions[_next]->stop();
    _running = false;
    ActionInterval::stop();
}
// Finishes every child that is due and then advances the current one. With durations 0.2 and 0.5,
// t = 0.5 gives e = 0.35: the first gets update(1) and is stopped, the second is started and gets
// (0.35 - 0.2) / 0.5 = 0.3.
void Sequence::update(float t) {
    float e = t >= 1 ? _duration : t * _duration;
    // The target is tested on every round because a child, such as a callback, may stop this
    // sequence.
    while (_target && _next < _actions.size()) {
        ActionInterval* a = _actions[_next];
        float start = _starts[_next];
        float d = a->getDuration();
        if (!_running) {
            a->startWithTarget(_target);
            _running = true;
        }
        // At t = 1 all remaining children are completed whatever the rounding in their summed
        // starts, so a long frame cannot skip a callback.
        if (t >= 1 || e >= start + d - kTimeEpsilon) {
            a->update(1);
            a->stop();
            _running = false;
            ++_next;
            continue;
        }
        a->update(d > 0 ? (e - start) / d : 1);
        // The current child is still running, so nothing after it is due.
        break;
    }
}

// ---- Spawn
static float maxDuration(const std::vector<ActionInterval*>& actions) {
    float d = 0;
    for (auto* a : actions) d = std::max(d, a->getDuration());
    return d;
}
Spawn::Spawn(const std::vector<ActionInterval*>& actions) : ActionInterval(maxDuration(actions)) {
    for (auto* a : actions) {
        a->retain();
        _actions.push_back(a);
    }
    _finished.assign(_actions.size(), false);
}
Spawn::~Spawn() {
    for (auto* a : _actions) a->release();
}
Spawn* Spawn::create(std::initializer_list<ActionInterval*> actions) {
    std::vector<ActionInterval*> list;
    for (auto* a : actions)
        if (a) list.push_back(a);
    return autoreleased(new Spawn(list));
}
// All children start together and so read the same initial state of the node.
void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _finished.assign(_actions.size(), false);
    for (auto* a : _actions) a->startWithTarget(target);
}
void Spawn::stop() {
    // Finished children were already stopped by update and are passed over.
    for (size_t i = 0; i < _actions.size(); ++i)
        if (!_finished[i]) _actions[i]->stop();
    ActionInterval::stop();
}
// Each child gets its own fraction of the shared time. With durations 0.2 and 0.5, t = 0.5 gives e
// = 0.25: the first is finished off with 1 and stopped, the second gets 0.5.
void Spawn::update(float t) {
    float e = t >= 1 ? _duration : t * _duration;
    for (size_t i = 0; i < _actions.size() && _target; ++i) {
        if (_finished[i]) continue;
        float d = _actions[i]->getDuration();
        // A child of zero length is done at once, so e / d is not reached with d = 0.
        bool done = t >= 1 || e >= d - kTimeEpsilon;
        _actions[i]->update(done ? 1.0f : e / d);
        if (done) {
            _actions[i]->stop();
            _finished[i] = true;
        }
    }
}

// ---- RepeatForever
RepeatForever::RepeatForever(ActionInterval* inner) : _inner(inner) {
    if (_inner) _inner->retain();
}
RepeatForever::~RepeatForever() {
    if (_inner) _inner->release();
}
RepeatForever* RepeatForever::create(ActionInterval* inner) {
    return autoreleased(new RepeatForever(inner));
}
void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    if (_inner) _inner->startWithTarget(target);
}
void RepeatForever::step(float dt) {
    if (!_inner || !_target) return;
    float d = _inner->getDuration();
    // A round without length would never use up the surplus time and the loop below would not end,
    // so such an action runs once per frame.
    if (d <= 0) {
        _inner->step(dt);
        _inner->startWithTarget(_target);
        return;
    }
    _inner->step(dt);
    // Carry the time past the end of one round into the next, however long the frame was.
    while (_target && _inner->isDone()) {
        // Must be read before the restart, which sets the elapsed time to 0. With d = 0.5 and a
        // frame of 1.2, the surplus is 0.7, then 0.2, and the third round goes on from 0.2.
        float over = _inner->getElapsed() - d;
        _inner->stop();
        // Restarting reads the node's state afresh, so a repeated JumpBy moves on by its delta
        // each round.
        _inner->startWithTarget(_target);
        if (over <= 0) break;
        _inner->step(over);
    }
}

// ---- instants
CallFunc* CallFunc::create(std::function<void()> fn) {
    return autoreleased(new CallFunc(std::move(fn)));
}
// Rearms the callback, so it fires once per start, for instance once in each round of a
// RepeatForever.
void CallFunc::startWithTarget(Node* target) {
    ActionInstant::startWithTarget(target);
    _called = false;
}
void CallFunc::update(float) {
    if (_called) return;
    // Marked before the call, so an update arriving from inside the callback does not call it
    // again.
    _called = true;
    if (_fn) _fn();
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> fn) {
    return autoreleased(new CallFuncN(std::move(fn)));
}
void CallFuncN::startWithTarget(Node* target) {
    ActionInstant::startWithTarget(target);
    _called = false;
}
void CallFuncN::update(float) {
    // Unlike CallFunc, this one hands the node to the callback and therefore does nothing once
    // stopped.
    if (_called || !_target) return;
    _called = true;
    if (_fn) _fn(_target);
}

RemoveSelf* RemoveSelf::create(bool cleanup) {
    return autoreleased(new RemoveSelf(cleanup));
}
void RemoveSelf::startWithTarget(Node* target) {
    ActionInstant::startWithTarget(target);
    _done = false;
}
void RemoveSelf::update(float) {
    if (_done || !_target) return;
    // Set before the removal, which may itself stop the node's actions, this one included; nothing
    // of the action is used afterwards.
    _done = true;
    _target->removeFromParentAndCleanup(_cleanup);
}

}  // namespace tv
