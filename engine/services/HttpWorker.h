// The shared HTTP client's transport seam: jobs in, finished results out (curl on the desktop,
// emscripten_fetch in a browser); the frame-side bookkeeping in HttpClient.cpp is the same for both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/services/HttpClient.h"

namespace tv {

// One GET as the transport sees it: the header lines already checked to be one line each.
struct HttpJob {
    uint64_t id = 0;
    int lane = 0;
    std::string url;
    std::vector<std::string> headers;
    long connectTimeout = 0;  // seconds; 0: none of our own
    long totalTimeout = 0;
};

struct HttpClient::Result {
    uint64_t id = 0;
    bool succeed = false;
    long code = 0;
    std::vector<char> body;
    std::string error;
};

// Runs at most HttpClient::kMaxInFlight transfers at once and one at a time per lane, in the
// order given. Every call comes from the frame-loop thread.
struct HttpClient::Worker {
    Worker();
    // Aborts what is under way; nothing it drops is reported.
    ~Worker();
    // Queues `job`; with `replacesWaiting`, first drops the jobs of its lane still waiting to
    // start and returns their ids.
    std::vector<uint64_t> submit(HttpJob job, bool replacesWaiting);
    // A request that fails before it is sent, answered through the queue like any other.
    void answer(Result result);
    // Moves the results finished so far into `out` (empty on entry).
    void collect(std::vector<Result>& out);

    struct State;
    std::unique_ptr<State> state;
};

// Header texts travel as one line each; a text that would make two lines is not ours to send.
bool cleanHeaderLine(const std::string& text, std::string& out);
// `s` with CR and LF spelled out and other control characters as '?', for a log line.
std::string printableHeader(const std::string& s);

}  // namespace tv
