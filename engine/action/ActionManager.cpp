// The action manager: steps each node's actions by the frame delta, safely against removal
// of actions or nodes from inside an action's own step.
#include "engine/action/ActionManager.h"

#include <algorithm>

#include "engine/action/Action.h"
#include "engine/scene/Node.h"

namespace tv {

// Steps each node's actions once per update, through entries kept both in an ordered list and in a
// map keyed by node. Removing by action, tag or node during a pass only stops, releases and nulls
// the slot, so the loop's indexes and Entry pointers stay valid. compact erases the null slots and
// empty entries when the pass ends, or at once when no pass is running. A stored action holds one
// reference, taken by addAction and given back by dropAction.
ActionManager::~ActionManager() {
    removeAllActions();
}

ActionManager::Entry* ActionManager::find(const Node* target) const {
    auto it = _byTarget.find(target);
    return it == _byTarget.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    Entry* e = find(target);
    if (!e) {
        // The paused argument counts only for a new entry; a node that already has one keeps its
        // current state.
        e = new Entry{target, {}, paused};
        _entries.push_back(e);
        _byTarget[target] = e;
    }
    action->retain();
    e->actions.push_back(action);
    action->startWithTarget(target);
}

void ActionManager::dropAction(Entry* e, size_t index) {
    Action* a = e->actions[index];
    if (!a) return;
    // The slot is nulled before stop and release, so a removal made from inside them finds nothing
    // here and cannot release the action twice.
    e->actions[index] = nullptr;
    a->stop();
    a->release();
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    for (Entry* e : _entries)
        for (size_t i = 0; i < e->actions.size(); ++i)
            if (e->actions[i] == action) {
                dropAction(e, i);
                if (!_updating) compact();
                return;
            }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Entry* e = find(target);
    if (!e) return;
    for (size_t i = 0; i < e->actions.size(); ++i)
        if (e->actions[i] && e->actions[i]->getTag() == tag) {
            dropAction(e, i);
            break;
        }
    if (!_updating) compact();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Entry* e = find(target);
    if (!e) return;
    for (size_t i = 0; i < e->actions.size(); ++i) dropAction(e, i);
    if (!_updating) compact();
}

void ActionManager::removeAllActions() {
    for (Entry* e : _entries)
        for (size_t i = 0; i < e->actions.size(); ++i) dropAction(e, i);
    compact();
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Entry* e = find(target);
    if (!e) return 0;
    return static_cast<size_t>(
        std::count_if(e->actions.begin(), e->actions.end(), [](Action* a) { return a; }));
}

void ActionManager::pauseTarget(Node* target) {
    if (Entry* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Entry* e = find(target)) e->paused = false;
}

void ActionManager::compact() {
    for (Entry* e : _entries)
        e->actions.erase(std::remove(e->actions.begin(), e->actions.end(), nullptr), e->actions.end());
    // The partition is stable so that the surviving nodes keep their stepping order.
    auto keep =
        std::stable_partition(_entries.begin(), _entries.end(), [](Entry* e) { return !e->actions.empty(); });
    for (auto it = keep; it != _entries.end(); ++it) {
        _byTarget.erase((*it)->target);
        delete *it;
    }
    _entries.erase(keep, _entries.end());
}

void ActionManager::update(float dt) {
    _updating = true;
    for (size_t ei = 0; ei < _entries.size(); ++ei) {
        Entry* e = _entries[ei];
        if (e->paused) continue;
        // Keep the node alive while its own actions run: a call-back may remove it.
        Node* target = e->target;
        target->retain();
        // The size is read again on each turn, so an action that a call-back adds to this node is
        // stepped in the same pass.
        for (size_t i = 0; i < e->actions.size(); ++i) {
            Action* a = e->actions[i];
            if (!a) continue;
            // This extra reference keeps the action alive when its own step removes it and so
            // gives back the manager's reference.
            a->retain();
            a->step(dt);
            // A null slot means that step already removed the action and dropAction has run for
            // it.
            if (e->actions[i] == a && a->isDone()) dropAction(e, i);
            a->release();
            if (e->paused) break;
        }
        // The entry may be emptied (but not freed) during the loop; freeing waits for compact.
        target->release();
    }
    _updating = false;
    compact();
}

}  // namespace tv
