// Reading the ranking service's requests: the request head and the query of the one endpoint.
#pragma once

#include <string>
#include <vector>

namespace ranking {

inline constexpr const char* kEndpoint = "/service/grivlet_process2.php";

struct RequestHead {
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::string> lines;  // every line as received, the request line first
};

// `head` is everything before the blank line that ends the header block.
bool parseHead(const std::string& head, RequestHead& out, std::string& why);

struct RankingQuery {
    enum class Process { Select, Update };
    Process process = Process::Select;
    int type = 0;
    int stage = 0;
    int score = 0;
};

// 200 with `query` filled, else the status to answer (400, 404, 405) with the reason.
int parseQuery(const RequestHead& head, RankingQuery& query, std::string& why);

}  // namespace ranking
