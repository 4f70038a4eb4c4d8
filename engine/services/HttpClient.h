// The one shared HTTP client: GETs off the frame loop, answers delivered on the frame-loop thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/services/HttpRequest.h"
#include "engine/services/HttpResponse.h"

namespace tv {

// Transfers run off the frame loop (a worker thread with curl on the desktop, the browser's
// own requests in a page), at most kMaxInFlight at once and one at a time per
// lane (HttpRequest::setLane), so a server that accepts and never answers holds one lane for its
// time-out and no more; the frame loop never waits for the network. Each finished response is
// delivered by the director's scheduler in a later frame, on the thread that runs the frames.
// All calls belong to the frame-loop thread.
class HttpClient {
public:
    // A body larger than this is cut to this size and the response reported as failed: the
    // game's answers are a few digits, anything bigger is not meant for us.
    static constexpr size_t kMaxBodyBytes = 64 * 1024;
    static constexpr int kDefaultTimeoutSeconds = 30;
    static constexpr size_t kMaxInFlight = 2;

    static HttpClient* getInstance();
    // Drops every request not yet delivered without calling back and stops the worker; a
    // transfer under way is aborted, so this returns within a few milliseconds.
    static void destroyInstance();

    // Apply to the requests sent after the call.
    void setTimeoutForConnect(int seconds) { _connectTimeout = seconds; }
    int getTimeoutForConnect() const { return _connectTimeout; }
    // The whole transfer, connection included.
    void setTimeoutForRead(int seconds) { _totalTimeout = seconds; }
    int getTimeoutForRead() const { return _totalTimeout; }

    // Queues the request; the client holds a reference until the response is delivered.
    void send(HttpRequest* request);

    struct Worker;
    struct Result;

private:
    HttpClient();
    ~HttpClient();
    void shutdown();
    void pump();
    void ensurePumped();

    std::unique_ptr<Worker> _worker;
    std::map<uint64_t, HttpRequest*> _pending;  // sent, not yet delivered
    std::vector<Result> _ready;                 // finished before the previous pump
    uint64_t _nextId = 1;
    int _connectTimeout = kDefaultTimeoutSeconds;
    int _totalTimeout = kDefaultTimeoutSeconds;
    bool _pumping = false;
    bool _orphaned = false;  // destroyed from inside a response callback
};

}  // namespace tv
