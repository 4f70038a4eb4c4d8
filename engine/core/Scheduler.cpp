// Scheduler: timers advance by the frame delta the director hands over, never by a clock.
#include "engine/core/Scheduler.h"

#include <algorithm>

namespace tv {

Scheduler::Timer* Scheduler::findTimer(const std::string& key, void* target) {
    for (auto& t : _timers)
        if (!t.removed && t.target == target && t.key == key) return &t;
    for (auto& t : _pendingTimers)
        if (!t.removed && t.target == target && t.key == key) return &t;
    return nullptr;
}

void Scheduler::schedule(SchedulerFunc callback, void* target, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string& key) {
    auto state = _targets.find(target);
    if (state == _targets.end()) _targets[target].paused = paused;
    if (Timer* t = findTimer(key, target)) {
        t->interval = interval;
        return;
    }
    Timer t{std::move(callback), target, key, interval, delay, repeat, 0, -1, delay > 0, false};
    if (_updating)
        _pendingTimers.push_back(std::move(t));
    else
        _timers.push_back(std::move(t));
}

void Scheduler::schedule(SchedulerFunc callback, void* target, float interval, bool paused,
                         const std::string& key) {
    schedule(std::move(callback), target, interval, REPEAT_FOREVER, 0, paused, key);
}

void Scheduler::unschedule(const std::string& key, void* target) {
    if (Timer* t = findTimer(key, target)) t->removed = true;
    if (!_updating) compact();
}

void Scheduler::unscheduleAllForTarget(void* target) {
    for (auto& t : _timers)
        if (t.target == target) t.removed = true;
    for (auto& t : _pendingTimers)
        if (t.target == target) t.removed = true;
    unscheduleUpdate(target);
    _targets.erase(target);
    if (!_updating) compact();
}

bool Scheduler::isScheduled(const std::string& key, void* target) const {
    return const_cast<Scheduler*>(this)->findTimer(key, target) != nullptr;
}

void Scheduler::scheduleUpdate(void* target, SchedulerFunc update, bool paused) {
    if (_targets.find(target) == _targets.end()) _targets[target].paused = paused;
    for (auto& u : _updates)
        if (!u.removed && u.target == target) return;
    for (auto& u : _pendingUpdates)
        if (!u.removed && u.target == target) return;
    if (_updating)
        _pendingUpdates.push_back({target, std::move(update)});
    else
        _updates.push_back({target, std::move(update)});
}

void Scheduler::unscheduleUpdate(void* target) {
    for (auto& u : _updates)
        if (u.target == target) u.removed = true;
    for (auto& u : _pendingUpdates)
        if (u.target == target) u.removed = true;
    if (!_updating) compact();
}

void Scheduler::pauseTarget(void* target) {
    _targets[target].paused = true;
}

void Scheduler::resumeTarget(void* target) {
    _targets[target].paused = false;
}

bool Scheduler::isTargetPaused(void* target) const {
    auto it = _targets.find(target);
    return it != _targets.end() && it->second.paused;
}

void Scheduler::compact() {
    _timers.erase(std::remove_if(_timers.begin(), _timers.end(), [](const Timer& t) { return t.removed; }),
                  _timers.end());
    _updates.erase(
        std::remove_if(_updates.begin(), _updates.end(), [](const Update& u) { return u.removed; }),
        _updates.end());
}

void Scheduler::update(float dt) {
    _updating = true;
    // Index loops: callbacks may schedule (into the pending lists) or unschedule (flags).
    for (size_t i = 0; i < _updates.size(); ++i) {
        if (_updates[i].removed || isTargetPaused(_updates[i].target)) continue;
        SchedulerFunc cb = _updates[i].callback;
        cb(dt);
    }
    for (size_t i = 0; i < _timers.size(); ++i) {
        if (_timers[i].removed || isTargetPaused(_timers[i].target)) continue;
        Timer& t = _timers[i];
        if (t.elapsed < 0) {
            t.elapsed = 0;
        }
        t.elapsed += dt;
        // Fire as often as the accumulated time allows, so uneven frames never lose a tick.
        while (!_timers[i].removed) {
            Timer& tm = _timers[i];
            float due = tm.useDelay ? tm.delay : tm.interval;
            if (tm.elapsed < due - 1e-4f) break;  // summed float deltas: 60 x 1/60 s is one second
            tm.elapsed -= due;
            tm.useDelay = false;
            SchedulerFunc cb = tm.callback;
            float interval = tm.interval;
            ++tm.timesExecuted;
            bool last = tm.repeat != REPEAT_FOREVER && tm.timesExecuted > tm.repeat;
            if (last) tm.removed = true;
            cb(interval > 0 ? interval : dt);
            if (_timers[i].interval <= 0) {
                _timers[i].elapsed = 0;
                break;
            }
        }
    }
    _updating = false;
    for (auto& t : _pendingTimers) _timers.push_back(std::move(t));
    _pendingTimers.clear();
    for (auto& u : _pendingUpdates) _updates.push_back(std::move(u));
    _pendingUpdates.clear();
    compact();
}

}  // namespace tv
