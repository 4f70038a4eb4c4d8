// The shared client's frame side: requests kept until answered, answers handed out one frame
// later by the director's scheduler; the transfers themselves are the transport's (HttpWorker.h).
#include "engine/services/HttpClient.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"
#include "engine/services/HttpWorker.h"

namespace tv {

namespace {
HttpClient* gClient = nullptr;
const char* const kPumpKey = "tv.HttpClient.pump";
}  // namespace

bool cleanHeaderLine(const std::string& text, std::string& out) {
    out = text;
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
    return out.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::string printableHeader(const std::string& s) {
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
    _worker.reset();  // stops the transport; an aborted transfer produces nothing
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

    HttpJob job;
    job.id = id;
    job.lane = request->getLane();
    job.url = request->getUrl();
    job.connectTimeout = _connectTimeout > 0 ? _connectTimeout : 0;
    job.totalTimeout = _totalTimeout > 0 ? _totalTimeout : 0;
    for (const auto& h : request->getHeaders()) {
        std::string line;
        if (!cleanHeaderLine(h, line)) {
            Result r;
            r.id = id;
            r.error = "header refused: it holds a CR or LF inside: " + printableHeader(h);
            log("HttpClient: GET %s not sent: %s", tv::logText(job.url).c_str(),
                tv::logText(r.error).c_str());
            // Answered through the transport's queue, so the caller sees it like any other failure.
            if (!_worker) _worker = std::make_unique<Worker>();
            _worker->answer(std::move(r));
            return;
        }
        if (!line.empty()) job.headers.push_back(std::move(line));
    }
    if (!_worker) _worker = std::make_unique<Worker>();
    const std::vector<uint64_t> dropped = _worker->submit(std::move(job), request->getReplacesWaiting());
    for (uint64_t old : dropped) {
        auto it = _pending.find(old);
        if (it == _pending.end()) continue;
        it->second->release();
        _pending.erase(it);
    }
}

void HttpClient::pump() {
    // What finished before the previous pump goes out now; what finished since waits one more
    // frame, so no answer ever comes back in the frame that sent its request.
    std::vector<Result> deliver;
    deliver.swap(_ready);
    if (_worker) _worker->collect(_ready);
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
