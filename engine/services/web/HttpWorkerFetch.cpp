// The shared client's transport in a browser: emscripten_fetch (XMLHttpRequest), at most two
// requests at once and one per lane, time-outs and the body cap kept as the desktop keeps them.
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>

#include "engine/base/Log.h"
#include "engine/services/HttpWorker.h"

namespace tv {

namespace {

// emscripten_fetch_close() leaves the request itself running, and its later events would write
// into the freed record: a transfer is always stopped here before it is closed.
EM_JS(void, tv_fetch_abort, (unsigned id), {
    var xhr = Fetch.xhrs[id - 1];
    if (xhr) xhr.abort();
});

// XMLHttpRequest throws on an address it cannot parse, and the exception would end the page:
// it is checked first, and like curl on the desktop only http and https are spoken.
EM_JS(int, tv_fetch_url_ok, (const char* url), {
    try {
        var u = new URL(UTF8ToString(url), location.href);
        return (u.protocol == "http:" || u.protocol == "https:") ? 1 : 0;
    } catch (e) {
        return 0;
    }
});

// It throws, too, on a header name that is not an HTTP token or a value outside Latin-1.
bool isToken(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s) {
        if (c <= 0x20 || c >= 0x7f || std::strchr("\"(),/:;<=>?@[\\]{}", c)) return false;
    }
    return true;
}

bool isPlainValue(const std::string& s) {
    for (unsigned char c : s) {
        if ((c < 0x20 && c != '\t') || c >= 0x7f) return false;
    }
    return true;
}

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool equalsNoCase(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

constexpr unsigned short kHeadersReceived = 2;
constexpr unsigned short kDone = 4;

}  // namespace

struct HttpClient::Worker::State {
    struct Active {
        HttpJob job;
        emscripten_fetch_t* fetch = nullptr;
        double startedMs = 0;
        // The name / value texts the request points at until emscripten_fetch has copied them.
        std::vector<std::string> headerTexts;
        bool finished = false;   // the browser reported the end (or we stopped it)
        bool succeeded = false;  // 2xx with the whole body
        bool overflow = false;
        std::string error;
    };

    std::deque<HttpJob> jobs;
    std::vector<Result> done;
    std::vector<std::unique_ptr<Active>> active;

    ~State() {
        for (auto& a : active) stop(*a);
    }

    static void onSuccess(emscripten_fetch_t* fetch) {
        auto* a = static_cast<Active*>(fetch->userData);
        a->finished = true;
        a->succeeded = true;
    }

    static void onError(emscripten_fetch_t* fetch) {
        auto* a = static_cast<Active*>(fetch->userData);
        if (a->finished) return;  // stopped by us; the reason is set already
        a->finished = true;
        const unsigned short status = fetch->status;
        // XMLHttpRequest reports its time-out as an error like any other; the clock tells it apart.
        if (a->job.totalTimeout > 0 &&
            emscripten_get_now() - a->startedMs >= a->job.totalTimeout * 1000.0 - 50)
            a->error = "Timeout was reached: the transfer took longer than " +
                       std::to_string(a->job.totalTimeout) + " s";
        else if (status >= 100 && (status < 200 || status > 299))
            a->error = "HTTP status " + std::to_string(status);
        else if (status >= 100)
            a->error = "the transfer broke off";
        else
            a->error = "the browser could not reach the server";
    }

    static void onProgress(emscripten_fetch_t* fetch) {
        auto* a = static_cast<Active*>(fetch->userData);
        // The browser holds the whole body until the end: a body past the cap is refused as it
        // grows rather than copied into the game's memory.
        if (!a->finished && fetch->dataOffset + fetch->numBytes > kMaxBodyBytes) {
            a->overflow = true;
            a->finished = true;
            tv_fetch_abort(fetch->id);
        }
    }

    // Called for a transfer under way: ends it without any further event reaching us.
    void stop(Active& a) {
        if (!a.fetch) return;
        a.finished = true;
        if (a.fetch->readyState != kDone) tv_fetch_abort(a.fetch->id);
        // An aborted request has readyState done, so closing it calls back no more.
        a.fetch->readyState = kDone;
        emscripten_fetch_close(a.fetch);
        a.fetch = nullptr;
    }

    bool laneBusy(int lane) const {
        for (const auto& a : active)
            if (a->job.lane == lane) return true;
        return false;
    }

    void start(HttpJob job) {
        auto a = std::make_unique<Active>();
        a->job = std::move(job);
        if (!tv_fetch_url_ok(a->job.url.c_str())) {
            Result r;
            r.id = a->job.id;
            r.error = "not an http:// or https:// address";
            log("HttpClient: GET %s not sent: %s", logText(a->job.url).c_str(), r.error.c_str());
            done.push_back(std::move(r));
            return;
        }
        std::vector<const char*> headers;
        for (const std::string& line : a->job.headers) {
            const size_t colon = line.find(':');
            std::string name = colon == std::string::npos ? line : trimmed(line.substr(0, colon));
            std::string value = colon == std::string::npos ? "" : trimmed(line.substr(colon + 1));
            if (colon == std::string::npos || !isToken(name) || !isPlainValue(value)) {
                Result r;
                r.id = a->job.id;
                r.error = "header refused: not a \"Name: value\" line: " + printableHeader(line);
                log("HttpClient: GET %s not sent: %s", logText(a->job.url).c_str(), logText(r.error).c_str());
                done.push_back(std::move(r));
                return;
            }
            // A GET has no body for a Content-Type to describe, and the browser sends its own
            // User-Agent: either would turn every request to another origin into a preflighted one.
            if (equalsNoCase(name, "Content-Type") || equalsNoCase(name, "User-Agent")) continue;
            a->headerTexts.push_back(std::move(name));
            a->headerTexts.push_back(std::move(value));
        }
        for (const std::string& t : a->headerTexts) headers.push_back(t.c_str());
        headers.push_back(nullptr);

        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strcpy(attr.requestMethod, "GET");
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
        attr.timeoutMSecs = static_cast<unsigned long>(a->job.totalTimeout * 1000);
        attr.requestHeaders = headers.data();
        attr.userData = a.get();
        attr.onsuccess = &State::onSuccess;
        attr.onerror = &State::onError;
        attr.onprogress = &State::onProgress;
        a->startedMs = emscripten_get_now();
        Active* raw = a.get();
        active.push_back(std::move(a));
        // The browser may refuse the request at once, calling back from inside this call; the
        // record is only closed by reap(), after it returns.
        raw->fetch = emscripten_fetch(&attr, raw->job.url.c_str());
        if (!raw->fetch) {
            raw->finished = true;
            raw->error = "cannot start a transfer";
        }
    }

    Result finish(Active& a) {
        Result r;
        r.id = a.job.id;
        if (a.fetch) {
            r.code = a.fetch->status < 100 ? 0 : a.fetch->status;
            if (a.succeeded && a.fetch->data) {
                const size_t n = static_cast<size_t>(a.fetch->numBytes);
                if (n > kMaxBodyBytes) {
                    r.body.assign(a.fetch->data, a.fetch->data + kMaxBodyBytes);
                    a.overflow = true;
                } else {
                    r.body.assign(a.fetch->data, a.fetch->data + n);
                }
            }
        }
        stop(a);
        if (a.overflow) {
            r.error = "response body larger than " + std::to_string(kMaxBodyBytes) + " bytes; cut";
        } else if (!a.error.empty()) {
            r.error = a.error;
        } else if (!a.succeeded) {
            r.error = "transfer did not finish";
        } else {
            r.succeed = true;
        }
        if (!r.succeed)
            log("HttpClient: GET %s failed: %s", logText(a.job.url).c_str(), logText(r.error).c_str());
        return r;
    }

    // The frame's upkeep: finished transfers out, the connect time-out, the next jobs in.
    void reap() {
        const double now = emscripten_get_now();
        for (auto it = active.begin(); it != active.end();) {
            Active& a = **it;
            // A page cannot see the connection itself: the connect time-out bounds the wait for
            // the answer to begin.
            if (!a.finished && a.fetch && a.job.connectTimeout > 0 &&
                a.fetch->readyState < kHeadersReceived &&
                now - a.startedMs >= a.job.connectTimeout * 1000.0) {
                a.error = "Timeout was reached: no answer began within " +
                          std::to_string(a.job.connectTimeout) + " s";
                stop(a);
            }
            if (a.finished) {
                done.push_back(finish(a));
                it = active.erase(it);
            } else {
                ++it;
            }
        }
        while (active.size() < kMaxInFlight) {
            auto next = jobs.end();
            for (auto it = jobs.begin(); it != jobs.end(); ++it) {
                if (!laneBusy(it->lane)) {
                    next = it;
                    break;
                }
            }
            if (next == jobs.end()) break;
            HttpJob job = std::move(*next);
            jobs.erase(next);
            start(std::move(job));
        }
    }
};

HttpClient::Worker::Worker() : state(std::make_unique<State>()) {}

HttpClient::Worker::~Worker() = default;

std::vector<uint64_t> HttpClient::Worker::submit(HttpJob job, bool replacesWaiting) {
    std::vector<uint64_t> dropped;
    if (replacesWaiting) {
        for (auto it = state->jobs.begin(); it != state->jobs.end();) {
            if (it->lane == job.lane) {
                dropped.push_back(it->id);
                it = state->jobs.erase(it);
            } else {
                ++it;
            }
        }
    }
    state->jobs.push_back(std::move(job));
    state->reap();  // starts it now when its lane is free
    return dropped;
}

void HttpClient::Worker::answer(Result result) {
    state->done.push_back(std::move(result));
}

void HttpClient::Worker::collect(std::vector<Result>& out) {
    state->reap();
    out.swap(state->done);
}

}  // namespace tv
