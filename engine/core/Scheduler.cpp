// Scheduler: timers advance by the frame delta the director hands over, never by a clock.
#include "engine/core/Scheduler.h"

#include <algorithm>
#include <cstdint>

namespace tv {

// ---- the known targets -----------------------------------------------------------------------

size_t Scheduler::TargetTable::home(const void* target) const {
    // Addresses differ in their middle bits; the multiply carries them into the bits used.
    const uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(target)) * 0x9E3779B97F4A7C15ull;
    // Masking with size - 1 works only because grow keeps the slot count a power of two, starting
    // at 64 and doubling.
    return static_cast<size_t>(h >> 32) & (_slots.size() - 1);
}

const Scheduler::TargetState* Scheduler::TargetTable::find(const void* target) const {
    // Besides being quick, this keeps an unallocated table from being probed, where size - 1 would
    // wrap around.
    if (_used == 0) return nullptr;
    const size_t mask = _slots.size() - 1;
    for (size_t i = home(target);; i = (i + 1) & mask) {
        const Slot& slot = _slots[i];
        if (!slot.used) return nullptr;  // at most half the slots are used: the probe ends
        if (slot.target == target) return &slot.state;
    }
}

Scheduler::TargetState* Scheduler::TargetTable::find(const void* target) {
    return const_cast<TargetState*>(static_cast<const TargetTable*>(this)->find(target));
}

// Returns the existing state or a fresh one. The reference holds only until the next insert or
// erase, as growing reallocates the slots and erasing may shift them.
Scheduler::TargetState& Scheduler::TargetTable::insert(const void* target, bool* added) {
    // Keeps the table at most half full: with 64 slots the 32nd entry still fits, while inserting
    // the 33rd gives 66 > 64 and doubles it.
    if ((_used + 1) * 2 > _slots.size()) grow();
    const size_t mask = _slots.size() - 1;
    for (size_t i = home(target);; i = (i + 1) & mask) {
        Slot& slot = _slots[i];
        if (!slot.used) {
            slot.used = true;
            slot.target = target;
            slot.state = TargetState{};
            ++_used;
            if (added) *added = true;
            return slot.state;
        }
        if (slot.target == target) {
            if (added) *added = false;
            return slot.state;
        }
    }
}

void Scheduler::TargetTable::erase(const void* target) {
    if (_used == 0) return;
    const size_t mask = _slots.size() - 1;
    size_t hole = home(target);
    for (;; hole = (hole + 1) & mask) {
        if (!_slots[hole].used) return;
        if (_slots[hole].target == target) break;
    }
    // Later entries of the same probe run move back into the hole when their probe from home
    // would otherwise cross it, so no entry is left behind an empty slot.
    for (size_t j = (hole + 1) & mask; _slots[j].used; j = (j + 1) & mask) {
        const size_t want = home(_slots[j].target);
        // True when the entry's home lies after the hole, so its probe never crosses the hole.
        // With the hole at 5 and an entry at 7, home 6 stays, but home 4 moves to 5 and the hole
        // becomes 7. The second form covers a run that wraps past the end of the table.
        const bool reachable = hole <= j ? (hole < want && want <= j) : (hole < want || want <= j);
        if (!reachable) {
            _slots[hole] = _slots[j];
            hole = j;
        }
    }
    _slots[hole] = Slot{};
    --_used;
}

// Entries are placed again one by one because their home depends on the table size. Old targets
// are unique, so no comparison is needed.
void Scheduler::TargetTable::grow() {
    std::vector<Slot> old = std::move(_slots);
    _slots.assign(std::max<size_t>(64, old.size() * 2), Slot{});
    const size_t mask = _slots.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.used) continue;
        size_t i = home(slot.target);
        while (_slots[i].used) i = (i + 1) & mask;
        _slots[i] = slot;
    }
}

// ---- timers and updates ------------------------------------------------------------------------

Scheduler::TargetState& Scheduler::knownTarget(void* target, bool paused) {
    bool added = false;
    TargetState& state = _targets.insert(target, &added);
    // The paused argument counts only for a target not known yet; a known one keeps its current
    // state.
    if (added) state.paused = paused;
    return state;
}

// Searches the pending list too, so a timer scheduled during update can be found, changed or
// removed before it joins _timers. The per-target count avoids the search when there is nothing to
// find.
Scheduler::Timer* Scheduler::findTimer(const std::string& key, void* target) {
    const TargetState* state = _targets.find(target);
    if (!state || state->timers == 0) return nullptr;
    for (auto& t : _timers)
        if (!t.removed && t.target == target && t.key == key) return &t;
    for (auto& t : _pendingTimers)
        if (!t.removed && t.target == target && t.key == key) return &t;
    return nullptr;
}

// Only flags the timer and lowers the target's count; compact erases it later, so indexes and
// references held by update stay valid.
void Scheduler::removeTimer(Timer& t) {
    if (t.removed) return;
    t.removed = true;
    if (TargetState* state = _targets.find(t.target)) --state->timers;
}

void Scheduler::schedule(SchedulerFunc callback, void* target, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string& key) {
    knownTarget(target, paused);
    // Scheduling a live key again changes only its interval. The first callback, repeat count,
    // delay and elapsed time stay, and the new ones are ignored.
    if (Timer* t = findTimer(key, target)) {
        t->interval = interval;
        return;
    }
    ++_targets.find(target)->timers;
    Timer t{std::move(callback), target, key, interval, delay, repeat, 0, -1, delay > 0, false};
    // While update runs, new timers wait in the pending list and first run in the next update.
    // Pushing to _timers here could reallocate it under the references update holds.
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
    Timer* t = findTimer(key, target);
    if (!t) return;
    removeTimer(*t);
    if (!_updating) compact();
}

// Also forgets whether the target was paused, so the next schedule call sets that anew.
void Scheduler::unscheduleAllForTarget(void* target) {
    const TargetState* state = _targets.find(target);
    if (!state) return;  // nothing of it is scheduled: every live timer's target is known
    // Read before the erase, because state points into the table that erase changes.
    const bool any = state->timers > 0 || state->updates > 0;
    _targets.erase(target);
    if (!any) return;
    for (auto& t : _timers)
        if (t.target == target) t.removed = true;
    for (auto& t : _pendingTimers)
        if (t.target == target) t.removed = true;
    for (auto& u : _updates)
        if (u.target == target) u.removed = true;
    for (auto& u : _pendingUpdates)
        if (u.target == target) u.removed = true;
    if (!_updating) compact();
}

bool Scheduler::isScheduled(const std::string& key, void* target) const {
    return const_cast<Scheduler*>(this)->findTimer(key, target) != nullptr;
}

void Scheduler::scheduleUpdate(void* target, SchedulerFunc update, bool paused) {
    TargetState& state = knownTarget(target, paused);
    // A target has at most one update; a second call is ignored, even with a different function.
    if (state.updates > 0) return;
    ++state.updates;
    if (_updating)
        _pendingUpdates.push_back({target, std::move(update)});
    else
        _updates.push_back({target, std::move(update)});
}

void Scheduler::unscheduleUpdate(void* target) {
    TargetState* state = _targets.find(target);
    if (!state || state->updates == 0) return;
    state->updates = 0;
    for (auto& u : _updates)
        if (u.target == target) u.removed = true;
    for (auto& u : _pendingUpdates)
        if (u.target == target) u.removed = true;
    if (!_updating) compact();
}

void Scheduler::pauseTarget(void* target) {
    // Inserts unknown targets as well, so a pause set before anything is scheduled is kept, even
    // if schedule is later called with paused false.
    _targets.insert(target).paused = true;
}

void Scheduler::resumeTarget(void* target) {
    _targets.insert(target).paused = false;
}

bool Scheduler::isTargetPaused(void* target) const {
    const TargetState* state = _targets.find(target);
    return state && state->paused;
}

// Leaves the pending lists alone; update merges them into the main lists first, and then this
// drops the flagged entries among them.
void Scheduler::compact() {
    _timers.erase(std::remove_if(_timers.begin(), _timers.end(), [](const Timer& t) { return t.removed; }),
                  _timers.end());
    _updates.erase(
        std::remove_if(_updates.begin(), _updates.end(), [](const Update& u) { return u.removed; }),
        _updates.end());
}

// Runs the per-frame updates first and then the timers. Paused targets are skipped and gather no
// time, so their timers continue where they stopped.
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
        // A new timer starts at -1, meaning not started. Resetting it to 0 here makes its first
        // frame count in full.
        if (t.elapsed < 0) {
            t.elapsed = 0;
        }
        t.elapsed += dt;
        // Fire as often as the accumulated time allows, so uneven frames never lose a tick.
        while (!_timers[i].removed) {
            Timer& tm = _timers[i];
            // The delay replaces the interval for the first firing only. With interval 0.5, no
            // delay and dt 1.2, the loop fires twice and carries about 0.2 over to the next frame.
            float due = tm.useDelay ? tm.delay : tm.interval;
            if (tm.elapsed < due - 1e-4f) break;  // summed float deltas: 60 x 1/60 s is one second
            tm.elapsed -= due;
            tm.useDelay = false;
            SchedulerFunc cb = tm.callback;
            float interval = tm.interval;
            ++tm.timesExecuted;
            // repeat counts the runs after the first: 0 fires once, and 2 fires three times,
            // ending when timesExecuted reaches 3.
            bool last = tm.repeat != REPEAT_FOREVER && tm.timesExecuted > tm.repeat;
            // Removed before the callback runs, so the callback can schedule the same key again
            // and get a new timer instead of updating the finished one.
            if (last) removeTimer(tm);
            cb(interval > 0 ? interval : dt);
            // Timers without an interval fire once per frame; without this break the due time
            // would stay 0 and the loop would not end. The interval is read again since the
            // callback may have changed it.
            if (_timers[i].interval <= 0) {
                _timers[i].elapsed = 0;
                break;
            }
        }
    }
    // Cleared once both loops are done, after which the pending entries can join the main lists
    // and be compacted with them.
    _updating = false;
    for (auto& t : _pendingTimers) _timers.push_back(std::move(t));
    _pendingTimers.clear();
    for (auto& u : _pendingUpdates) _updates.push_back(std::move(u));
    _pendingUpdates.clear();
    compact();
}

}  // namespace tv
