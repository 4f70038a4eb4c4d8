// printf-style diagnostic log: stderr, an optional file, and an optional capture for tests.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tv {

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text from outside the program (a file's line, a server's body, a command-line value, a name) as
// it may stand in a log line: control bytes, backslashes and bytes that are not UTF-8 become \xNN,
// and text longer than `limit` bytes is cut at a character and followed by its length, so no input
// can move the terminal's cursor, forge a line of its own or flood the log.
inline constexpr size_t kLogTextLimit = 300;
std::string logText(std::string_view text, size_t limit = kLogTextLimit);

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
