// Actions: timed changes of a node (scale, move, jump, tint, fade), their combinations
// (sequence, spawn, repeat, easing) and instant steps (call-backs, remove self).
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace tv {

class Node;

// Tolerance for summed frame times (0.1 ms).
inline constexpr float kTimeEpsilon = 1e-4f;

class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;
    virtual void startWithTarget(Node* target);
    virtual void stop();
    // Advances by dt seconds of frame time.
    virtual void step(float dt) = 0;
    // Sets the state at normalised time t in [0, 1].
    virtual void update(float t) = 0;
    virtual bool isDone() const = 0;
    virtual float getDuration() const { return 0; }
    Node* getTarget() const { return _target; }
    Node* getOriginalTarget() const { return _originalTarget; }
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }

protected:
    Node* _target = nullptr;
    Node* _originalTarget = nullptr;
    int _tag = INVALID_TAG;
};

// An action with a duration. Time accumulates from the frame deltas; update() gets elapsed/d.
class ActionInterval : public Action {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return _elapsed >= _duration; }
    float getDuration() const override { return _duration; }
    float getElapsed() const { return _elapsed; }

protected:
    explicit ActionInterval(float d) : _duration(d > 0 ? d : 0) {}
    float _duration;
    float _elapsed = 0;
    bool _firstTick = true;
};

// An action that happens at once (duration 0).
class ActionInstant : public ActionInterval {
protected:
    ActionInstant() : ActionInterval(0) {}
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float s);
    static ScaleTo* create(float duration, float sx, float sy);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    ScaleTo(float d, float sx, float sy) : ActionInterval(d), _endX(sx), _endY(sy) {}
    float _startX = 1, _startY = 1, _endX, _endY;
};

class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    MoveTo(float d, const Vec2& p) : ActionInterval(d), _end(p) {}
    Vec2 _start, _end;
};

// Jumps: the node follows `jumps` parabolic arcs of the given height while it moves by delta.
class JumpBy : public ActionInterval {
public:
    static JumpBy* create(float duration, const Vec2& delta, float height, int jumps);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    JumpBy(float d, const Vec2& delta, float h, int j)
        : ActionInterval(d), _delta(delta), _height(h), _jumps(j) {}
    Vec2 _start, _delta;
    float _height;
    int _jumps;
};

class JumpTo : public JumpBy {
public:
    static JumpTo* create(float duration, const Vec2& position, float height, int jumps);
    void startWithTarget(Node* target) override;

private:
    JumpTo(float d, const Vec2& p, float h, int j) : JumpBy(d, Vec2::ZERO, h, j), _end(p) {}
    Vec2 _end;
};

class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, uint8_t r, uint8_t g, uint8_t b);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    TintTo(float d, const Color3B& c) : ActionInterval(d), _end(c) {}
    Color3B _start, _end;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    FadeTo(float d, uint8_t o) : ActionInterval(d), _end(o) {}
    uint8_t _start = 255, _end;
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);

private:
    explicit FadeOut(float d) : FadeTo(d, 0) {}
};

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    void update(float) override {}

private:
    explicit DelayTime(float d) : ActionInterval(d) {}
};

// Elastic ease-out: overshoots and settles; ends exactly on the inner action's end state.
class EaseElasticOut : public ActionInterval {
public:
    static EaseElasticOut* create(ActionInterval* inner, float period = 0.3f);
    ~EaseElasticOut() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    static float ease(float t, float period);

private:
    EaseElasticOut(ActionInterval* inner, float period);
    ActionInterval* _inner;
    float _period;
};

// Runs its actions one after the other; time left over by one step goes to the next.
class Sequence : public ActionInterval {
public:
    static Sequence* create(std::initializer_list<ActionInterval*> actions);
    static Sequence* create(const std::vector<ActionInterval*>& actions);
    ~Sequence() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    explicit Sequence(const std::vector<ActionInterval*>& actions);
    std::vector<ActionInterval*> _actions;
    std::vector<float> _starts;
    size_t _next = 0;       // first action not yet finished
    bool _running = false;  // _actions[_next] has been started
};

// Runs its actions together; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    static Spawn* create(std::initializer_list<ActionInterval*> actions);
    ~Spawn() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    explicit Spawn(const std::vector<ActionInterval*>& actions);
    std::vector<ActionInterval*> _actions;
    std::vector<bool> _finished;
};

class RepeatForever : public Action {
public:
    static RepeatForever* create(ActionInterval* inner);
    ~RepeatForever() override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void update(float) override {}
    bool isDone() const override { return false; }

private:
    explicit RepeatForever(ActionInterval* inner);
    ActionInterval* _inner;
};

class CallFunc : public ActionInstant {
public:
    void startWithTarget(Node* target) override;
    static CallFunc* create(std::function<void()> fn);
    void update(float t) override;

private:
    explicit CallFunc(std::function<void()> fn) : _fn(std::move(fn)) {}
    std::function<void()> _fn;
    bool _called = false;
};

class CallFuncN : public ActionInstant {
public:
    void startWithTarget(Node* target) override;
    static CallFuncN* create(std::function<void(Node*)> fn);
    void update(float t) override;

private:
    explicit CallFuncN(std::function<void(Node*)> fn) : _fn(std::move(fn)) {}
    std::function<void(Node*)> _fn;
    bool _called = false;
};

class RemoveSelf : public ActionInstant {
public:
    void startWithTarget(Node* target) override;
    static RemoveSelf* create(bool cleanup = true);
    void update(float t) override;

private:
    explicit RemoveSelf(bool cleanup) : _cleanup(cleanup) {}
    bool _cleanup;
    bool _done = false;
};

}  // namespace tv
