// Message boxes and the clipboard through SDL, installed by the windowed backend.
#pragma once

namespace tv {

class SdlDialogs {
public:
    // Call once a window exists (SDL video initialised); headless runs never call it.
    static void install();
    // Back to log lines (before SDL video shuts down).
    static void uninstall();
};

}  // namespace tv
