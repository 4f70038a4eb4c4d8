// Input dispatch: the order listeners are asked matches reverse draw order; claiming,
// swallowing, disabled, paused and detached listeners, keys, removal during dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/render/Renderer.h"

using namespace tv;
using tvtest::CoreTest;
using Phase = EventTouch::Phase;

namespace {

// Checks who hears touches and keys, and in what order, by comparing logs of node names.
// RecordingNode writes its name to the log that gDrawLog points at when the scene is drawn,
// NullRenderer lets that drawing run without output, and listen() attaches a touch listener that
// logs the node's name and the phase. Drawing goes from bottom to top, so the draw log read
// backwards is the expected order of asking. The pointer is set just around drawScene(), since it
// refers to a vector local to the test.
std::vector<std::string>* gDrawLog = nullptr;

class RecordingNode : public Node {
public:
    static RecordingNode* create(const std::string& name) {
        auto* n = new RecordingNode();
        n->setName(name);
        n->autorelease();
        return n;
    }
    void draw(Renderer*, const Transform&) override {
        if (gDrawLog) gDrawLog->push_back(getName());
    }
};

class NullRenderer : public Renderer {
public:
    void beginFrame() override {}
    void endFrame() override {}
    void drawSolidQuad(const Vec2*, const Color4B&, float) override {}
};

// The log is captured by reference, so it must outlive the listener's last callback; the name is
// copied at once. What onTouchBegan returns is the claim: with false, no moved or ended entry
// follows for that touch. Swallowing matters only together with a claim, and keeps the touch from
// listeners further down. The listener is returned so that a test can disable or remove it.
EventListenerTouchOneByOne* listen(Node* node, std::vector<std::string>& log, bool claim, bool swallow) {
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(swallow);
    std::string name = node->getName();
    l->onTouchBegan = [&log, name, claim](Touch*, Event*) {
        log.push_back(name + ":began");
        return claim;
    };
    l->onTouchMoved = [&log, name](Touch*, Event*) { log.push_back(name + ":moved"); };
    l->onTouchEnded = [&log, name](Touch*, Event*) { log.push_back(name + ":ended"); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
    return l;
}

}  // namespace

TEST_F(CoreTest, DispatchOrderIsReverseDrawOrder) {
    Scene* scene = runScene();
    auto* a = RecordingNode::create("a");
    auto* b = RecordingNode::create("b");
    auto* a1 = RecordingNode::create("a1");
    auto* a2 = RecordingNode::create("a2");
    auto* c = RecordingNode::create("c");
    scene->addChild(a, 1);
    scene->addChild(b, 0);
    a->addChild(a1, -1);
    a->addChild(a2, 5);
    scene->addChild(c, 1);

    std::vector<std::string> drawn;
    gDrawLog = &drawn;
    NullRenderer renderer;
    Director::getInstance()->setRenderer(&renderer);
    Director::getInstance()->drawScene();
    // The renderer and the log are locals of this test, so the director and gDrawLog let go of
    // both before they end.
    Director::getInstance()->setRenderer(nullptr);
    gDrawLog = nullptr;
    // At z 0, b comes first. Then a and c share z 1, and a was added earlier, so its whole subtree
    // precedes c; within it a1 at -1 goes before a itself and a2 at 5 after it.
    ASSERT_EQ(drawn, (std::vector<std::string>{"b", "a1", "a", "a2", "c"}));

    std::vector<std::string> asked;
    // The listeners are added as a, b, a1, a2, c, which is neither the draw order nor its reverse,
    // so the order of adding cannot pass for the right answer. None claims, so one tap asks all
    // five.
    for (Node* n : std::vector<Node*>{a, b, a1, a2, c}) listen(n, asked, false, false);
    tap(10, 10);
    std::vector<std::string> expected;
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) expected.push_back(*it + ":began");
    EXPECT_EQ(asked, expected);
}

TEST_F(CoreTest, SwallowingStopsTouchesFromReachingWhatLiesBelow) {
    Scene* scene = runScene();
    auto* parent = RecordingNode::create("parent");
    auto* child = RecordingNode::create("child");
    scene->addChild(parent, 0);
    parent->addChild(child, 1);
    std::vector<std::string> log;
    listen(parent, log, true, true);
    listen(child, log, true, true);

    // The child is drawn above its parent, so it claims first and the parent never hears of it.
    tap(1, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"child:began", "child:ended"}));

    // A popup layer added on top at a high z swallows everything.
    auto* popup = RecordingNode::create("popup");
    scene->addChild(popup, 100);
    listen(popup, log, true, true);
    log.clear();
    touch(Phase::Began, 1, 1);
    touch(Phase::Moved, 2, 2);
    touch(Phase::Ended, 2, 2);
    // The parent and child listeners are still attached and would claim, so their absence in all
    // three phases is the popup's doing.
    EXPECT_EQ(log, (std::vector<std::string>{"popup:began", "popup:moved", "popup:ended"}));
}

TEST_F(CoreTest, UnclaimedOrUnswallowedTouchesGoOnDownAndToAllAtOnceListeners) {
    Scene* scene = runScene();
    auto* low = RecordingNode::create("low");
    auto* high = RecordingNode::create("high");
    scene->addChild(low, 0);
    scene->addChild(high, 1);
    std::vector<std::string> log;
    listen(high, log, true, false);  // claims without swallowing
    auto* all = EventListenerTouchAllAtOnce::create();
    all->onTouchesBegan = [&log](const std::vector<Touch*>& t, Event*) {
        log.push_back("all:began" + std::to_string(t.size()));
    };
    all->onTouchesEnded = [&log](const std::vector<Touch*>&, Event*) { log.push_back("all:ended"); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(all, low);
    tap(3, 3);
    // The claim by high does not hide the touch from the other kind of listener, because it does
    // not swallow. The 1 in all:began1 is the number of touches handed over in the vector.
    EXPECT_EQ(log, (std::vector<std::string>{"high:began", "all:began1", "high:ended", "all:ended"}));
}

TEST_F(CoreTest, DisabledPausedAndDetachedListenersReceiveNothing) {
    Scene* scene = runScene();
    auto* disabled = RecordingNode::create("disabled");
    auto* paused = RecordingNode::create("paused");
    auto* detached = RecordingNode::create("detached");
    auto* alive = RecordingNode::create("alive");
    scene->addChild(alive, 0);
    scene->addChild(disabled, 1);
    scene->addChild(paused, 2);
    scene->addChild(detached, 3);
    std::vector<std::string> log;
    listen(alive, log, true, true);
    // The three nodes that must stay silent lie above alive, and their listeners would claim and
    // swallow. If even one were still asked, alive would be missing from the log.
    listen(disabled, log, true, true)->setEnabled(false);
    listen(paused, log, true, true);
    listen(detached, log, true, true);
    paused->pause();
    // Keeps the node and its listener in being after the parent lets go, so the tap tests a
    // detached node and not a destroyed one.
    detached->retain();
    detached->removeFromParent();
    tap(0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"alive:began", "alive:ended"}));
    detached->release();  // its listeners go with it

    // Keyboard listeners hear keys even on a paused node.
    std::vector<KeyCode> keys;
    auto* kl = EventListenerKeyboard::create();
    kl->onKeyReleased = [&keys](KeyCode k, Event*) { keys.push_back(k); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(kl, paused);
    // The listener has a callback for the release only, so this press adds no entry and the pair
    // yields one key.
    view->handleKey(KeyCode::KEY_BACK, true);
    view->handleKey(KeyCode::KEY_BACK, false);
    EXPECT_EQ(keys, std::vector<KeyCode>{KeyCode::KEY_BACK});
}

TEST_F(CoreTest, ListenerRemovedDuringDispatchIsNotCalledAfterwards) {
    Scene* scene = runScene();
    auto* top = RecordingNode::create("top");
    auto* below = RecordingNode::create("below");
    scene->addChild(below, 0);
    scene->addChild(top, 1);
    std::vector<std::string> log;
    EventListenerTouchOneByOne* lowListener = listen(below, log, false, false);
    auto* l = EventListenerTouchOneByOne::create();
    // Being drawn above the other node, top is asked first, and the removal happens while
    // lowListener is still due in the same dispatch. Returning false leaves the touch unclaimed,
    // so a claim cannot be what keeps the lower listener silent.
    l->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("top:began");
        Director::getInstance()->getEventDispatcher()->removeEventListener(lowListener);
        return false;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, top);
    tap(0, 0);
    EXPECT_EQ(log, std::vector<std::string>{"top:began"});

    // A node removed while its touch is claimed gets no further callbacks.
    log.clear();
    auto* grab = RecordingNode::create("grab");
    // At z 5 this node is asked before top and swallows the touch, so top's callback, which would
    // remove lowListener a second time, does not run.
    scene->addChild(grab, 5);
    listen(grab, log, true, true);
    touch(Phase::Began, 0, 0);
    grab->removeFromParent();
    touch(Phase::Ended, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"grab:began"}));
}

// The order is worked out once and kept between touches: every change of the scene graph between
// two touches must still show in the next one, which asks in reverse draw order again.
TEST_F(CoreTest, DispatchOrderFollowsEveryChangeOfTheSceneGraphBetweenTouches) {
    Scene* scene = runScene();
    auto* a = RecordingNode::create("a");
    auto* b = RecordingNode::create("b");
    auto* a1 = RecordingNode::create("a1");
    auto* a2 = RecordingNode::create("a2");
    auto* c = RecordingNode::create("c");
    scene->addChild(a, 1);
    scene->addChild(b, 0);
    a->addChild(a1, -1);
    a->addChild(a2, 5);
    scene->addChild(c, 1);
    std::vector<std::string> asked;
    for (Node* n : std::vector<Node*>{a, b, a1, a2, c}) listen(n, asked, false, false);

    // Draws the scene as it stands and turns the names into began entries, top node first.
    // Expected orders thus come from a real drawing after each change and need not be spelled out.
    // Nodes without a listener appear here too.
    auto reverseDrawOrder = [&] {
        std::vector<std::string> drawn;
        gDrawLog = &drawn;
        NullRenderer renderer;
        Director::getInstance()->setRenderer(&renderer);
        Director::getInstance()->drawScene();
        Director::getInstance()->setRenderer(nullptr);
        gDrawLog = nullptr;
        std::vector<std::string> out;
        for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) out.push_back(*it + ":began");
        return out;
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes add up: each one works on the graph its predecessors left, so reordering or
    // removing an entry alters what the later ones test.
    const std::vector<Change> changes = {
        {"nothing", [] {}},
        {"a sibling's z raised above the rest", [&] { b->setLocalZOrder(7); }},
        {"a child's z turned negative", [&] { a2->setLocalZOrder(-3); }},
        {"a node moved under another parent",
         [&] {
             // Removing the node drops its parent's reference. The extra one bridges the gap until
             // addChild() takes its own, after which it is given back.
             c->retain();
             c->removeFromParent();
             a1->addChild(c, 0);
             c->release();
         }},
        {"a node added between two listeners", [&] { a->addChild(RecordingNode::create("x"), 0); }},
        {"a listener's node taken out and put back on top",
         [&] {
             // By now b stands at z 7, so a1 needs the 9 to come out on top, and it brings along
             // c, which an earlier change put under it.
             a1->retain();
             a1->removeFromParent();
             scene->addChild(a1, 9);
             a1->release();
         }},
        {"a second listener on a node: the one added last first", [&] { listen(b, asked, false, false); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        tap(10, 10);  // the order as it stood, kept by the dispatcher
        change.apply();
        std::vector<std::string> expected = reverseDrawOrder();
        // The drawing knows nothing of listeners: b's second listener is asked just before its first.
        if (std::string(change.what).find("second listener") != std::string::npos)
            expected.insert(std::find(expected.begin(), expected.end(), "b:began"), "b:began");
        // The node x stays in the graph for the later changes as well, so its entry is dropped in
        // every round; in the rounds before it exists this does nothing.
        std::erase(expected, "x:began");  // x has no listener
        // Throws away the entries of the first tap, which served only to have an order worked out
        // before the change.
        asked.clear();
        tap(10, 10);
        EXPECT_EQ(asked, expected);
    }
}
