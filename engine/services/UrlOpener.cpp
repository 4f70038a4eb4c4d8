// posix_spawnp of the desktop opener with an argument vector; the child is reaped on a thread.
#include "engine/services/UrlOpener.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/base/Log.h"

extern char** environ;

namespace tv {
namespace {
std::string& opener() {
    static std::string o = "xdg-open";
    return o;
}

bool startsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = strlen(prefix);
    return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}
}  // namespace

void UrlOpener::setOpener(const std::string& program) {
    opener() = program;
}

bool UrlOpener::isAcceptable(const std::string& url) {
    size_t schemeLen;
    if (startsWithNoCase(url, "https://"))
        schemeLen = 8;
    else if (startsWithNoCase(url, "http://"))
        schemeLen = 7;
    else
        return false;
    if (url.size() <= schemeLen || url[schemeLen] == '/') return false;  // no host
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

bool UrlOpener::open(const std::string& url) {
    if (!isAcceptable(url)) {
        std::string shown;
        for (unsigned char c : url) shown += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
        log("UrlOpener: refused to open \"%s\": only plain http:// and https:// addresses", shown.c_str());
        return false;
    }
    std::string program = opener();
    std::string arg = url;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid;
    int err = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (err != 0) {
        log("UrlOpener: cannot start %s: %s", program.c_str(), strerror(err));
        return false;
    }
    log("UrlOpener: opening %s with %s", url.c_str(), program.c_str());
    // The opener may take a while (it can start a browser); reap it without holding the frame.
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace tv
