// How the renderer finds and reads its resource files (pictures, sheets, fonts, particle lists):
// names go through the engine's FileUtils search paths; absolute paths are taken as they are.
#pragma once

#include <cstddef>
#include <string>

namespace tv::resource {

// The full path of a resource name (or of an absolute path that exists), "" when not found.
std::string fullPath(const std::string& name);
// Reads a whole file; false when it cannot be read or is larger than maxBytes.
bool readFile(const std::string& fullPath, std::string& out, size_t maxBytes = 64u << 20);
// The folder part of a path with its trailing slash ("" for a bare name).
std::string directoryOf(const std::string& path);

}  // namespace tv::resource
