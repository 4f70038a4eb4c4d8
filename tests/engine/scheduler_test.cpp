// Scheduler: a target's paused state across schedule, pause, resume and unschedule, held to a model.
#include "engine/core/Scheduler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using tv::Scheduler;

namespace {

unsigned testSeed() {
    const char* env = std::getenv("TILVANE_SEED");
    const unsigned seed =
        env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : std::random_device{}();
    std::printf("seed %u (replay with TILVANE_SEED=%u)\n", seed, seed);
    return seed;
}

// The paused flag a schedule call carries counts only for a target the scheduler does not know
// yet; one it knows (scheduled, paused or resumed before) keeps its state until everything of it
// is unscheduled.
TEST(Scheduler, PausedStateBelongsToTheTargetUntilItIsForgotten) {
    Scheduler s;
    int a = 0, b = 0, c = 0;
    int fired = 0;
    auto tick = [&](float) { ++fired; };

    s.schedule(tick, &a, 0, true, "k");  // new target, paused
    EXPECT_TRUE(s.isTargetPaused(&a));
    s.update(0.1f);
    EXPECT_EQ(fired, 0);
    s.resumeTarget(&a);
    s.update(0.1f);
    EXPECT_EQ(fired, 1);
    s.schedule(tick, &a, 0, true, "k2");  // known and running: the flag is not taken
    EXPECT_FALSE(s.isTargetPaused(&a));
    s.update(0.1f);
    EXPECT_EQ(fired, 3);

    s.resumeTarget(&b);  // known through a resume alone
    s.scheduleUpdate(&b, tick, true);
    s.update(0.1f);
    EXPECT_EQ(fired, 6);
    s.pauseTarget(&b);
    s.update(0.1f);
    EXPECT_EQ(fired, 8);

    // Forgotten: a later schedule's flag counts again.
    s.unscheduleAllForTarget(&a);
    EXPECT_FALSE(s.isScheduled("k", &a));
    EXPECT_FALSE(s.isTargetPaused(&a));
    s.schedule(tick, &a, 0, true, "k");
    EXPECT_TRUE(s.isTargetPaused(&a));
    s.update(0.1f);
    EXPECT_EQ(fired, 8);

    // A paused target that was never scheduled stays paused when it is.
    s.pauseTarget(&c);
    s.schedule(tick, &c, 0, false, "k");
    s.update(0.1f);
    EXPECT_EQ(fired, 8);
    EXPECT_TRUE(s.isScheduled("k", &c));
}

// A timer that ends by its repeat count, one that unschedules itself and one scheduled from a
// callback: each fires as often as it should, and the ended ones can be scheduled again.
TEST(Scheduler, TimersEndedInsideAFrameLeaveNothingBehind) {
    Scheduler s;
    int t = 0;
    std::map<std::string, int> fired;
    s.schedule([&](float) { ++fired["twice"]; }, &t, 0, 1, 0, false, "twice");
    s.schedule(
        [&](float) {
            ++fired["self"];
            s.unschedule("self", &t);
            s.schedule([&](float) { ++fired["late"]; }, &t, 0, false, "late");
        },
        &t, 0, false, "self");
    for (int i = 0; i < 4; ++i) s.update(0.1f);
    EXPECT_EQ(fired["twice"], 2);
    EXPECT_EQ(fired["self"], 1);
    EXPECT_EQ(fired["late"], 3);  // from the frame after it was scheduled
    EXPECT_FALSE(s.isScheduled("twice", &t));
    EXPECT_FALSE(s.isScheduled("self", &t));
    s.schedule([&](float) { ++fired["twice"]; }, &t, 0, 1, 0, false, "twice");
    s.update(0.1f);
    EXPECT_EQ(fired["twice"], 3);
    EXPECT_TRUE(s.isScheduled("twice", &t));
}

// Thousands of targets coming and going (the nodes of a scene do) under random calls, against a
// plain model: after every call the paused and scheduled answers, after every frame what fired.
TEST(Scheduler, ManyTargetsFollowTheModel) {
    struct Model {
        bool known = false;
        bool paused = false;
        std::set<std::string> keys;
        bool update = false;
    };
    constexpr int kTargets = 3000;
    std::vector<char> storage(kTargets);
    std::vector<void*> targets;
    targets.push_back(nullptr);  // a target like any other
    for (char& c : storage) targets.push_back(&c);
    std::vector<Model> model(targets.size());
    std::map<std::pair<size_t, std::string>, int> fired;
    std::map<std::pair<size_t, std::string>, int> expected;

    Scheduler s;
    std::mt19937 rng(testSeed());
    const std::string keys[] = {"a", "b"};
    for (int step = 0; step < 60000; ++step) {
        // Mostly a small group of recent targets, at times any: both how a scene uses targets.
        const size_t i =
            rng() % 4 == 0 ? rng() % targets.size() : (step / 500 * 37 + rng() % 40) % targets.size();
        void* target = targets[i];
        Model& m = model[i];
        const std::string& key = keys[rng() % 2];
        const bool paused = rng() % 2 == 0;
        switch (rng() % 8) {
            case 0:
                s.schedule([&fired, i, key](float) { ++fired[{i, key}]; }, target, 0, paused, key);
                if (!m.known) m.known = true, m.paused = paused;
                m.keys.insert(key);
                break;
            case 1:
                s.scheduleUpdate(
                    target,
                    [&fired, i](float) {
                        ++fired[{i, "update"}];
                    },
                    paused);
                if (!m.known) m.known = true, m.paused = paused;
                m.update = true;
                break;
            case 2:
                s.unschedule(key, target);
                m.keys.erase(key);
                break;
            case 3:
                s.unscheduleUpdate(target);
                m.update = false;
                break;
            case 4:
                s.unscheduleAllForTarget(target);
                m = Model{};
                break;
            case 5:
                s.pauseTarget(target);
                m.known = true, m.paused = true;
                break;
            default:
                s.resumeTarget(target);
                m.known = true, m.paused = false;
                break;
        }
        ASSERT_EQ(s.isTargetPaused(target), m.known && m.paused) << "target " << i << " at step " << step;
        ASSERT_EQ(s.isScheduled(key, target), m.keys.count(key) == 1)
            << "target " << i << " at step " << step;
        if (step % 97 == 0) {
            s.update(1.0f / 60);
            for (size_t k = 0; k < model.size(); ++k) {
                if (model[k].known && model[k].paused) continue;
                for (const std::string& live : model[k].keys) ++expected[{k, live}];
                if (model[k].update) ++expected[{k, "update"}];
            }
            ASSERT_EQ(fired, expected) << "after the frame at step " << step;
        }
    }
}

}  // namespace
