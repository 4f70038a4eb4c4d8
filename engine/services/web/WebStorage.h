// The player's data directory in a browser: a folder kept in IndexedDB, read in before the game
// starts and written back after every save.
#pragma once

#include <functional>
#include <string>

namespace tv {

// The folder lives in memory (emscripten's file system) while the page runs; IndexedDB holds the
// copy that survives a reload. All calls belong to the page's main thread.
class WebStorage {
public:
    // Mounts the folder at `dir` (made when missing) and reads the kept copy into it; `ready`
    // runs once that is done, from a later browser task, with false when the browser keeps no
    // data for this page (then the folder works for this visit only). The game must not read its
    // settings before `ready`.
    static void mount(const std::string& dir, std::function<void(bool kept)> ready);
    // Starts writing the folder back to IndexedDB. One write runs at a time; asks that come
    // while one runs are served by one more write after it, so the last save always lands.
    static void commit();
    // True once after a write-back failed (the saves since then are only in memory).
    static bool takeCommitFailure();
};

}  // namespace tv
