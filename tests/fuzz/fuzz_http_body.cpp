// Fuzz target: the world-count answer of the ranking service, read from any body.
#include <cstdint>
#include <vector>

#include "FuzzWorld.h"
#include "engine/services/HttpClient.h"
#include "engine/services/HttpResponse.h"

// Hands the input to the stage-select rank callback as a response body with code 200, and traps if
// a failed response changes the world count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GameData* g = fuzzworld::gameData();
    auto* request = new tv::HttpRequest();
    auto* response = new tv::HttpResponse(request);
    // A first byte of 0xff marks failure and stays in the body; empty input counts as success.
    response->setSucceed(size == 0 || data[0] != 0xff);
    response->setResponseCode(200);
    response->setResponseData(std::vector<char>(data, data + size));
    int before = g->worldBrokenCount;
    g->onHttpRequestStageSelectRank(nullptr, response);
    if (!response->isSucceed() && g->worldBrokenCount != before) __builtin_trap();
    response->release();
    request->release();
    return 0;
}
