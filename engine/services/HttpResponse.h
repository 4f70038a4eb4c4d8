// The outcome of one HTTP request as the response callback sees it.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/services/HttpRequest.h"

namespace tv {

class HttpResponse : public Ref {
public:
    // Holds a reference to its request for as long as it lives.
    explicit HttpResponse(HttpRequest* request) : _request(request) {
        if (_request) _request->retain();
    }
    ~HttpResponse() override {
        if (_request) _request->release();
    }

    HttpRequest* getHttpRequest() const { return _request; }
    // True only when the transfer completed, the status was 2xx and the body fit the cap.
    bool isSucceed() const { return _succeed; }
    // The HTTP status; 0 when no status line arrived.
    long getResponseCode() const { return _responseCode; }
    // The body as received (cut at the client's cap when it was larger).
    const std::vector<char>& getResponseData() const { return _data; }
    // Why the request failed; empty on success.
    const std::string& getErrorBuffer() const { return _error; }

    void setSucceed(bool v) { _succeed = v; }
    void setResponseCode(long code) { _responseCode = code; }
    void setResponseData(std::vector<char> data) { _data = std::move(data); }
    void setErrorBuffer(const std::string& error) { _error = error; }

private:
    HttpRequest* _request;
    bool _succeed = false;
    long _responseCode = 0;
    std::vector<char> _data;
    std::string _error;
};

}  // namespace tv
