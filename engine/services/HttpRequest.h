// One HTTP GET for the shared client: address, header lines, a tag and where the answer goes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace tv {

class HttpClient;
class HttpResponse;

using HttpResponseCallback = std::function<void(HttpClient*, HttpResponse*)>;

// Make one with new, hand it to HttpClient::send and release it: the client keeps it alive
// until the response has been delivered (or dropped by HttpClient::destroyInstance).
class HttpRequest : public Ref {
public:
    enum class Type { GET };

    HttpRequest() = default;

    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }
    void setRequestType(Type type) { _type = type; }
    Type getRequestType() const { return _type; }
    // Complete header texts such as "Content-Type: text/html". A trailing CR/LF is dropped;
    // a text with a CR or LF inside is refused and the request fails.
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }
    // Called on the frame-loop thread in a later frame; may be left empty.
    void setResponseCallback(HttpResponseCallback callback) { _callback = std::move(callback); }
    const HttpResponseCallback& getResponseCallback() const { return _callback; }
    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }

private:
    std::string _url;
    Type _type = Type::GET;
    std::vector<std::string> _headers;
    HttpResponseCallback _callback;
    std::string _tag;
};

}  // namespace tv
