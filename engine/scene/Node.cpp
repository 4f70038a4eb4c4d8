// Node: transforms, ordered children, life cycle, and the node's share of actions and timers.
#include "engine/scene/Node.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "engine/action/ActionManager.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/scene/Scene.h"

namespace tv {
namespace {
// Keeps a tree of reference-counted nodes in which a parent retains its children and a child
// points back without owning. Running state passes down through onEnter() and onExit(), while
// actions and timers live in the Director's managers under the node's pointer and are held while
// the node is paused or not running. Children are sorted only when the list is asked for, by local
// z and then by a number from the shared arrival counter. visit() multiplies transforms from the
// parent down and draws in that order.
unsigned int gArrivalCounter = 0;
uint64_t gTreeGeneration = 0;
}  // namespace

Node::Node() : _anchorPoint(0, 0) {}

Node* Node::create() {
    return createAndInit<Node>();
}

bool Node::init() {
    return true;
}

Node::~Node() {
    for (Node* child : _children) {
        // A child retained elsewhere outlives this node, so its back pointer is cleared before the
        // release.
        child->_parent = nullptr;
        child->release();
    }
    _children.clear();
    // The managers know the node by its raw pointer, so its entries must go before the memory
    // does. The Director may be absent here, hence the null check.
    if (Director* d = Director::peekInstance()) {
        d->getActionManager()->removeAllActionsFromTarget(this);
        d->getScheduler()->unscheduleAllForTarget(this);
        d->getEventDispatcher()->removeEventListenersForTarget(this);
    }
}

void Node::setPosition(const Vec2& p) {
    _position = p;
}
void Node::setAnchorPoint(const Vec2& a) {
    _anchorPoint = a;
}
void Node::setContentSize(const Size& s) {
    _contentSize = s;
}

// Scales about the anchor, which lands on the position. Position (100, 50), size 40 x 20, anchor
// (0.5, 0.5) and scale 2 give a = (20, 10) and an offset of (60, 30). When the anchor is ignored,
// the origin moves by a, so at scale 1 the lower-left corner sits on the position.
Transform Node::getNodeToParentTransform() const {
    Vec2 a = getAnchorPointInPoints();
    Vec2 origin = _ignoreAnchorPointForPosition ? _position + a : _position;
    Transform t;
    t.a = _scaleX;
    t.d = _scaleY;
    t.tx = origin.x - _scaleX * a.x;
    t.ty = origin.y - _scaleY * a.y;
    return t;
}

Transform Node::getNodeToWorldTransform() const {
    Transform t = getNodeToParentTransform();
    // Each parent goes on the left because a point passes through the innermost transform first.
    // Nothing is cached, so the cost grows with the depth of the tree.
    for (Node* p = _parent; p; p = p->_parent) t = p->getNodeToParentTransform() * t;
    return t;
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

// Covers this node's content rectangle only; children that reach beyond it do not count.
Rect Node::getBoundingBox() const {
    return transformRect(Rect(0, 0, _contentSize.width, _contentSize.height), getNodeToParentTransform());
}

uint64_t Node::getTreeGeneration() {
    return gTreeGeneration;
}

void Node::setLocalZOrder(int z) {
    if (_localZOrder == z) return;
    ++gTreeGeneration;
    _localZOrder = z;
    // A fresh number puts the node behind its new equals in the order: with A, B, C at z 0, moving
    // B to 1 and back to 0 gives A, C, B.
    _orderOfArrival = ++gArrivalCounter;
    if (_parent) _parent->_reorderDirty = true;
}

std::string Node::getTypeName() const {
    int status = 0;
    const char* mangled = typeid(*this).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // Falls back to the mangled name if demangling fails. The demangled buffer is malloc memory
    // owned by the caller, and freeing null is harmless.
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    if (name.rfind("tv::", 0) == 0) name = name.substr(4);
    return name;
}

void Node::dumpProperties(std::vector<std::pair<std::string, std::string>>&) const {}

void Node::insertChild(Node* child, int z) {
    if (!child || child == this) return;
    if (child->_parent) {
        tv::log("Node::addChild: child already has a parent; ignored");
        return;
    }
    ++gTreeGeneration;
    child->retain();
    child->_parent = this;
    child->_localZOrder = z;
    child->_orderOfArrival = ++gArrivalCounter;
    // Arrival order grows, so a child whose z is not below the last one's keeps sorted children
    // sorted: a board of a thousand cells is not sorted again for every preview mark added.
    if (!_children.empty() && z < _children.back()->_localZOrder) _reorderDirty = true;
    _children.push_back(child);
    // Comes last, so that onEnter() finds the parent set and the child in the list.
    if (_running) child->onEnter();
}

void Node::addChild(Node* child) {
    // Keeps the z the child already has, and goes through the virtual two-argument overload so
    // that an override of it also sees this call.
    addChild(child, child ? child->_localZOrder : 0);
}
void Node::addChild(Node* child, int z) {
    insertChild(child, z);
}
void Node::addChild(Node* child, int z, int tag) {
    // Set before the insertion, because onEnter() may run inside it and should see the tag.
    if (child) child->_tag = tag;
    insertChild(child, z);
}
void Node::addChild(Node* child, int z, const std::string& name) {
    if (child) child->_name = name;
    insertChild(child, z);
}

// The child leaves while still linked: onExit() first, then cleanup(), and only then is the parent
// cleared. The index must still be the child's place when the erase runs. The release comes last
// since it may destroy the child.
void Node::detachChild(Node* child, size_t index, bool cleanup) {
    if (child->_running) child->onExit();
    if (cleanup) child->cleanup();
    ++gTreeGeneration;
    child->_parent = nullptr;
    _children.erase(_children.begin() + static_cast<long>(index));
    child->release();
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->_parent != this) return;
    // From the back: what goes is mostly what came last (drag previews, marks, popups), and a
    // board has well over a thousand children.
    auto it = std::find(_children.rbegin(), _children.rend(), child);
    if (it == _children.rend()) return;
    // Turns the reverse position into a forward index: for the last of five children the distance
    // to rend() is 5, giving index 4.
    detachChild(child, static_cast<size_t>(_children.rend() - it) - 1, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* c = getChildByName(name)) removeChild(c, cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeAllChildren() {
    removeAllChildrenWithCleanup(true);
}

// Taking the last child each time means the erase shifts nothing. The list is read afresh on each
// pass, so a child added by an exit hook is removed too.
void Node::removeAllChildrenWithCleanup(bool cleanup) {
    while (!_children.empty()) detachChild(_children.back(), _children.size() - 1, cleanup);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (_parent) _parent->removeChild(this, cleanup);
}

// Searches direct children only, in the list's present order. With duplicate names the first one
// wins, and a later sort can change which that is.
Node* Node::getChildByName(const std::string& name) const {
    for (Node* c : _children)
        if (c->_name == name) return c;
    return nullptr;
}

Node* Node::getChildByTag(int tag) const {
    for (Node* c : _children)
        if (c->_tag == tag) return c;
    return nullptr;
}

// Const because it changes only the mutable list and flag. Many z changes in a row cost a single
// sort at the next getChildren().
void Node::sortAllChildren() const {
    if (!_reorderDirty) return;
    std::stable_sort(_children.begin(), _children.end(), [](const Node* a, const Node* b) {
        if (a->_localZOrder != b->_localZOrder) return a->_localZOrder < b->_localZOrder;
        return a->_orderOfArrival < b->_orderOfArrival;
    });
    _reorderDirty = false;
}

// Returns the live list, not a copy. Code that may add or remove children while walking it must
// copy it first, as onEnter() and onExit() do.
const std::vector<Node*>& Node::getChildren() const {
    sortAllChildren();
    return _children;
}

Scene* Node::getScene() const {
    const Node* n = this;
    while (n->_parent) n = n->_parent;
    // Null when the topmost node is not a Scene, as in a subtree not attached to one. A Scene
    // without a parent returns itself.
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

void Node::onEnter() {
    _running = true;
    // Releases the actions and timers added before entering, and also clears an earlier pause().
    resume();
    // Copy: a child's onEnter may change the list.
    std::vector<Node*> children = getChildren();
    // All copies are retained before the first call, because one child's hook may remove a sibling
    // further on.
    for (Node* c : children) c->retain();
    for (Node* c : children) {
        // Skips children removed meanwhile and those added to a running parent, which
        // insertChild() has already entered.
        if (c->_parent == this && !c->_running) c->onEnter();
        c->release();
    }
}

void Node::onExit() {
    pause();
    _running = false;
    std::vector<Node*> children = getChildren();
    for (Node* c : children) c->retain();
    for (Node* c : children) {
        // The same guard as in onEnter(): a child that a sibling's hook has already detached has
        // had its onExit().
        if (c->_parent == this && c->_running) c->onExit();
        c->release();
    }
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    unscheduleUpdate();
    // Walks the list itself, so a cleanup() override must not add or remove children of this
    // parent.
    for (Node* c : _children) c->cleanup();
}

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // An action given to a node outside the running tree starts held; resume() in onEnter() lets
    // it go.
    Director::getInstance()->getActionManager()->addAction(action, this, !_running || _paused);
    return action;
}

void Node::stopAllActions() {
    Director::getInstance()->getActionManager()->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    // Only the action is passed on, without this node as target, unlike stopActionByTag().
    Director::getInstance()->getActionManager()->removeAction(action);
}

void Node::stopActionByTag(int tag) {
    Director::getInstance()->getActionManager()->removeActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const {
    return Director::getInstance()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

void Node::schedule(SchedulerFunc callback, float interval, const std::string& key) {
    Director::getInstance()->getScheduler()->schedule(std::move(callback), this, interval,
                                                      !_running || _paused, key);
}

void Node::schedule(SchedulerFunc callback, float interval, unsigned int repeat, float delay,
                    const std::string& key) {
    Director::getInstance()->getScheduler()->schedule(std::move(callback), this, interval, repeat, delay,
                                                      !_running || _paused, key);
}

void Node::scheduleOnce(SchedulerFunc callback, float delay, const std::string& key) {
    // Interval 0 and repeat 0 leave the delay alone to decide when the single call comes.
    schedule(std::move(callback), 0, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    Director::getInstance()->getScheduler()->unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    return Director::getInstance()->getScheduler()->isScheduled(key, const_cast<Node*>(this));
}

void Node::unscheduleAllCallbacks() {
    Scheduler* s = Director::getInstance()->getScheduler();
    // Read before the removal and put back after it, so that dropping the callbacks does not end a
    // pause.
    bool paused = s->isTargetPaused(this);
    s->unscheduleAllForTarget(this);
    if (paused) s->pauseTarget(this);
}

void Node::scheduleUpdate() {
    Director::getInstance()->getScheduler()->scheduleUpdate(
        this, [this](float dt) { update(dt); }, !_running || _paused);
}

void Node::unscheduleUpdate() {
    Director::getInstance()->getScheduler()->unscheduleUpdate(this);
}

void Node::update(float) {}

// Affects this node only, not its children; onExit() reaches them by its own recursion. Callbacks
// and actions added later read _paused and start held as well.
void Node::pause() {
    _paused = true;
    Director* d = Director::getInstance();
    d->getScheduler()->pauseTarget(this);
    d->getActionManager()->pauseTarget(this);
}

void Node::resume() {
    _paused = false;
    Director* d = Director::getInstance();
    d->getScheduler()->resumeTarget(this);
    d->getActionManager()->resumeTarget(this);
}

void Node::visit(Renderer* renderer, const Transform& parentTransform) {
    // Hides the whole subtree, since children are reached only from here.
    if (!_visible) return;
    Transform world = parentTransform * getNodeToParentTransform();
    const auto& children = getChildren();
    size_t i = 0;
    // Relies on the sorted list: it stops at the first child with z 0 or more. With children at
    // -1, 0 and 2, the order is -1, this node, 0, 2, so negative z lies behind the parent.
    for (; i < children.size() && children[i]->_localZOrder < 0; ++i) children[i]->visit(renderer, world);
    draw(renderer, world);
    for (; i < children.size(); ++i) children[i]->visit(renderer, world);
}

void Node::draw(Renderer*, const Transform&) {}

}  // namespace tv
