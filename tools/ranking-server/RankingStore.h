// The ranking server's data: one row per reported clear and one counter row per stage, in SQLite
// on one machine or PostgreSQL shared by any number of server processes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ranking {

// Every operation may be called from many threads at once; each store keeps a small pool of
// database connections and gives each call one of them.
class RankingStore {
public:
    virtual ~RankingStore() = default;

    // Clears recorded for (type, stage): one indexed counter row, whatever the number of clears.
    // -1 on a database error (logged to stderr).
    virtual int64_t countClears(int type, int stage) = 0;
    // Records one clear and adds one to its stage's counter in the same transaction; false on a
    // database error, and then neither is changed.
    virtual bool addClear(int type, int stage, int score) = 0;
    // "sqlite" or "postgresql", for the start-up line.
    virtual const char* kind() const = 0;
};

// `db` is "postgresql://..." (or "postgres://...") for PostgreSQL, else a SQLite file
// (":memory:" keeps nothing after the process ends). `connections` is the pool size: the number
// of requests that can use the database at the same moment. Null with `error` set on failure.
std::unique_ptr<RankingStore> openStore(const std::string& db, int connections, std::string& error);

std::unique_ptr<RankingStore> openSqliteStore(const std::string& path, int connections, std::string& error);
// Null with "built without PostgreSQL support" when libpq was not found at build time.
std::unique_ptr<RankingStore> openPostgresStore(const std::string& conninfo, int connections,
                                                std::string& error);

}  // namespace ranking
