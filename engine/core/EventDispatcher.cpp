// Event dispatch: scene-graph priority, claiming, swallowing, and removal during dispatch.
#include "engine/core/EventDispatcher.h"

#include <algorithm>

#include "engine/core/Director.h"
#include "engine/core/EventListener.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace tv {

// Keeps listeners attached to nodes and passes touches and keys to them, the node drawn last being
// asked first. Registration fills _slots; each dispatch takes a sorted, retained copy from
// orderedSlots, runs the callbacks on it and releases it at the end. Callbacks may therefore add
// or remove listeners: a removed one is marked unregistered and skipped, and its emptied slot is
// erased once no dispatch is running. Touches go first to the one-by-one listeners, which may
// claim and swallow them, and what is left goes to the all-at-once listeners.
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

// A listener can sit on one node at a time; a second registration is ignored until it is removed.
// The slot owns one reference to the listener but holds the node as a plain pointer that is
// dereferenced later, so the slot has to be removed before the node is destroyed.
void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node || listener->_registered) return;
    listener->retain();
    listener->_registered = true;
    listener->_node = node;
    _slots.push_back({listener, node});
    listenersChanged();
}

// The slot is emptied first and erased only outside a dispatch. Clearing _registered is what makes
// a dispatch already under way skip the listener, since its own copy of the slot still points to
// it.
void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener) return;
    for (auto& s : _slots)
        if (s.listener == listener) {
            s.listener->_registered = false;
            s.listener->_node = nullptr;
            s.listener->release();
            s.listener = nullptr;
        }
    listenersChanged();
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
    listenersChanged();
    if (!_dispatching) compact();
}

// Compacts even in the middle of a dispatch, which works because the dispatch loops walk copies
// and not _slots itself.
void EventDispatcher::removeAllEventListeners() {
    for (auto& s : _slots)
        if (s.listener) {
            s.listener->_registered = false;
            s.listener->_node = nullptr;
            s.listener->release();
            s.listener = nullptr;
        }
    listenersChanged();
    compact();
}

// Slots emptied during a dispatch may still be in the list, so they are left out of the count.
size_t EventDispatcher::getListenerCount() const {
    return static_cast<size_t>(
        std::count_if(_slots.begin(), _slots.end(), [](const Slot& s) { return s.listener; }));
}

void EventDispatcher::compact() {
    _slots.erase(std::remove_if(_slots.begin(), _slots.end(), [](const Slot& s) { return !s.listener; }),
                 _slots.end());
}

// Input is dropped while there is no director, no running scene, or a transition in progress.
bool EventDispatcher::inputBlocked() const {
    Director* d = Director::peekInstance();
    return !d || d->isInTransition() || !d->getRunningScene();
}

static bool inRunningScene(Node* node) {
    Director* d = Director::peekInstance();
    return d && node->isRunning() && node->getScene() == d->getRunningScene();
}

// Tested just before each callback and not when the order is built, because an earlier callback of
// the same dispatch may have disabled the listener or paused its node.
bool EventDispatcher::touchable(const Slot& s) const {
    return s.listener && s.listener->isEnabled() && inRunningScene(s.node) && !s.node->isPaused();
}

bool EventDispatcher::hears(const EventListener& l, const Touch& t) {
    return t.getButton() == PointerButton::Primary || l.isAllButtons();
}

bool EventDispatcher::keyable(const Slot& s) const {
    // Keys reach every enabled listener of the running scene, paused nodes included.
    return s.listener && s.listener->isEnabled() && inRunningScene(s.node);
}

// Where a node is drawn, as a key that compares like the draw order: two numbers per ancestor
// below the scene (0 when its z is negative, else 2; then its index among its parent's sorted
// children), then 1 for the node itself. A child with z < 0 sorts before its parent's 1 and any
// other child after it; siblings of one sign go by index. Empty when the node is not under `scene`.
static std::vector<int> drawKey(const Node* node, const Node* scene) {
    // The key is built from the node upwards and then reversed, so the index is pushed before the
    // sign. Under the scene, a child with z -1 at index 0 gets {0, 0, 1}, the scene itself {1},
    // and a child with z 0 at index 1 gets {2, 1, 1}, which compare in that order.
    std::vector<int> key{1};
    for (const Node* n = node; n != scene; n = n->getParent()) {
        const Node* parent = n->getParent();
        if (!parent) return {};
        const auto& siblings = parent->getChildren();
        key.push_back(static_cast<int>(std::find(siblings.begin(), siblings.end(), n) - siblings.begin()));
        key.push_back(n->getLocalZOrder() < 0 ? 0 : 2);
    }
    std::reverse(key.begin(), key.end());
    return key;
}

// Every listener in the result has been retained, and the caller must release each one when done.
// The sorted list is rebuilt only when listeners, the tree generation or the running scene have
// changed.
std::vector<EventDispatcher::Slot> EventDispatcher::orderedSlots() {
    const Node* scene = Director::getInstance()->getRunningScene();
    if (!_orderedValid || _orderedTree != Node::getTreeGeneration() || _orderedScene != scene) {
        struct Keyed {
            Slot slot;
            std::vector<int> key;
        };
        std::vector<Keyed> keyed;
        if (scene)
            for (auto& s : _slots) {
                if (!s.listener) continue;
                std::vector<int> key = drawKey(s.node, scene);
                // Listeners whose node is outside the running scene are left out of the order,
                // though they keep their slot.
                if (!key.empty()) keyed.push_back({s, std::move(key)});
            }
        // Later in draw order first; for one node, the listener added last first.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const Keyed& a, const Keyed& b) { return a.key > b.key; });
        _ordered.clear();
        // Equal keys mean the same node, and the stable sort left its listeners in the order they
        // were added. Each such run is copied backwards: A then B added to one node gives B, A.
        for (auto it = keyed.begin(); it != keyed.end();) {
            auto end =
                std::find_if(it, keyed.end(), [&](const Keyed& k) { return k.slot.node != it->slot.node; });
            for (auto r = end; r != it;) _ordered.push_back((--r)->slot);
            it = end;
        }
        _orderedValid = true;
        _orderedTree = Node::getTreeGeneration();
        _orderedScene = scene;
    }
    // A copy is handed out because a callback may start another dispatch that rebuilds _ordered.
    // The extra reference keeps a listener alive if a callback removes it.
    std::vector<Slot> out = _ordered;
    for (auto& s : out) s.listener->retain();
    return out;
}

void EventDispatcher::dispatchTouches(EventTouch::Phase phase, const std::vector<Touch*>& touches) {
    if (touches.empty()) return;
    bool blocked = inputBlocked();
    ++_dispatching;
    // When input is blocked no listener is asked, not even for an end or a cancel, so claims made
    // earlier stay in _claimed until the same id begins again.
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
                if (!touchable(s) || !l->onTouchBegan || !hears(*l, *touch)) continue;
                event.setCurrentTarget(s.node);
                // Swallowing takes effect only together with a claim. A listener that claims
                // without swallowing lets the touch go on, so several listeners can claim the same
                // touch.
                if (l->onTouchBegan(touch, &event)) {
                    l->_claimed.push_back(touch->getID());
                    if (l->isSwallowTouches()) swallowed = true;
                }
            } else {
                if (!claimed) continue;
                // The claim is dropped before the callback runs, and also when the node can no
                // longer be touched and the callback is skipped.
                if (phase != EventTouch::Phase::Moved) l->_claimed.erase(claim);
                if (touchable(s)) {
                    event.setCurrentTarget(s.node);
                    auto& cb = phase == EventTouch::Phase::Moved   ? l->onTouchMoved
                               : phase == EventTouch::Phase::Ended ? l->onTouchEnded
                                                                   : l->onTouchCancelled;
                    if (cb) cb(touch, &event);
                }
                // A claimed touch stays swallowed even if its node has become untouchable, so it
                // does not suddenly reach the listeners behind it.
                if (l->isSwallowTouches()) swallowed = true;
            }
            if (swallowed) break;
        }
        if (!swallowed) remaining.push_back(touch);
    }
    if (!remaining.empty()) {
        // Each listener gets one call with all the unswallowed touches it may hear. Secondary and
        // middle button touches are filtered out per listener, and an empty list makes no call.
        std::vector<Touch*> heard;
        for (auto& s : slots) {
            if (s.listener->getKind() != EventListener::Kind::TouchAllAtOnce || !s.listener->_registered)
                continue;
            if (!touchable(s)) continue;
            auto* l = static_cast<EventListenerTouchAllAtOnce*>(s.listener);
            heard.clear();
            for (Touch* t : remaining)
                if (hears(*l, *t)) heard.push_back(t);
            if (heard.empty()) continue;
            auto& cb = phase == EventTouch::Phase::Began   ? l->onTouchesBegan
                       : phase == EventTouch::Phase::Moved ? l->onTouchesMoved
                       : phase == EventTouch::Phase::Ended ? l->onTouchesEnded
                                                           : l->onTouchesCancelled;
            event.setCurrentTarget(s.node);
            if (cb) cb(heard, &event);
        }
    }
    // Balances the retain in orderedSlots. It has to come after both passes, since either may
    // still read a listener that was removed on the way.
    for (auto& s : slots) s.listener->release();
    --_dispatching;
    // In nested dispatches only the outermost one erases the emptied slots.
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

// Keys have no claim or swallow: each registered, enabled keyboard listener in the running scene
// is called in order, whatever the earlier ones did.
void EventDispatcher::dispatchKey(KeyCode code, bool pressed, unsigned modifiers) {
    if (inputBlocked()) return;
    ++_dispatching;
    std::vector<Slot> slots = orderedSlots();
    EventKeyboard event(code, pressed, modifiers);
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
