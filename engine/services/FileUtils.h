// Finding and reading resource files, and writing files so that a crash never leaves half a file.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Resource names are relative paths such as "data/map_5.dat". They are looked up first in the
// user's data directory (the writable path: files the player's copy has changed, such as
// edited stages), then in each resource root in order. All calls belong to the frame-loop thread.
class FileUtils {
public:
    static FileUtils* getInstance();
    // Forgets the search paths and the data directory (tests start afresh).
    static void destroyInstance();

    // Resource roots, searched in order after the data directory. Each gets a trailing '/'.
    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path, bool front = false);
    const std::vector<std::string>& getSearchPaths() const { return _searchPaths; }

    // The user's data directory, always ending in '/'; created when set or first asked for.
    // Default: $XDG_DATA_HOME/tilvane/ when XDG_DATA_HOME is set and not empty, else
    // $HOME/.local/share/tilvane/.
    void setWritablePath(const std::string& dir);
    const std::string& getWritablePath();

    // The full path of a resource name, or "" when no search location holds it. A name that is
    // absolute, empty or has a ".." component is refused with a log line: names come from data
    // files, and none of them may reach outside the search locations.
    std::string fullPathForFilename(std::string_view name);

    // These take a resource name, or a path that fullPathForFilename (or the writable path)
    // already made absolute, which is read as it is. A missing file gives "" / no bytes.
    std::string getStringFromFile(std::string_view nameOrPath);
    std::vector<uint8_t> getDataFromFile(std::string_view nameOrPath);
    bool isFileExist(std::string_view nameOrPath);

    // Replaces `path` with `bytes` so that at every moment the file holds either its old or its
    // new content, also across a crash or power loss: a temporary file in the same directory
    // is written and fsynced, renamed over `path`, and the directory is fsynced. False (logged)
    // when any step fails; the old file is then untouched.
    bool writeFileAtomically(const std::string& path, std::string_view bytes);

    // mkdir -p; true when the directory exists afterwards.
    bool createDirectory(const std::string& dir);

private:
    FileUtils() = default;
    bool readWhole(const std::string& path, std::string& out);
    std::string resolve(std::string_view nameOrPath);

    std::vector<std::string> _searchPaths;
    std::string _writablePath;
    // Atomic: the settings store writes from its own thread too.
    std::atomic<unsigned> _tempCounter{0};
};

}  // namespace tv
