// libcurl on one worker thread; finished transfers go back to the frame loop through a queue.
#include "engine/services/HttpClient.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"

namespace tv {

struct HttpClient::Result {
    uint64_t id = 0;
    bool succeed = false;
    long code = 0;
    std::vector<char> body;
    std::string error;
};

namespace {

HttpClient* gClient = nullptr;
const char* const kPumpKey = "tv.HttpClient.pump";

struct Job {
    uint64_t id = 0;
    std::string url;
    std::vector<std::string> headers;
    long connectTimeout = 0;
    long totalTimeout = 0;
};

struct Transfer {
    std::vector<char> body;
    bool overflow = false;
    const std::atomic<bool>* stopping = nullptr;
};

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

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->stopping->load() ? 1 : 0;
}

// Header texts travel as one line each; a text that would make two lines is not ours to send.
bool cleanHeader(const std::string& text, std::string& out) {
    out = text;
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
    return out.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c == 0x7f)
            out += '?';
        else
            out += static_cast<char>(c);
    }
    return out;
}

}  // namespace

struct HttpClient::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::vector<Result> done;
    std::atomic<bool> stopping{false};
    CURLM* multi = nullptr;
    std::thread thread;

    Worker() {
        static std::once_flag curlInit;
        std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
        thread = std::thread([this] { run(); });
    }

    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (multi) curl_multi_wakeup(multi);
        thread.join();
        if (multi) curl_multi_cleanup(multi);
    }

    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return stopping.load() || !jobs.empty(); });
                if (stopping) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            Result r = perform(job);
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) return;
            done.push_back(std::move(r));
        }
    }

    Result perform(const Job& job) {
        Result r;
        r.id = job.id;
        CURL* easy = multi ? curl_easy_init() : nullptr;
        if (!easy) {
            r.error = "cannot start a transfer";
            log("HttpClient: GET %s failed: %s", job.url.c_str(), r.error.c_str());
            return r;
        }
        Transfer t;
        t.stopping = &stopping;
        char errorBuf[CURL_ERROR_SIZE] = {0};
        curl_slist* headers = nullptr;
        for (const auto& h : job.headers) headers = curl_slist_append(headers, h.c_str());

        curl_easy_setopt(easy, CURLOPT_URL, job.url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        // Signals would reach the whole game; time-outs must not rely on them.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, job.connectTimeout);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, job.totalTimeout);
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
#endif
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuf);

        CURLcode result = CURLE_OK;
        bool finished = false;
        curl_multi_add_handle(multi, easy);
        while (!stopping) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) break;
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                    result = msg->data.result;
                    finished = true;
                }
            }
            if (finished || running == 0) break;
            // curl_multi_wakeup() ends this wait at once when the client is destroyed.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.code);
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);

        r.body = std::move(t.body);
        if (stopping) {
            r.error = "client destroyed";
        } else if (t.overflow) {
            r.error = "response body larger than " + std::to_string(kMaxBodyBytes) + " bytes; cut";
        } else if (!finished) {
            r.error = "transfer did not finish";
        } else if (result != CURLE_OK) {
            r.error = curl_easy_strerror(result);
            if (errorBuf[0]) r.error += std::string(": ") + errorBuf;
        } else if (r.code < 200 || r.code > 299) {
            r.error = "HTTP status " + std::to_string(r.code);
        } else {
            r.succeed = true;
        }
        if (!r.succeed && !stopping) log("HttpClient: GET %s failed: %s", job.url.c_str(), r.error.c_str());
        return r;
    }
};

HttpClient* HttpClient::getInstance() {
    if (!gClient) gClient = new HttpClient();
    return gClient;
}

void HttpClient::destroyInstance() {
    HttpClient* c = gClient;
    if (!c) return;
    gClient = nullptr;
    c->shutdown();
    if (c->_pumping)
        c->_orphaned = true;  // pump() is on the stack; it deletes the client when it returns
    else
        delete c;
}

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() {
    shutdown();
}

void HttpClient::shutdown() {
    _worker.reset();  // joins the worker; an aborted transfer produces nothing
    _ready.clear();
    for (auto& [id, request] : _pending) request->release();
    _pending.clear();
    if (Director* d = Director::peekInstance()) d->getScheduler()->unschedule(kPumpKey, this);
}

void HttpClient::ensurePumped() {
    Director::getInstance()->getScheduler()->schedule([this](float) { pump(); }, this, 0, false, kPumpKey);
}

void HttpClient::send(HttpRequest* request) {
    if (!request) return;
    request->retain();
    uint64_t id = _nextId++;
    _pending[id] = request;
    ensurePumped();

    Job job;
    job.id = id;
    job.url = request->getUrl();
    job.connectTimeout = _connectTimeout > 0 ? _connectTimeout : 0;
    job.totalTimeout = _totalTimeout > 0 ? _totalTimeout : 0;
    for (const auto& h : request->getHeaders()) {
        std::string line;
        if (!cleanHeader(h, line)) {
            Result r;
            r.id = id;
            r.error = "header refused: it holds a CR or LF inside: " + printable(h);
            log("HttpClient: GET %s not sent: %s", job.url.c_str(), r.error.c_str());
            // Answered through the worker's queue, so the caller sees it like any other failure.
            if (!_worker) _worker = std::make_unique<Worker>();
            std::lock_guard<std::mutex> lock(_worker->mutex);
            _worker->done.push_back(std::move(r));
            return;
        }
        if (!line.empty()) job.headers.push_back(std::move(line));
    }
    if (!_worker) _worker = std::make_unique<Worker>();
    {
        std::lock_guard<std::mutex> lock(_worker->mutex);
        _worker->jobs.push_back(std::move(job));
    }
    _worker->wake.notify_one();
}

void HttpClient::pump() {
    // What finished before the previous pump goes out now; what finished since waits one more
    // frame, so no answer ever comes back in the frame that sent its request.
    std::vector<Result> deliver;
    deliver.swap(_ready);
    if (_worker) {
        std::lock_guard<std::mutex> lock(_worker->mutex);
        _ready.swap(_worker->done);
    }
    _pumping = true;
    for (auto& r : deliver) {
        if (_orphaned) break;
        auto it = _pending.find(r.id);
        if (it == _pending.end()) continue;
        HttpRequest* request = it->second;
        _pending.erase(it);
        auto* response = new HttpResponse(request);
        response->setSucceed(r.succeed);
        response->setResponseCode(r.code);
        response->setResponseData(std::move(r.body));
        response->setErrorBuffer(r.error);
        HttpResponseCallback callback = request->getResponseCallback();
        if (callback) callback(this, response);
        response->release();
        request->release();
    }
    _pumping = false;
    if (_orphaned) {
        delete this;
        return;
    }
    if (_pending.empty()) Director::getInstance()->getScheduler()->unschedule(kPumpKey, this);
}

}  // namespace tv
