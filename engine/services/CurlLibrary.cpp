// libcurl's entry points as the HTTP client calls them, forwarding to the library opened on the
// first request instead of before main: it brings some thirty libraries of its own (TLS,
// Kerberos, LDAP, SSH) that the title screen, the stage list and most of a session never need.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <cstdarg>

#include "engine/base/LateLibrary.h"
#include "engine/base/Log.h"

namespace {

struct Library {
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
    CURLM* (*multiInit)() = nullptr;
    CURLMcode (*multiCleanup)(CURLM*) = nullptr;
    CURLMcode (*multiAddHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiPerform)(CURLM*, int*) = nullptr;
    CURLMcode (*multiPoll)(CURLM*, curl_waitfd*, unsigned int, int, int*) = nullptr;
    CURLMcode (*multiWakeup)(CURLM*) = nullptr;
    CURLMsg* (*multiInfoRead)(CURLM*, int*) = nullptr;
};

// Opened once, by whichever thread asks first; every entry point or none.
const Library& library() {
    static const Library lib = [] {
        Library l;
        tv::LateLibrary handle("libcurl.so.4", "HttpClient: libcurl", "requests fail");
        if (!handle.isOpen()) return l;
        const bool all =
            handle.bind("curl_global_init", l.globalInit) && handle.bind("curl_easy_init", l.easyInit) &&
            handle.bind("curl_easy_cleanup", l.easyCleanup) &&
            handle.bind("curl_easy_setopt", l.easySetopt) &&
            handle.bind("curl_easy_getinfo", l.easyGetinfo) &&
            handle.bind("curl_easy_strerror", l.easyStrerror) &&
            handle.bind("curl_slist_append", l.slistAppend) &&
            handle.bind("curl_slist_free_all", l.slistFreeAll) &&
            handle.bind("curl_multi_init", l.multiInit) &&
            handle.bind("curl_multi_cleanup", l.multiCleanup) &&
            handle.bind("curl_multi_add_handle", l.multiAddHandle) &&
            handle.bind("curl_multi_remove_handle", l.multiRemoveHandle) &&
            handle.bind("curl_multi_perform", l.multiPerform) &&
            handle.bind("curl_multi_poll", l.multiPoll) && handle.bind("curl_multi_wakeup", l.multiWakeup) &&
            handle.bind("curl_multi_info_read", l.multiInfoRead);
        if (!all) {
            handle.reportMissing();
            return Library{};
        }
        return l;
    }();
    return lib;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    const Library& l = library();
    return l.globalInit ? l.globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
    const Library& l = library();
    return l.easyInit ? l.easyInit() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
    if (handle && library().easyCleanup) library().easyCleanup(handle);
}

// libcurl's own prototypes end their fixed arguments on an enum, which clang flags for va_start;
// every ABI we build for passes these enums as int, as libcurl itself relies on.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// The one argument's type follows from the option's number, as libcurl itself reads it.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    const Library& l = library();
    if (!l.easySetopt) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        rc = l.easySetopt(handle, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        rc = l.easySetopt(handle, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        rc = l.easySetopt(handle, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        rc = l.easySetopt(handle, option, va_arg(args, curl_off_t));
    else
        rc = l.easySetopt(handle, option, va_arg(args, void*));
    va_end(args);
    return rc;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    const Library& l = library();
    if (!l.easyGetinfo) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);  // every kind of information is written through a pointer
    va_end(args);
    return l.easyGetinfo(handle, info, out);
}

const char* curl_easy_strerror(CURLcode code) {
    const Library& l = library();
    return l.easyStrerror ? l.easyStrerror(code) : "libcurl is not available";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const Library& l = library();
    return l.slistAppend ? l.slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (list && library().slistFreeAll) library().slistFreeAll(list);
}

CURLM* curl_multi_init(void) {
    const Library& l = library();
    return l.multiInit ? l.multiInit() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    const Library& l = library();
    return l.multiCleanup ? l.multiCleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
    const Library& l = library();
    return l.multiAddHandle ? l.multiAddHandle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
    const Library& l = library();
    return l.multiRemoveHandle ? l.multiRemoveHandle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    const Library& l = library();
    return l.multiPerform ? l.multiPerform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* extra, unsigned int extraCount, int timeoutMs,
                          int* ready) {
    const Library& l = library();
    return l.multiPoll ? l.multiPoll(multi, extra, extraCount, timeoutMs, ready) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    const Library& l = library();
    return l.multiWakeup ? l.multiWakeup(multi) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    const Library& l = library();
    return l.multiInfoRead ? l.multiInfoRead(multi, left) : nullptr;
}

}  // extern "C"
