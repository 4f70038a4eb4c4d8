// The ranking server's data: one row per reported clear, counted per stage type and stage.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace ranking {

class RankingStore {
public:
    RankingStore() = default;
    ~RankingStore();
    RankingStore(const RankingStore&) = delete;
    RankingStore& operator=(const RankingStore&) = delete;

    // ":memory:" keeps nothing after the process ends. False with `error` set on failure.
    bool open(const std::string& path, std::string& error);
    // Number of clears recorded for (type, stage); -1 on a database error.
    int64_t countClears(int type, int stage);
    // Records one clear with its score; false on a database error.
    bool addClear(int type, int stage, int score);

private:
    sqlite3* _db = nullptr;
    sqlite3_stmt* _count = nullptr;
    sqlite3_stmt* _insert = nullptr;
};

}  // namespace ranking
