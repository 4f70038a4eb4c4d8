// A short line over whatever screen is shown, telling the player that progress was not saved or read.
#pragma once

#include <string>

namespace tv {
class Node;
}

class SaveBanner {
public:
    SaveBanner() = delete;

    static constexpr const char* kNodeName = "SAVE_BANNER";
    // How long the line stays up, in seconds of frames.
    static constexpr float kSeconds = 4.0f;

    // Shows `text` for kSeconds on the running screen, and on the screens that follow while that
    // time lasts. Before any screen runs (start-up), it waits for the first one. Logged as well.
    static void show(const std::string& text);
    // The text on show, or "" when none is.
    static std::string current();
    // Forgets the line (tests, a director torn down).
    static void reset();
};
