// The window's size and fullscreen state kept between runs, in its own file beside the settings.
#pragma once

#include <string>

namespace desktop {

struct WindowMemory {
    int width = 0, height = 0;  // screen points of the window when not fullscreen
    bool fullscreen = false;
};

// Sizes below these are not windows the game can be played in; above, not a screen.
constexpr int kMinWindowWidth = 270;
constexpr int kMinWindowHeight = 480;
constexpr int kMaxWindowSide = 16384;

// "window.json" in the data directory.
std::string windowMemoryPath(const std::string& dataDir);
// False when the file is missing; false with a log line when it is unreadable or its values are
// out of range. `out` is only changed on success.
bool readWindowMemory(const std::string& path, WindowMemory& out);
// Atomically, like the settings; false (logged) on failure.
bool writeWindowMemory(const std::string& path, const WindowMemory& memory);

}  // namespace desktop
