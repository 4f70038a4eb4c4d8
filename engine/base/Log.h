// printf-style diagnostic log: stderr, an optional file, and an optional capture for tests.
#pragma once

#include <functional>
#include <string>

namespace tv {

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

class Log {
public:
    // Also append every line to this file (the desktop program's --log option).
    static bool setFile(const std::string& path);
    // Tests capture lines through a sink; pass an empty function to remove it.
    static void setSink(std::function<void(const std::string&)> sink);
    static void setQuiet(bool quiet);  // stop writing to stderr (the file and sink still get lines)
    static void write(const std::string& line);
};

}  // namespace tv
