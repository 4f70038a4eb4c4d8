// Key codes: the characters they type and their names in input scripts.
#include "engine/core/Event.h"

#include <cstring>

namespace tv {

// Maps key codes to characters and to the names used by input scripts, and back again.
// keyCodeToChar and keyCodeFromName turn ranges into offsets, so digits, capitals and small
// letters must each stay contiguous and in order in KeyCode. Keys without such a range go through
// the kNamed table, which keyCodeFromName and keyCodeName read in opposite directions.
// keyChordFromName strips modifier prefixes and leaves the last part to keyCodeFromName.
char keyCodeToChar(KeyCode code) {
    int c = static_cast<int>(code);
    if (code >= KeyCode::KEY_0 && code <= KeyCode::KEY_9)
        return static_cast<char>('0' + c - int(KeyCode::KEY_0));
    if (code >= KeyCode::KEY_A && code <= KeyCode::KEY_Z)
        return static_cast<char>('a' + c - int(KeyCode::KEY_A));
    if (code >= KeyCode::KEY_CAPITAL_A && code <= KeyCode::KEY_CAPITAL_Z)
        return static_cast<char>('A' + c - int(KeyCode::KEY_CAPITAL_A));
    if (code == KeyCode::KEY_SPACE) return ' ';
    return 0;
}

namespace {
struct NamedKey {
    const char* name;
    KeyCode code;
};
const NamedKey kNamed[] = {
    {"back", KeyCode::KEY_BACK},
    {"escape", KeyCode::KEY_ESCAPE},
    {"backspace", KeyCode::KEY_BACKSPACE},
    {"space", KeyCode::KEY_SPACE},
    {"enter", KeyCode::KEY_ENTER},
    {"minus", KeyCode::KEY_MINUS},
    {"f1", KeyCode::KEY_F1},
    {"f2", KeyCode::KEY_F2},
    {"f3", KeyCode::KEY_F3},
    {"f4", KeyCode::KEY_F4},
    {"f5", KeyCode::KEY_F5},
    {"f6", KeyCode::KEY_F6},
    {"f7", KeyCode::KEY_F7},
    {"f8", KeyCode::KEY_F8},
    {"f9", KeyCode::KEY_F9},
    {"f10", KeyCode::KEY_F10},
    {"f11", KeyCode::KEY_F11},
    {"f12", KeyCode::KEY_F12},
    {"tab", KeyCode::KEY_TAB},
    {"delete", KeyCode::KEY_DELETE},
    {"home", KeyCode::KEY_HOME},
    {"end", KeyCode::KEY_END},
    {"pageup", KeyCode::KEY_PAGE_UP},
    {"pagedown", KeyCode::KEY_PAGE_DOWN},
    {"left", KeyCode::KEY_LEFT_ARROW},
    {"right", KeyCode::KEY_RIGHT_ARROW},
    {"up", KeyCode::KEY_UP_ARROW},
    {"down", KeyCode::KEY_DOWN_ARROW},
};

struct NamedModifier {
    const char* name;
    unsigned bit;
};
const NamedModifier kModifiers[] = {{"shift", kModShift}, {"ctrl", kModCtrl}, {"alt", kModAlt}};
}  // namespace

KeyCode keyCodeFromName(const char* name) {
    if (!name || !*name) return KeyCode::KEY_NONE;
    // One-character names are resolved by range and keep their case: "a" gives KEY_A and "A" gives
    // KEY_CAPITAL_A. Any other single character falls through to the table, matches nothing there
    // and ends as KEY_NONE.
    if (name[1] == 0) {
        char c = name[0];
        if (c >= '0' && c <= '9') return static_cast<KeyCode>(int(KeyCode::KEY_0) + (c - '0'));
        if (c >= 'a' && c <= 'z') return static_cast<KeyCode>(int(KeyCode::KEY_A) + (c - 'a'));
        if (c >= 'A' && c <= 'Z') return static_cast<KeyCode>(int(KeyCode::KEY_CAPITAL_A) + (c - 'A'));
        if (c == '-') return KeyCode::KEY_MINUS;
        if (c == ' ') return KeyCode::KEY_SPACE;
    }
    for (const auto& k : kNamed)
        if (std::strcmp(k.name, name) == 0) return k.code;
    return KeyCode::KEY_NONE;
}

// "ctrl+shift+z" collects 2 | 1 = 3 in modifiers, then turns KEY_Z into KEY_CAPITAL_Z. On false,
// code is KEY_NONE, but modifiers may still hold the bits of prefixes read before the failure.
bool keyChordFromName(const char* chord, KeyCode& code, unsigned& modifiers) {
    code = KeyCode::KEY_NONE;
    modifiers = 0;
    if (!chord) return false;
    const char* p = chord;
    // "+" alone, or a trailing "+", names no key: each prefix must be a known modifier.
    for (const char* plus; (plus = std::strchr(p, '+')) && plus[1] != 0;) {
        // The length must match as well, otherwise the prefix "s" would pass strncmp as "shift".
        // An empty prefix, as in "+a", has n = 0 and is rejected.
        const size_t n = static_cast<size_t>(plus - p);
        unsigned bit = 0;
        for (const auto& m : kModifiers)
            if (std::strlen(m.name) == n && std::strncmp(m.name, p, n) == 0) bit = m.bit;
        if (!bit) return false;
        modifiers |= bit;
        p = plus + 1;
    }
    code = keyCodeFromName(p);
    // As the keyboard sends it: shift with a letter is the capital letter.
    if ((modifiers & kModShift) && code >= KeyCode::KEY_A && code <= KeyCode::KEY_Z)
        code = static_cast<KeyCode>(int(KeyCode::KEY_CAPITAL_A) + (int(code) - int(KeyCode::KEY_A)));
    return code != KeyCode::KEY_NONE;
}

const char* keyCodeName(KeyCode code) {
    // A returned one-character name points into this per-thread buffer, so the next such call on
    // the same thread overwrites it. Names from the table are literals and stay valid.
    static thread_local char one[2];
    // Space is excluded so that it comes out as "space" from the table instead of a blank.
    if (char c = keyCodeToChar(code); c && c != ' ') {
        one[0] = c;
        one[1] = 0;
        return one;
    }
    for (const auto& k : kNamed)
        if (k.code == code) return k.name;
    return "other";
}

}  // namespace tv
