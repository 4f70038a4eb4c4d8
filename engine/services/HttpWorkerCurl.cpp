// libcurl on one worker thread (a multi handle, at most two transfers at once, one per lane);
// finished transfers go back to the frame loop through a queue.
#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "engine/base/Log.h"
#include "engine/services/HttpWorker.h"

namespace tv {

namespace {

using Job = HttpJob;

// What the two curl callbacks below share with the worker for one transfer. The body gathers here,
// `overflow` tells a cut at the cap from other write errors, and `stopping` points at the owning
// State's flag.
struct Transfer {
    std::vector<char> body;
    bool overflow = false;
    const std::atomic<bool>* stopping = nullptr;
};

// Room cannot wrap below zero, because the body never grows past the cap. With a cap of 100 and 90
// bytes held, a chunk of 10 still fits and is no overflow; a chunk of 16 adds its first 10 bytes
// and ends the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    size_t room = HttpClient::kMaxBodyBytes - t->body.size();
    if (n > room) {
        t->body.insert(t->body.end(), data, data + room);
        t->overflow = true;
        return 0;  // makes curl abort the transfer
    }
    t->body.insert(t->body.end(), data, data + n);
    return n;
}

// A non-zero return makes curl abort the transfer, so shutdown need not wait for a slow server or
// a long time-out.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->stopping->load() ? 1 : 0;
}

}  // namespace

// `jobs` and `done` cross threads and are touched under `mutex`. The multi handle and `active`
// belong to the worker until it is joined; the one multi call made from other threads is
// curl_multi_wakeup().
struct HttpClient::Worker::State {
    // One transfer under way.
    struct Active {
        Job job;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        Transfer t;
        // curl writes its detailed message here while the transfer runs, so the buffer must live
        // as long as the easy handle.
        char errorBuf[CURL_ERROR_SIZE] = {0};
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::vector<Result> done;
    // Atomic because onProgress() and finish() read it without the mutex.
    std::atomic<bool> stopping{false};
    CURLM* multi = nullptr;
    std::thread thread;
    // Worker thread only.
    std::map<CURL*, std::unique_ptr<Active>> active;

    State() {
        static std::once_flag curlInit;
        // Global curl setup is per process, so a second State must not repeat it.
        std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
        // Started in the constructor body, when the multi handle and every member, even `active`
        // declared after the thread, already exist.
        thread = std::thread([this] { run(); });
    }

    ~State() {
        {
            // Setting the flag under the mutex keeps the worker from testing it, missing the
            // notify and then sleeping for good.
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        // The worker may be in curl_multi_poll() instead of on the condition variable; without
        // this the join could wait out the poll's full second.
        if (multi) curl_multi_wakeup(multi);
        thread.join();
        // Safe to touch `active` only after the join. Each easy handle must leave the multi handle
        // before that is cleaned up; the results are discarded.
        for (auto& [easy, a] : active) finish(*a, CURLE_OK, false);
        active.clear();
        if (multi) curl_multi_cleanup(multi);
    }

    // Called with `mutex` held: the waiting job of the lowest position whose lane is idle.
    bool takeStartable(Job& out) {
        if (active.size() >= kMaxInFlight) return false;
        // With lane 1 busy and waiting jobs of lanes 1, 1 and 2, the first two are passed over and
        // the third starts; the order within a lane is kept.
        for (auto it = jobs.begin(); it != jobs.end(); ++it) {
            bool laneBusy = false;
            for (auto& [easy, a] : active) laneBusy = laneBusy || a->job.lane == it->lane;
            if (laneBusy) continue;
            out = std::move(*it);
            jobs.erase(it);
            return true;
        }
        return false;
    }

    // Called with `mutex` held by the frame loop's send(): drops the waiting jobs of `lane`.
    std::vector<uint64_t> dropWaiting(int lane) {
        std::vector<uint64_t> dropped;
        // Only waiting jobs go; a transfer of the lane already under way runs on and still
        // reports.
        for (auto it = jobs.begin(); it != jobs.end();) {
            if (it->lane == lane) {
                dropped.push_back(it->id);
                it = jobs.erase(it);
            } else {
                ++it;
            }
        }
        return dropped;
    }

    void run() {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Sleeps only when idle: with a transfer active the predicate holds at once and
                // the loop goes on to drive curl.
                wake.wait(lock, [this] { return stopping.load() || !active.empty() || !jobs.empty(); });
                if (stopping) return;
                Job job;
                while (takeStartable(job)) start(std::move(job));
            }
            if (active.empty()) {
                // Nothing could start (cannot happen with an idle lane); do not spin.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            int running = 0;
            // Runs without the mutex, so submit() and collect() never wait for network work.
            curl_multi_perform(multi, &running);
            int left = 0;
            bool freed = false;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                auto it = active.find(msg->easy_handle);
                if (it == active.end()) continue;
                // finish() removes the handle, which invalidates `msg`; its result code is passed
                // by value and `msg` is not used afterwards.
                Result r = finish(*it->second, msg->data.result, true);
                active.erase(it);
                freed = true;
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping) return;
                done.push_back(std::move(r));
            }
            // A lane just came free: the next request of it starts now, not after the wait.
            if (freed) continue;
            // curl_multi_wakeup() ends this wait at once for a new request or the client's end.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }

    // Runs on the worker with `mutex` already held, so it must not lock it again. A failure to
    // start becomes a result in `done`, like any other failure.
    void start(Job job) {
        auto a = std::make_unique<Active>();
        a->job = std::move(job);
        a->t.stopping = &stopping;
        CURL* easy = multi ? curl_easy_init() : nullptr;
        if (!easy) {
            Result r;
            r.id = a->job.id;
            r.error = "cannot start a transfer";
            log("HttpClient: GET %s failed: %s", tv::logText(a->job.url).c_str(),
                tv::logText(r.error).c_str());
            done.push_back(std::move(r));  // `mutex` is held by the caller
            return;
        }
        a->easy = easy;
        for (const auto& h : a->job.headers) a->headers = curl_slist_append(a->headers, h.c_str());
        curl_easy_setopt(easy, CURLOPT_URL, a->job.url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        // Signals would reach the whole game; time-outs must not rely on them.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // Zero leaves curl's own default for connecting, and no limit for the whole transfer.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, a->job.connectTimeout);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, a->job.totalTimeout);
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
#endif
        // curl keeps this pointer without copying the list, so the list is freed only in finish(),
        // after the handle.
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, a->headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
        // The address stays valid when `a` moves into the map, since only the unique_ptr moves and
        // not the Active.
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &a->t);
        // curl calls the progress callback only with this switched off.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &a->t);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, a->errorBuf);
        curl_multi_add_handle(multi, easy);
        active.emplace(easy, std::move(a));
    }

    // Ends a transfer and frees its handle; `finished` tells whether curl reported it done.
    Result finish(Active& a, CURLcode result, bool finished) {
        Result r;
        r.id = a.job.id;
        // Must be read before the handle is cleaned up; stays 0 when no response arrived.
        curl_easy_getinfo(a.easy, CURLINFO_RESPONSE_CODE, &r.code);
        curl_multi_remove_handle(multi, a.easy);
        curl_easy_cleanup(a.easy);
        curl_slist_free_all(a.headers);
        a.easy = nullptr;
        a.headers = nullptr;

        // The body is handed over on failure too, so an error page or a cut body still reaches the
        // caller.
        r.body = std::move(a.t.body);
        // The order matters: an overflow also reaches us as a curl write error, and testing it
        // first gives the clearer reason. Status 204 succeeds, while 302 fails, as redirects are
        // not followed.
        if (stopping) {
            r.error = "client destroyed";
        } else if (a.t.overflow) {
            r.error = "response body larger than " + std::to_string(kMaxBodyBytes) + " bytes; cut";
        } else if (!finished) {
            r.error = "transfer did not finish";
        } else if (result != CURLE_OK) {
            r.error = curl_easy_strerror(result);
            if (a.errorBuf[0]) r.error += std::string(": ") + a.errorBuf;
        } else if (r.code < 200 || r.code > 299) {
            r.error = "HTTP status " + std::to_string(r.code);
        } else {
            r.succeed = true;
        }
        if (!r.succeed && !stopping)
            log("HttpClient: GET %s failed: %s", tv::logText(a.job.url).c_str(),
                tv::logText(r.error).c_str());
        return r;
    }
};

HttpClient::Worker::Worker() : state(std::make_unique<State>()) {}

// Defined here because unique_ptr needs the complete State to delete it.
HttpClient::Worker::~Worker() = default;

std::vector<uint64_t> HttpClient::Worker::submit(HttpJob job, bool replacesWaiting) {
    std::vector<uint64_t> dropped;
    {
        // Dropping and queueing under one lock keeps the worker from starting an old job in
        // between.
        std::lock_guard<std::mutex> lock(state->mutex);
        if (replacesWaiting) dropped = state->dropWaiting(job.lane);
        state->jobs.push_back(std::move(job));
    }
    // Two wake-ups, as the worker may be idle on the condition variable or waiting inside
    // curl_multi_poll().
    state->wake.notify_one();
    if (state->multi) curl_multi_wakeup(state->multi);
    return dropped;
}

void HttpClient::Worker::answer(Result result) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->done.push_back(std::move(result));
}

void HttpClient::Worker::collect(std::vector<Result>& out) {
    std::lock_guard<std::mutex> lock(state->mutex);
    // The swap keeps the lock short. Whatever `out` held would land in `done` and be reported
    // again, hence the need for it to be empty.
    out.swap(state->done);
}

}  // namespace tv
