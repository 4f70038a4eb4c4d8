// The ranking server's request handling: catalogue, update limit, store, answer and log line.
#include "RankingService.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "RankingRequest.h"
#include "puzzle/StageFile.h"

namespace ranking {

// Answers a request through a chain of checks in handle that goes on only while the status is
// still 200: syntax, stage, score range, update allowance and last the database, so a refused
// request never reaches the store. The Catalogue has to be filled by loadCatalogue first, since an
// empty one knows no stage and every query would be refused. UpdateLimiter keeps its buckets
// behind a mutex, so several threads may ask it at once. logLine takes the request with its
// finished reply and passes the client's text through escaped.
bool loadCatalogue(const std::string& dir, Catalogue& out, std::string& error) {
    // Scratch space shared by all calls and overwritten for each file, so two calls must not run
    // at the same time. Only the stage count is kept.
    static puzzle::StageData table[puzzle::kMaxStages];
    static uint8_t open[puzzle::kMaxStages];
    for (int t = 0; t < kStageTypes; ++t) {
        // Types count from 0 but the files go in steps of five: type 0 reads map_5.dat, type 4
        // reads map_25.dat.
        const std::string name = "map_" + std::to_string((t + 1) * 5) + ".dat";
        std::ifstream in(dir + "/" + name, std::ios::binary);
        if (!in) {
            error = "cannot read " + dir + "/" + name;
            return false;
        }
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        const auto report =
            puzzle::readStageFile(s, name, table, open, puzzle::kMaxStages, [](const std::string&) {});
        if (report.count <= 0) {
            error = dir + "/" + name + " holds no stage";
            return false;
        }
        // A failure at a later file leaves the counts already stored here, so `out` is complete
        // only when the result is true.
        out.stages[t] = report.count;
    }
    return true;
}

bool UpdateLimiter::allow(const std::string& address, Clock::time_point now) {
    // This return also keeps sweep from dividing by a zero rate.
    if (_rate <= 0) return true;
    std::lock_guard<std::mutex> lock(_mutex);
    sweep(now);
    // A new address starts with a full bucket. One that sweep has just dropped comes back the same
    // way, with the balance it would have had anyway.
    auto [it, fresh] = _buckets.try_emplace(address, Bucket{_burst, now});
    Bucket& b = it->second;
    if (!fresh) {
        const double elapsed = std::chrono::duration<double>(now - b.at).count();
        // With a rate of 2 and a burst of 5, an emptied bucket holds one token again after 0.5 s
        // and never more than 5. A time earlier than the stored one must not take tokens away.
        if (elapsed > 0) b.tokens = std::min(_burst, b.tokens + elapsed * _rate);
        b.at = now;
    }
    // A refusal costs nothing, and the fraction saved so far stays in the bucket for the next
    // call.
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

size_t UpdateLimiter::tracked() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _buckets.size();
}

void UpdateLimiter::sweep(Clock::time_point now) {
    // A bucket left alone for burst / rate seconds is full again: the same as no bucket at all.
    const auto refill = std::chrono::duration<double>(_burst / _rate);
    // The caller must hold _mutex. The full scan runs at most once per refill time, unless the
    // table has reached 4096 addresses; then each call scans.
    if (now - _lastSweep < refill && _buckets.size() < 4096) return;
    _lastSweep = now;
    for (auto it = _buckets.begin(); it != _buckets.end();) {
        if (now - it->second.at >= refill)
            it = _buckets.erase(it);
        else
            ++it;
    }
}

Reply handle(const Request& req, RankingStore& store, const Catalogue& catalogue, UpdateLimiter& limiter) {
    Reply r;
    RankingQuery q;
    r.status = parseQuery(req.method, req.target, q, r.why);
    if (r.status == 200 && !catalogue.has(q.type, q.stage)) {
        r.status = 400;
        r.why = "no stage " + std::to_string(q.stage) + " of type " + std::to_string(q.type);
    }
    if (r.status == 200 && q.process == RankingQuery::Process::Update &&
        (q.score < 0 || q.score > kMaxScore)) {
        r.status = 400;
        r.why = "score must be 0 to " + std::to_string(kMaxScore);
    }
    // Asked last, so that only an otherwise valid update spends a token. Selects are not limited,
    // and a database error later does not give the token back.
    if (r.status == 200 && q.process == RankingQuery::Process::Update && !limiter.allow(req.client)) {
        r.status = 429;
        r.why = "too many updates from this address";
    }
    if (r.status == 200) {
        if (q.process == RankingQuery::Process::Select) {
            const int64_t n = store.countClears(q.type, q.stage);
            if (n >= 0)
                r.body = std::to_string(n);
            else
                r.status = 500;
        } else if (store.addClear(q.type, q.stage, q.score)) {
            r.body = "OK";
        } else {
            r.status = 500;
        }
        if (r.status == 500) r.why = "database error";
    }
    if (r.status != 200) {
        const char* lead = r.status == 404   ? "not found: "
                           : r.status == 500 ? "error: "
                           : r.status == 429 ? "slow down: "
                                             : "bad request: ";
        // Only refusals end in a newline; a successful body is the bare count or OK. Status 405
        // shares the "bad request: " lead with 400.
        r.body = lead + r.why + "\n";
    }
    return r;
}

std::string escaped(const std::string& s, size_t limit) {
    std::string out;
    size_t i = 0;
    // The limit counts input bytes, so the result can be up to four times as long, plus the dots.
    for (; i < s.size() && i < limit; ++i) {
        // Unsigned, or a byte such as 0xe9 could be widened as a negative int and print as more
        // than two hex digits.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f && c != '"') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    if (i < s.size()) out += "...";
    return out;
}

std::string logLine(std::chrono::system_clock::time_point when, const Request& req, const Reply& reply,
                    double millis) {
    const auto since = when.time_since_epoch();
    const std::time_t secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    const int ms =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    // Header names match in any letter case and the first match wins; a header that was not sent
    // shows as "-".
    auto header = [&](const char* name) -> std::string {
        for (const auto& [k, v] : req.headers)
            if (strcasecmp(k.c_str(), name) == 0) return escaped(v, 256);
        return "-";
    };
    char tail[64];
    std::snprintf(tail, sizeof tail, " %d %zu %.1fms", reply.status, reply.body.size(), millis);
    std::string line = std::string(stamp) + " " + escaped(req.client, 64) + " \"" + escaped(req.method, 16) +
                       " " + escaped(req.target) + " " + escaped(req.version, 16) + "\"" + tail + " ct=\"" +
                       header("Content-Type") + "\" ua=\"" + header("User-Agent") + "\"";
    if (!reply.why.empty()) line += " why=\"" + escaped(reply.why, 256) + "\"";
    return line + "\n";
}

}  // namespace ranking
