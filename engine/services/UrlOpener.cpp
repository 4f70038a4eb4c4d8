// posix_spawnp of the desktop opener with an argument vector, the child reaped on a thread; in
// a browser, a new tab.
#include "engine/services/UrlOpener.h"

#include <strings.h>

#include <cerrno>
#include <cstring>

#include "engine/base/Log.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;
#endif

namespace tv {
namespace {
#if defined(__EMSCRIPTEN__)
// noopener: the page opened gets no handle on the game's page. The browser says nothing back
// (a blocked pop-up looks like an opened one), so there is no failure to report.
EM_JS(void, tv_open_in_new_tab, (const char* url),
      { window.open(UTF8ToString(url), "_blank", "noopener,noreferrer"); });
#endif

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
#if defined(__EMSCRIPTEN__)
    log("UrlOpener: opening %s in a new tab", url.c_str());
    tv_open_in_new_tab(url.c_str());
    return true;
#else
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
#endif
}

}  // namespace tv
