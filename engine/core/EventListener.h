// Input listeners: one touch at a time (claim and swallow), all touches at once, and keys.
#pragma once

#include <functional>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/core/Event.h"

namespace tv {

class Node;

class EventListener : public Ref {
public:
    enum class Kind { TouchOneByOne, TouchAllAtOnce, Keyboard };
    Kind getKind() const { return _kind; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    Node* getAssociatedNode() const { return _node; }
    // Touch listeners hear only the finger and the left mouse button unless they ask for the
    // other buttons too (the board's X and clear clicks); a menu button stays a left click.
    void setAllButtons(bool all) { _allButtons = all; }
    bool isAllButtons() const { return _allButtons; }

protected:
    explicit EventListener(Kind k) : _kind(k) {}

private:
    friend class EventDispatcher;
    Kind _kind;
    bool _enabled = true;
    bool _registered = false;
    bool _allButtons = false;
    Node* _node = nullptr;
};

class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();
    void setSwallowTouches(bool swallow) { _swallow = swallow; }
    bool isSwallowTouches() const { return _swallow; }
    // Returning true claims the touch: only the claimer then gets moved / ended / cancelled.
    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

private:
    EventListenerTouchOneByOne() : EventListener(Kind::TouchOneByOne) {}
    friend class EventDispatcher;
    bool _swallow = false;
    std::vector<int> _claimed;  // touch ids this listener claimed
};

class EventListenerTouchAllAtOnce : public EventListener {
public:
    static EventListenerTouchAllAtOnce* create();
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesBegan;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesMoved;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesEnded;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesCancelled;

private:
    EventListenerTouchAllAtOnce() : EventListener(Kind::TouchAllAtOnce) {}
};

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();
    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;

private:
    EventListenerKeyboard() : EventListener(Kind::Keyboard) {}
};

}  // namespace tv
