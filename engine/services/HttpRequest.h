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
    // Requests of one lane are sent one after another in the order given; requests of different
    // lanes travel side by side, so a server that never answers one lane holds up no other.
    void setLane(int lane) { _lane = lane; }
    int getLane() const { return _lane; }
    // When sent, this request takes the place of every request of its lane still waiting to
    // start (those are dropped without a callback): for questions where only the newest answer
    // matters, so a slow server does not make them pile up.
    void setReplacesWaiting(bool replaces) { _replacesWaiting = replaces; }
    bool getReplacesWaiting() const { return _replacesWaiting; }

private:
    std::string _url;
    Type _type = Type::GET;
    std::vector<std::string> _headers;
    HttpResponseCallback _callback;
    std::string _tag;
    int _lane = 0;
    bool _replacesWaiting = false;
};

}  // namespace tv
