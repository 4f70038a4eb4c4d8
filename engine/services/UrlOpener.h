// Opens a web address with the desktop's opener (xdg-open), never through a shell.
#pragma once

#include <string>

namespace tv {

class UrlOpener {
public:
    // Only http:// and https:// addresses without control characters or spaces are opened;
    // anything else is refused with a log line. The opener runs as its own process with the
    // address as its one argument; this returns once it has started (true) or failed to.
    static bool open(const std::string& url);
    // Whether open() would accept the address.
    static bool isAcceptable(const std::string& url);
    // The program run (looked up in PATH); "xdg-open" unless changed (tests).
    static void setOpener(const std::string& program);
};

}  // namespace tv
