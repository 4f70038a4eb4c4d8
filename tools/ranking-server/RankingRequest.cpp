// Strict parsing of the query of the one endpoint; anything unexpected is a 400.
#include "RankingRequest.h"

#include <map>

namespace ranking {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool percentDecode(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%') {
            if (i + 2 >= in.size()) return false;
            int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (in[i] == '+') {
            out += ' ';
        } else {
            out += in[i];
        }
    }
    return true;
}

// Plain decimal digits only, at most nine of them, so the value always fits an int.
bool parseNumber(const std::string& s, int& out) {
    if (s.empty() || s.size() > 9) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

}  // namespace

int parseQuery(const std::string& method, const std::string& target, RankingQuery& query, std::string& why) {
    size_t q = target.find('?');
    std::string path = target.substr(0, q);
    if (path != kEndpoint) {
        why = "no such path";
        return 404;
    }
    if (method != "GET") {
        why = "only GET is served";
        return 405;
    }
    if (q == std::string::npos) {
        why = "no query";
        return 400;
    }
    std::map<std::string, std::string> params;
    std::string query_text = target.substr(q + 1);
    size_t pos = 0;
    while (pos <= query_text.size()) {
        size_t end = query_text.find('&', pos);
        if (end == std::string::npos) end = query_text.size();
        std::string pair = query_text.substr(pos, end - pos);
        pos = end + 1;
        size_t eq = pair.find('=');
        std::string key, value;
        if (eq == std::string::npos || !percentDecode(pair.substr(0, eq), key) ||
            !percentDecode(pair.substr(eq + 1), value)) {
            why = "malformed query parameter \"" + pair + "\"";
            return 400;
        }
        if (key != "process" && key != "gubun" && key != "type" && key != "stage" && key != "score") {
            why = "unknown query parameter \"" + key + "\"";
            return 400;
        }
        if (!params.emplace(key, value).second) {
            why = "repeated query parameter \"" + key + "\"";
            return 400;
        }
    }
    auto get = [&](const char* k) -> const std::string* {
        auto it = params.find(k);
        return it == params.end() ? nullptr : &it->second;
    };
    const std::string* process = get("process");
    if (!process || (*process != "select" && *process != "update")) {
        why = "process must be select or update";
        return 400;
    }
    query.process = *process == "select" ? RankingQuery::Process::Select : RankingQuery::Process::Update;
    const std::string* gubun = get("gubun");
    if (!gubun || *gubun != "04") {
        why = "gubun must be 04";
        return 400;
    }
    const std::string* type = get("type");
    if (!type || !parseNumber(*type, query.type) || query.type > 4) {
        why = "type must be 0 to 4";
        return 400;
    }
    const std::string* stage = get("stage");
    if (!stage || !parseNumber(*stage, query.stage) || query.stage < 1) {
        why = "stage must be a number from 1";
        return 400;
    }
    const std::string* score = get("score");
    if (query.process == RankingQuery::Process::Update) {
        if (!score || !parseNumber(*score, query.score)) {
            why = "update needs a score of plain digits";
            return 400;
        }
    } else if (score) {
        why = "select takes no score";
        return 400;
    }
    return 200;
}

}  // namespace ranking
