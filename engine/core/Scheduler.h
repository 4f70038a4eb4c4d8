// Timed callbacks per target: intervals, repeats, delays, per-frame updates, pause and resume.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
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
    struct TargetState {
        bool paused = false;
    };
    std::vector<Timer> _timers;
    std::vector<Update> _updates;
    std::unordered_map<void*, TargetState> _targets;
    bool _updating = false;
    std::vector<Timer> _pendingTimers;
    std::vector<Update> _pendingUpdates;

    Timer* findTimer(const std::string& key, void* target);
    void compact();
};

}  // namespace tv
