// Routes touches and keys to listeners in reverse draw order (what is drawn on top is asked first).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Event.h"

namespace tv {

class EventListener;
class Node;

class EventDispatcher {
public:
    ~EventDispatcher();
    // The listener is asked in the order its node is drawn: nodes drawn later are asked first.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node);
    void removeAllEventListeners();
    size_t getListenerCount() const;

    // Touches in design points. Ids tell concurrent fingers apart (the mouse is id 0).
    void dispatchTouchesBegan(const std::vector<Touch*>& touches);
    void dispatchTouchesMoved(const std::vector<Touch*>& touches);
    void dispatchTouchesEnded(const std::vector<Touch*>& touches);
    void dispatchTouchesCancelled(const std::vector<Touch*>& touches);
    void dispatchKey(KeyCode code, bool pressed, unsigned modifiers = 0);

private:
    struct Slot {
        EventListener* listener;
        Node* node;
    };
    std::vector<Slot> _slots;
    int _dispatching = 0;
    // The listeners of the running scene in the order they are asked, kept until the scene
    // graph, the running scene or the set of listeners changes (a drag on a board of a thousand
    // nodes must not walk them on every move).
    std::vector<Slot> _ordered;
    bool _orderedValid = false;
    uint64_t _orderedTree = 0;
    const Node* _orderedScene = nullptr;

    bool inputBlocked() const;
    bool touchable(const Slot& s) const;
    bool keyable(const Slot& s) const;
    static bool hears(const EventListener& l, const Touch& t);
    std::vector<Slot> orderedSlots();
    void listenersChanged() { _orderedValid = false; }
    void dispatchTouches(EventTouch::Phase phase, const std::vector<Touch*>& touches);
    void compact();
};

}  // namespace tv
