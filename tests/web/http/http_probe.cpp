// The browser's HTTP transport put through what the desktop's HTTP tests ask of curl: answers, a
// status, a cut body, refused headers and addresses, the connect and total time-outs, lanes, a
// replaced question and the client destroyed mid-request; one line per outcome for run.mjs.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"
#include "engine/services/HttpClient.h"
#include "engine/services/HttpRequest.h"
#include "engine/services/HttpResponse.h"

namespace {

std::string gBase;  // the page's origin + "/http-probe/"
double gPhaseStart = 0;
double gLast = 0;
int gWaiting = 0;  // callbacks still expected in this phase
int gPhase = 0;
bool gDestroyed = false;

EM_JS(void, probe_origin, (char* out, int size),
      { stringToUTF8(location.origin + "/http-probe/", out, size); });

std::string jsonText(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += '?';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void send(const std::string& name, const std::string& path, int lane, bool replaces = false,
          const std::vector<std::string>& headers = {}, bool expectAnswer = true) {
    auto* r = new tv::HttpRequest();
    r->setUrl(path.find("://") == std::string::npos ? gBase + path : path);
    r->setLane(lane);
    r->setReplacesWaiting(replaces);
    r->setHeaders(headers);
    if (expectAnswer) ++gWaiting;
    const double sent = emscripten_get_now();
    r->setResponseCallback([name, sent, expectAnswer](tv::HttpClient*, tv::HttpResponse* response) {
        if (expectAnswer) --gWaiting;
        const auto& data = response->getResponseData();
        const std::string body(data.begin(), data.begin() + (data.size() < 16 ? data.size() : 16));
        std::printf(
            "HTTP-PROBE "
            "{\"case\":\"%s\",\"ok\":%s,\"code\":%ld,\"bytes\":%zu,\"body\":\"%s\",\"error\":\"%s\","
            "\"ms\":%.0f}\n",
            name.c_str(), response->isSucceed() ? "true" : "false", response->getResponseCode(), data.size(),
            jsonText(body).c_str(), jsonText(response->getErrorBuffer()).c_str(),
            emscripten_get_now() - sent);
    });
    tv::HttpClient::getInstance()->send(r);
    r->release();
}

void configure() {
    tv::HttpClient* c = tv::HttpClient::getInstance();
    c->setTimeoutForConnect(1);
    c->setTimeoutForRead(3);
}

void startPhase(int phase) {
    gPhase = phase;
    gPhaseStart = emscripten_get_now();
    switch (phase) {
        case 1:  // answered at once, one way or another
            send("ok", "answer", 0);
            send("status", "status404", 5);
            send("big", "big", 6);
            send("crlf-header", "answer", 7, false, {"X-Probe: a\r\nInjected: b"});
            send("bad-name", "answer", 7, false, {"Bad Name: x"});
            send("bad-address", "ftp://127.0.0.1/x", 7);
            break;
        case 2:  // a server that never answers holds its lane for the connect time-out only
            send("silent", "silent", 1);
            send("behind", "answer", 1);
            send("beside", "answer", 2);
            break;
        case 3:  // an answer that begins and never ends: the total time-out
            send("slow-body", "slowbody", 3);
            break;
        case 4:  // a question waiting behind a held one is replaced by a newer one
            send("held", "silent", 4);
            send("dropped", "answer", 4, false, {}, false);
            send("replacer", "answer", 4, true);
            break;
        case 5:  // the client destroyed with a request under way: no answer, and a new client works
            send("destroyed", "silent", 8, false, {}, false);
            break;
        default:
            break;
    }
}

void tick() {
    const double now = emscripten_get_now();
    const float dt = gLast > 0 ? static_cast<float>((now - gLast) / 1000.0) : 0.016f;
    gLast = now;
    tv::Director::getInstance()->getScheduler()->update(dt);
    if (gPhase == 5) {
        const double t = now - gPhaseStart;
        if (t > 200 && !gDestroyed) {
            gDestroyed = true;
            tv::HttpClient::destroyInstance();
        }
        // Past the connect time-out: a callback of the aborted request would have come by now.
        if (t >= 2000) {
            configure();
            send("after-destroy", "answer", 0);
            gPhase = 6;
        }
        return;
    }
    if (gPhase == 6) {
        if (gWaiting == 0) {
            std::printf("HTTP-PROBE-DONE\n");
            emscripten_cancel_main_loop();
        }
        return;
    }
    if (gWaiting == 0) startPhase(gPhase + 1);
}

}  // namespace

int main() {
    char base[512];
    probe_origin(base, sizeof base);
    gBase = base;
    configure();
    emscripten_set_main_loop(tick, 0, 0);
    return 0;
}
