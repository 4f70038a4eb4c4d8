// The state the settings crash test writes for counter value n, and the check that a loaded
// store holds exactly one such state.
#pragma once

#include <string>

#include "engine/services/SettingsStore.h"

namespace svctest {

// The keys change together and the text's length varies, so a torn or mixed file would show.
inline std::string stateText(int n) {
    return "state-" + std::to_string(n) + std::string(static_cast<size_t>(n % 97) * 7, 'x');
}

inline void writeState(tv::SettingsStore& s, int n) {
    s.setIntegerForKey("counter", n);
    s.setStringForKey("text", stateText(n));
    s.setBoolForKey("odd", n % 2 == 1);
    s.setIntegerForKey("check", n * 3 + 1);
}

// The counter of the loaded state, or -1 when the keys do not belong together.
inline int readState(const tv::SettingsStore& s) {
    int n = s.getIntegerForKey("counter", 0);
    if (n == 0) return s.getStringForKey("text", "none") == "none" ? 0 : -1;
    bool consistent = s.getStringForKey("text") == stateText(n) &&
                      s.getBoolForKey("odd", n % 2 == 0) == (n % 2 == 1) &&
                      s.getIntegerForKey("check") == n * 3 + 1;
    return consistent ? n : -1;
}

}  // namespace svctest
