// Reading the ranking service's requests: the query of the one endpoint, strictly.
#pragma once

#include <string>

namespace ranking {

inline constexpr const char* kEndpoint = "/service/grivlet_process2.php";

struct RankingQuery {
    enum class Process { Select, Update };
    Process process = Process::Select;
    int type = 0;
    int stage = 0;
    int score = 0;
};

// `target` is the request target exactly as received (path and raw query string). 200 with
// `query` filled, else the status to answer (400, 404, 405) with the reason in `why`.
// Only the syntax is checked here; whether the stage exists is the catalogue's question.
int parseQuery(const std::string& method, const std::string& target, RankingQuery& query, std::string& why);

}  // namespace ranking
