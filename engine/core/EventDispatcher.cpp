// Event dispatch: scene-graph priority, claiming, swallowing, and removal during dispatch.
#include "engine/core/EventDispatcher.h"

#include <algorithm>

#include "engine/core/Director.h"
#include "engine/core/EventListener.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace tv {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* l = new EventListenerTouchOneByOne();
    l->autorelease();
    return l;
}
EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
    auto* l = new EventListenerTouchAllAtOnce();
    l->autorelease();
    return l;
}
EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* l = new EventListenerKeyboard();
    l->autorelease();
    return l;
}

EventDispatcher::~EventDispatcher() {
    removeAllEventListeners();
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node || listener->_registered) return;
    listener->retain();
    listener->_registered = true;
    listener->_node = node;
    _slots.push_back({listener, node});
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener) return;
    for (auto& s : _slots)
        if (s.listener == listener) {
            s.listener->_registered = false;
            s.listener->_node = nullptr;
            s.listener->release();
            s.listener = nullptr;
        }
    if (!_dispatching) compact();
}

void EventDispatcher::removeEventListenersForTarget(Node* node) {
    for (auto& s : _slots)
        if (s.listener && s.node == node) {
            s.listener->_registered = false;
            s.listener->_node = nullptr;
            s.listener->release();
            s.listener = nullptr;
        }
    if (!_dispatching) compact();
}

void EventDispatcher::removeAllEventListeners() {
    for (auto& s : _slots)
        if (s.listener) {
            s.listener->_registered = false;
            s.listener->_node = nullptr;
            s.listener->release();
            s.listener = nullptr;
        }
    compact();
}

size_t EventDispatcher::getListenerCount() const {
    return static_cast<size_t>(
        std::count_if(_slots.begin(), _slots.end(), [](const Slot& s) { return s.listener; }));
}

void EventDispatcher::compact() {
    _slots.erase(std::remove_if(_slots.begin(), _slots.end(), [](const Slot& s) { return !s.listener; }),
                 _slots.end());
}

bool EventDispatcher::inputBlocked() const {
    Director* d = Director::peekInstance();
    return !d || d->isInTransition() || !d->getRunningScene();
}

static bool inRunningScene(Node* node) {
    Director* d = Director::peekInstance();
    return d && node->isRunning() && node->getScene() == d->getRunningScene();
}

bool EventDispatcher::touchable(const Slot& s) const {
    return s.listener && s.listener->isEnabled() && inRunningScene(s.node) && !s.node->isPaused();
}

bool EventDispatcher::keyable(const Slot& s) const {
    // Keys reach every enabled listener of the running scene, paused nodes included.
    return s.listener && s.listener->isEnabled() && inRunningScene(s.node);
}

// Draw order index of every node of the running scene: children with z < 0, the node, the rest.
static void drawOrder(Node* n, std::unordered_map<const Node*, int>& order, int& counter) {
    const auto& children = n->getChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        drawOrder(children[i], order, counter);
    order[n] = counter++;
    for (; i < children.size(); ++i) drawOrder(children[i], order, counter);
}

std::vector<EventDispatcher::Slot> EventDispatcher::orderedSlots() {
    std::unordered_map<const Node*, int> order;
    int counter = 0;
    if (Scene* scene = Director::getInstance()->getRunningScene()) drawOrder(scene, order, counter);
    std::vector<Slot> slots;
    for (auto& s : _slots)
        if (s.listener && order.count(s.node)) slots.push_back(s);
    // Later in draw order first; for one node, the listener added last first.
    std::stable_sort(slots.begin(), slots.end(),
                     [&](const Slot& a, const Slot& b) { return order[a.node] > order[b.node]; });
    std::vector<Slot> out;
    for (auto it = slots.begin(); it != slots.end();) {
        auto end = std::find_if(it, slots.end(), [&](const Slot& s) { return s.node != it->node; });
        for (auto r = end; r != it;) out.push_back(*--r);
        it = end;
    }
    for (auto& s : out) s.listener->retain();
    return out;
}

void EventDispatcher::dispatchTouches(EventTouch::Phase phase, const std::vector<Touch*>& touches) {
    if (touches.empty()) return;
    bool blocked = inputBlocked();
    ++_dispatching;
    std::vector<Slot> slots = blocked ? std::vector<Slot>{} : orderedSlots();
    EventTouch event(phase);
    std::vector<Touch*> remaining;
    for (Touch* touch : touches) {
        bool swallowed = false;
        for (auto& s : slots) {
            if (s.listener->getKind() != EventListener::Kind::TouchOneByOne || !s.listener->_registered)
                continue;
            auto* l = static_cast<EventListenerTouchOneByOne*>(s.listener);
            auto claim = std::find(l->_claimed.begin(), l->_claimed.end(), touch->getID());
            bool claimed = claim != l->_claimed.end();
            if (phase == EventTouch::Phase::Began) {
                if (claimed) l->_claimed.erase(claim);  // a stale claim from a lost end
                if (!touchable(s) || !l->onTouchBegan) continue;
                event.setCurrentTarget(s.node);
                if (l->onTouchBegan(touch, &event)) {
                    l->_claimed.push_back(touch->getID());
                    if (l->isSwallowTouches()) swallowed = true;
                }
            } else {
                if (!claimed) continue;
                if (phase != EventTouch::Phase::Moved) l->_claimed.erase(claim);
                if (touchable(s)) {
                    event.setCurrentTarget(s.node);
                    auto& cb = phase == EventTouch::Phase::Moved   ? l->onTouchMoved
                               : phase == EventTouch::Phase::Ended ? l->onTouchEnded
                                                                   : l->onTouchCancelled;
                    if (cb) cb(touch, &event);
                }
                if (l->isSwallowTouches()) swallowed = true;
            }
            if (swallowed) break;
        }
        if (!swallowed) remaining.push_back(touch);
    }
    if (!remaining.empty()) {
        for (auto& s : slots) {
            if (s.listener->getKind() != EventListener::Kind::TouchAllAtOnce || !s.listener->_registered)
                continue;
            if (!touchable(s)) continue;
            auto* l = static_cast<EventListenerTouchAllAtOnce*>(s.listener);
            auto& cb = phase == EventTouch::Phase::Began   ? l->onTouchesBegan
                       : phase == EventTouch::Phase::Moved ? l->onTouchesMoved
                       : phase == EventTouch::Phase::Ended ? l->onTouchesEnded
                                                           : l->onTouchesCancelled;
            event.setCurrentTarget(s.node);
            if (cb) cb(remaining, &event);
        }
    }
    for (auto& s : slots) s.listener->release();
    --_dispatching;
    if (!_dispatching) compact();
}

void EventDispatcher::dispatchTouchesBegan(const std::vector<Touch*>& t) {
    dispatchTouches(EventTouch::Phase::Began, t);
}
void EventDispatcher::dispatchTouchesMoved(const std::vector<Touch*>& t) {
    dispatchTouches(EventTouch::Phase::Moved, t);
}
void EventDispatcher::dispatchTouchesEnded(const std::vector<Touch*>& t) {
    dispatchTouches(EventTouch::Phase::Ended, t);
}
void EventDispatcher::dispatchTouchesCancelled(const std::vector<Touch*>& t) {
    dispatchTouches(EventTouch::Phase::Cancelled, t);
}

void EventDispatcher::dispatchKey(KeyCode code, bool pressed) {
    if (inputBlocked()) return;
    ++_dispatching;
    std::vector<Slot> slots = orderedSlots();
    EventKeyboard event(code, pressed);
    for (auto& s : slots) {
        if (s.listener->getKind() != EventListener::Kind::Keyboard || !s.listener->_registered) continue;
        if (!keyable(s)) continue;
        auto* l = static_cast<EventListenerKeyboard*>(s.listener);
        event.setCurrentTarget(s.node);
        auto& cb = pressed ? l->onKeyPressed : l->onKeyReleased;
        if (cb) cb(code, &event);
    }
    for (auto& s : slots) s.listener->release();
    --_dispatching;
    if (!_dispatching) compact();
}

}  // namespace tv
