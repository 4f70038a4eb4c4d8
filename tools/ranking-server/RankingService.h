// What the ranking server does with one request, apart from the sockets: check it against the
// catalogue and the update limits, ask the store, and say what to answer and what to log.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "RankingStore.h"

namespace ranking {

inline constexpr int kStageTypes = 5;
// A clear is the time on the board's clock, which stops at 99:59:59. A stage opened as given
// (never played) is reported with 0.
inline constexpr int kMaxScore = 359999;

// How many stages each type has; stage numbers on the wire count from 1.
struct Catalogue {
    int stages[kStageTypes] = {};
    bool has(int type, int stage) const {
        return type >= 0 && type < kStageTypes && stage >= 1 && stage <= stages[type];
    }
};

// Reads map_5.dat .. map_25.dat from `dir` with the game's own reader. False with `error` when a
// file is missing or holds no stage.
bool loadCatalogue(const std::string& dir, Catalogue& out, std::string& error);

// A token bucket per client address: `burst` updates at once, then `perSecond` more each second.
// perSecond <= 0 switches the limit off. Buckets that have filled up again are forgotten, so the
// table stays as small as the number of addresses active in the last burst / perSecond seconds.
class UpdateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    UpdateLimiter(double perSecond, double burst) : _rate(perSecond), _burst(burst < 1 ? 1 : burst) {}
    bool allow(const std::string& address) { return allow(address, Clock::now()); }
    bool allow(const std::string& address, Clock::time_point now);
    size_t tracked() const;

private:
    struct Bucket {
        double tokens;
        Clock::time_point at;
    };
    void sweep(Clock::time_point now);

    double _rate;
    double _burst;
    mutable std::mutex _mutex;
    std::unordered_map<std::string, Bucket> _buckets;
    Clock::time_point _lastSweep{};
};

struct Request {
    std::string method;
    std::string target;  // as received: path and raw query
    std::string version;
    std::string client;  // the peer's address, for the limit and the log
    std::vector<std::pair<std::string, std::string>> headers;
};

struct Reply {
    int status = 500;
    std::string body;
    std::string why;  // for the log; empty on success
};

Reply handle(const Request& req, RankingStore& store, const Catalogue& catalogue, UpdateLimiter& limiter);

// Bytes from outside shown so a log line stays one line of printable ASCII: backslash, quote,
// control and non-ASCII bytes as \xNN (backslash as \\), cut at `limit` bytes with "...".
std::string escaped(const std::string& s, size_t limit = 512);

// One access-log line (with its '\n'): UTC time, client, request line, status, body length,
// milliseconds taken, the Content-Type and User-Agent the client sent, and the reason of a refusal.
std::string logLine(std::chrono::system_clock::time_point when, const Request& req, const Reply& reply,
                    double millis);

}  // namespace ranking
