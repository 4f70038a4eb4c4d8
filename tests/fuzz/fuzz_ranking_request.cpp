// Fuzz target: the ranking server's handling of one request from outside: its target (path and
// query string), method and headers, through the checks, the store and the access-log line.
#include <cstdint>
#include <memory>
#include <string>

#include "RankingService.h"
#include "RankingStore.h"

namespace {

// Input: the request target up to the first '\n', the method up to the next, then header lines
// "Name: value" separated by '\n'.
ranking::Request requestFrom(const std::string& in) {
    ranking::Request r;
    size_t a = in.find('\n');
    r.target = in.substr(0, a);
    size_t b = a == std::string::npos ? a : in.find('\n', a + 1);
    r.method = a == std::string::npos ? "GET" : in.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    r.version = "HTTP/1.1";
    r.client = "127.0.0.1";
    for (size_t pos = b; pos != std::string::npos && pos < in.size();) {
        size_t end = in.find('\n', pos + 1);
        std::string line = in.substr(pos + 1, end == std::string::npos ? end : end - pos - 1);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) r.headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
        pos = end;
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh in-memory database now and then, so the clears the fuzzer records do not pile up.
    static std::unique_ptr<ranking::RankingStore> store;
    static unsigned runs = 0;
    if (!store || ++runs % 20000 == 0) {
        std::string error;
        store = ranking::openSqliteStore(":memory:", 1, error);
        if (!store) __builtin_trap();
    }
    static ranking::UpdateLimiter limiter(1000, 1000);
    static const ranking::Catalogue catalogue = [] {
        ranking::Catalogue c;
        for (int t = 0; t < ranking::kStageTypes; ++t) c.stages[t] = 80 + 40 * t;
        return c;
    }();

    const ranking::Request req = requestFrom(std::string(reinterpret_cast<const char*>(data), size));
    const ranking::Reply reply = ranking::handle(req, *store, catalogue, limiter);
    switch (reply.status) {
        case 200:
            // A count is digits; an update says OK.
            if (reply.body != "OK" && reply.body.find_first_not_of("0123456789") != std::string::npos)
                __builtin_trap();
            if (reply.body.empty() || !reply.why.empty()) __builtin_trap();
            break;
        case 400:
        case 404:
        case 405:
        case 429:
            if (reply.why.empty()) __builtin_trap();
            break;
        default:
            __builtin_trap();  // the in-memory store never fails
    }
    // The log line is one line of printable ASCII, whatever came in.
    const std::string line = ranking::logLine(std::chrono::system_clock::now(), req, reply, 0.5);
    if (line.empty() || line.back() != '\n') __builtin_trap();
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c >= 0x7f) __builtin_trap();
    }
    return 0;
}
