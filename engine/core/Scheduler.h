// Timed callbacks per target: intervals, repeats, delays, per-frame updates, pause and resume.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tv {

using SchedulerFunc = std::function<void(float)>;

class Scheduler {
public:
    static constexpr unsigned int REPEAT_FOREVER = 0xffffffffu;

    // interval 0 fires every frame. With repeat n the callback fires n + 1 times. Scheduling a
    // key that is already scheduled for the target only updates its interval: it keeps running.
    void schedule(SchedulerFunc callback, void* target, float interval, unsigned int repeat, float delay,
                  bool paused, const std::string& key);
    void schedule(SchedulerFunc callback, void* target, float interval, bool paused, const std::string& key);
    void unschedule(const std::string& key, void* target);
    void unscheduleAllForTarget(void* target);
    bool isScheduled(const std::string& key, void* target) const;

    // Per-frame update callback of a target (a node's update(dt)).
    void scheduleUpdate(void* target, SchedulerFunc update, bool paused);
    void unscheduleUpdate(void* target);

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    // Advances every timer by dt seconds.
    void update(float dt);

private:
    struct Timer {
        SchedulerFunc callback;
        void* target;
        std::string key;
        float interval;
        float delay;
        unsigned int repeat;
        unsigned int timesExecuted = 0;
        float elapsed = -1;  // -1: not started (first frame only starts counting)
        bool useDelay;
        bool removed = false;
    };
    struct Update {
        void* target;
        SchedulerFunc callback;
        bool removed = false;
    };
    // What the scheduler knows of a target: its paused flag and how many of its timers and
    // per-frame updates are live (scheduled and not removed), so a target with none, as most
    // nodes are, is unscheduled without a walk over every timer.
    struct TargetState {
        bool paused = false;
        int timers = 0;
        int updates = 0;
    };
    // The known targets, by address. Every node that enters or leaves the scene is paused or
    // resumed here, so it is an open-addressing table in one block: no allocation per target, a
    // lookup a probe or two long. References into it last until the next insert.
    class TargetTable {
    public:
        TargetState* find(const void* target);
        const TargetState* find(const void* target) const;
        TargetState& insert(const void* target, bool* added = nullptr);
        void erase(const void* target);

    private:
        struct Slot {
            const void* target = nullptr;
            bool used = false;
            TargetState state;
        };
        std::vector<Slot> _slots;  // a power of two long, at most half used
        size_t _used = 0;
        size_t home(const void* target) const;
        void grow();
    };
    std::vector<Timer> _timers;
    std::vector<Update> _updates;
    TargetTable _targets;
    bool _updating = false;
    std::vector<Timer> _pendingTimers;
    std::vector<Update> _pendingUpdates;

    Timer* findTimer(const std::string& key, void* target);
    TargetState& knownTarget(void* target, bool paused);
    void removeTimer(Timer& t);
    void compact();
};

}  // namespace tv
