// Engine core frame cost: 5,000 nodes with running actions and 200 scheduled callbacks.
#include <benchmark/benchmark.h>

#include "engine/action/Action.h"
#include "engine/core/Director.h"
#include "engine/core/View.h"
#include "engine/scene/Scene.h"

using namespace tv;

// Measures Director::mainLoop on a scene of 5,000 nodes, each running an endless action, 200 of
// them with a scheduled callback as well. The view, director and scene are set up in that order,
// and the nodes are added once the scene has been handed to the director. The director is
// destroyed before the set-up and again at the end, so no call of the function inherits nodes or
// callbacks from an earlier one.
static void BM_CoreFrame(benchmark::State& state) {
    Director::destroyInstance();
    View* view = View::create("bench");
    view->setFrameSize(720, 1280);
    view->setDesignResolutionSize(720, 1280, ResolutionPolicy::EXACT_FIT);
    Director* d = Director::getInstance();
    d->setView(view);
    Scene* scene = Scene::create();
    d->runWithScene(scene);
    const int nodes = 5000;
    int fired = 0;
    for (int i = 0; i < nodes; ++i) {
        Node* n = Node::create();
        n->setPosition(static_cast<float>(i % 720), static_cast<float>(i % 1280));
        scene->addChild(n, i % 7);
        // A mix like the game's: blinking icons, pulsing buttons, moving pieces.
        switch (i % 3) {
            case 0:
                n->runAction(RepeatForever::create(
                    Sequence::create({TintTo::create(1, 255, 255, 255), TintTo::create(1, 107, 28, 0)})));
                break;
            case 1:
                n->runAction(RepeatForever::create(
                    Sequence::create({ScaleTo::create(0.2f, 1.2f), ScaleTo::create(0.15f, 1.0f)})));
                break;
            default:
                n->runAction(RepeatForever::create(JumpBy::create(1.0f, Vec2::ZERO, 10, 3)));
                break;
        }
        // The callback holds a reference to the local fired, so the director must be destroyed
        // before this function returns.
        if (i < 200) n->schedule([&fired](float) { ++fired; }, 0.5f, "tick");
    }
    // One frame runs untimed, which keeps first-frame work out of the measurement.
    d->mainLoop(1.0f / 60);
    for (auto _ : state) d->mainLoop(1.0f / 60);
    // Seconds per node and frame, shown in ns.
    state.counters["ns_per_node"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * nodes,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(fired);
    Director::destroyInstance();
}
BENCHMARK(BM_CoreFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
