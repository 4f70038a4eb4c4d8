// How the renderer finds and reads its resource files (pictures, sheets, fonts, particle lists).
// Names go through the engine's FileUtils; the renderer's own search paths are the fallback
// for builds and tests without it.
#pragma once

#include <string>
#include <vector>

namespace tv::resource {

// The full path of a resource name, or "" when it is nowhere to be found.
std::string fullPath(const std::string& name);
// Reads a whole file; false when it cannot be read or is larger than maxBytes.
bool readFile(const std::string& fullPath, std::string& out, size_t maxBytes = 64u << 20);
// The folder part of a path with its trailing slash ("" for a bare name).
std::string directoryOf(const std::string& path);
// Fallback search paths, tried in order after the name as given.
void setSearchPaths(const std::vector<std::string>& paths);
const std::vector<std::string>& getSearchPaths();

}  // namespace tv::resource
