// Input events and the touch record handed to listeners.
#pragma once

#include <vector>

#include "engine/base/Types.h"

namespace tv {

class Node;

// Which mouse button a touch came from. A finger, and the left button, are Primary.
enum class PointerButton { Primary, Secondary, Middle };

// Modifier keys held with a key press or when a touch began (a bit set).
constexpr unsigned kModShift = 1u;
constexpr unsigned kModCtrl = 2u;
constexpr unsigned kModAlt = 4u;

class Touch {
public:
    Touch(int id, const Vec2& location, PointerButton button = PointerButton::Primary, unsigned modifiers = 0)
        : _id(id),
          _location(location),
          _previous(location),
          _start(location),
          _button(button),
          _modifiers(modifiers) {}
    int getID() const { return _id; }
    PointerButton getButton() const { return _button; }
    unsigned getModifiers() const { return _modifiers; }
    // Location in design points of the running resolution (y up).
    Vec2 getLocation() const { return _location; }
    Vec2 getPreviousLocation() const { return _previous; }
    Vec2 getStartLocation() const { return _start; }
    void moveTo(const Vec2& p) {
        _previous = _location;
        _location = p;
    }

private:
    int _id;
    Vec2 _location, _previous, _start;
    PointerButton _button;
    unsigned _modifiers;
};

enum class KeyCode {
    KEY_NONE,
    KEY_BACK,  // Android back; Escape on the desktop maps to it
    KEY_ESCAPE,
    KEY_BACKSPACE,
    KEY_SPACE,
    KEY_ENTER,
    KEY_MINUS,
    KEY_F1,
    KEY_F2,
    KEY_F3,
    KEY_F4,
    KEY_F5,
    KEY_F6,
    KEY_F7,
    KEY_F8,
    KEY_F9,
    KEY_F10,
    KEY_F11,
    KEY_F12,
    KEY_0,
    KEY_1,
    KEY_2,
    KEY_3,
    KEY_4,
    KEY_5,
    KEY_6,
    KEY_7,
    KEY_8,
    KEY_9,
    KEY_CAPITAL_A,
    KEY_CAPITAL_B,
    KEY_CAPITAL_C,
    KEY_CAPITAL_D,
    KEY_CAPITAL_E,
    KEY_CAPITAL_F,
    KEY_CAPITAL_G,
    KEY_CAPITAL_H,
    KEY_CAPITAL_I,
    KEY_CAPITAL_J,
    KEY_CAPITAL_K,
    KEY_CAPITAL_L,
    KEY_CAPITAL_M,
    KEY_CAPITAL_N,
    KEY_CAPITAL_O,
    KEY_CAPITAL_P,
    KEY_CAPITAL_Q,
    KEY_CAPITAL_R,
    KEY_CAPITAL_S,
    KEY_CAPITAL_T,
    KEY_CAPITAL_U,
    KEY_CAPITAL_V,
    KEY_CAPITAL_W,
    KEY_CAPITAL_X,
    KEY_CAPITAL_Y,
    KEY_CAPITAL_Z,
    KEY_A,
    KEY_B,
    KEY_C,
    KEY_D,
    KEY_E,
    KEY_F,
    KEY_G,
    KEY_H,
    KEY_I,
    KEY_J,
    KEY_K,
    KEY_L,
    KEY_M,
    KEY_N,
    KEY_O,
    KEY_P,
    KEY_Q,
    KEY_R,
    KEY_S,
    KEY_T,
    KEY_U,
    KEY_V,
    KEY_W,
    KEY_X,
    KEY_Y,
    KEY_Z,
    KEY_TAB,
    KEY_DELETE,
    KEY_HOME,
    KEY_END,
    KEY_PAGE_UP,
    KEY_PAGE_DOWN,
    KEY_LEFT_ARROW,
    KEY_RIGHT_ARROW,
    KEY_UP_ARROW,
    KEY_DOWN_ARROW,
    KEY_OTHER,
};

// The character a key types ('a', 'A', '0', ' '), or 0 when it types none of those.
char keyCodeToChar(KeyCode code);
// Key name of the input scripts ("back", "f2", "a", "A", "0", "space", "backspace", "left",
// "pageup"); KEY_NONE if unknown.
KeyCode keyCodeFromName(const char* name);
// A key name with modifier prefixes, as "ctrl+z", "ctrl+shift+z", "shift+left", "alt+enter";
// false for an unknown key or modifier.
bool keyChordFromName(const char* chord, KeyCode& code, unsigned& modifiers);
const char* keyCodeName(KeyCode code);

class Event {
public:
    enum class Type { Touch, Keyboard };
    explicit Event(Type t) : _type(t) {}
    Type getType() const { return _type; }
    // The node of the listener being called.
    Node* getCurrentTarget() const { return _currentTarget; }
    void setCurrentTarget(Node* n) { _currentTarget = n; }

private:
    Type _type;
    Node* _currentTarget = nullptr;
};

class EventTouch : public Event {
public:
    enum class Phase { Began, Moved, Ended, Cancelled };
    explicit EventTouch(Phase p) : Event(Type::Touch), _phase(p) {}
    Phase getPhase() const { return _phase; }

private:
    Phase _phase;
};

class EventKeyboard : public Event {
public:
    EventKeyboard(KeyCode code, bool pressed, unsigned modifiers = 0)
        : Event(Type::Keyboard), _code(code), _pressed(pressed), _modifiers(modifiers) {}
    KeyCode getKeyCode() const { return _code; }
    bool isPressed() const { return _pressed; }
    // kModShift / kModCtrl / kModAlt held with the key.
    unsigned getModifiers() const { return _modifiers; }

private:
    KeyCode _code;
    bool _pressed;
    unsigned _modifiers;
};

}  // namespace tv
