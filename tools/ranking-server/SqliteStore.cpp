// SQLite behind the ranking server: WAL, a counter row per stage, every statement prepared with
// bound parameters.
#include <sqlite3.h>

#include <cstdio>
#include <mutex>

#include "ConnectionPool.h"
#include "RankingStore.h"

namespace ranking {
namespace {

// How long a statement waits for another process's lock (a backup, a second server on the same
// file) before it is reported as an error.
constexpr int kBusyTimeoutMs = 5000;

struct SqliteConn {
    sqlite3* db = nullptr;
    sqlite3_stmt* count = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* bump = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;

    ~SqliteConn() {
        for (sqlite3_stmt* s : {count, begin, insert, bump, commit, rollback}) sqlite3_finalize(s);
        if (db) sqlite3_close(db);
    }
};

bool exec(sqlite3* db, const char* sql, std::string& error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    error = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    return false;
}

bool prepare(sqlite3* db, const char* sql, sqlite3_stmt** out, std::string& error) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) == SQLITE_OK) return true;
    error = sqlite3_errmsg(db);
    return false;
}

// Older databases hold only the clears; their counters are built once from them, in the same
// transaction that creates the counter table, so no clear is counted twice or missed.
constexpr const char* kSchema =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS clears ("
    "  id INTEGER PRIMARY KEY,"
    "  type INTEGER NOT NULL,"
    "  stage INTEGER NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  created INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS clears_by_stage ON clears(type, stage);"
    "CREATE TABLE IF NOT EXISTS counters ("
    "  type INTEGER NOT NULL,"
    "  stage INTEGER NOT NULL,"
    "  clears INTEGER NOT NULL,"
    "  PRIMARY KEY (type, stage)) WITHOUT ROWID;"
    "INSERT INTO counters(type, stage, clears)"
    "  SELECT type, stage, COUNT(*) FROM clears"
    "  WHERE NOT EXISTS (SELECT 1 FROM counters) GROUP BY type, stage;"
    "COMMIT;";

std::unique_ptr<SqliteConn> connect(const std::string& path, bool first, std::string& error) {
    auto c = std::make_unique<SqliteConn>();
    if (sqlite3_open_v2(path.c_str(), &c->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        error = c->db ? sqlite3_errmsg(c->db) : "out of memory";
        return nullptr;
    }
    sqlite3_busy_timeout(c->db, kBusyTimeoutMs);
    // WAL lets readers go on while one writer appends; NORMAL syncs at checkpoints only, so a
    // power loss may take the last moments' clears but never corrupts the file.
    if (!exec(c->db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", error)) return nullptr;
    if (first && !exec(c->db, kSchema, error)) {
        exec(c->db, "ROLLBACK;", error);
        return nullptr;
    }
    if (!prepare(c->db, "SELECT clears FROM counters WHERE type = ?1 AND stage = ?2", &c->count, error) ||
        !prepare(c->db, "BEGIN IMMEDIATE", &c->begin, error) ||
        !prepare(c->db,
                 "INSERT INTO clears(type, stage, score, created) "
                 "VALUES (?1, ?2, ?3, CAST(strftime('%s', 'now') AS INTEGER))",
                 &c->insert, error) ||
        !prepare(c->db,
                 "INSERT INTO counters(type, stage, clears) VALUES (?1, ?2, 1) "
                 "ON CONFLICT(type, stage) DO UPDATE SET clears = clears + 1",
                 &c->bump, error) ||
        !prepare(c->db, "COMMIT", &c->commit, error) || !prepare(c->db, "ROLLBACK", &c->rollback, error))
        return nullptr;
    return c;
}

bool stepDone(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE;
}

class SqliteStore : public RankingStore {
public:
    bool open(const std::string& path, int connections, std::string& error) {
        // Each connection to ":memory:" would be a database of its own: one connection then.
        if (path == ":memory:" || path.empty()) connections = 1;
        for (int i = 0; i < connections; ++i) {
            auto c = connect(path, i == 0, error);
            if (!c) return false;
            _pool.add(std::move(c));
        }
        return true;
    }

    int64_t countClears(int type, int stage) override {
        auto c = _pool.take();
        sqlite3_bind_int(c->count, 1, type);
        sqlite3_bind_int(c->count, 2, stage);
        const int rc = sqlite3_step(c->count);
        int64_t n = -1;
        if (rc == SQLITE_ROW)
            n = sqlite3_column_int64(c->count, 0);
        else if (rc == SQLITE_DONE)
            n = 0;
        else
            fprintf(stderr, "ranking-server: count failed: %s\n", sqlite3_errmsg(c->db));
        sqlite3_reset(c->count);
        return n;
    }

    bool addClear(int type, int stage, int score) override {
        auto c = _pool.take();
        // One writer at a time inside this process: SQLite would serialise them anyway, but its
        // busy handler sleeps in steps of milliseconds where a mutex hands over at once.
        std::lock_guard<std::mutex> lock(_writer);
        if (!stepDone(c->begin)) {
            fprintf(stderr, "ranking-server: begin failed: %s\n", sqlite3_errmsg(c->db));
            return false;
        }
        sqlite3_bind_int(c->insert, 1, type);
        sqlite3_bind_int(c->insert, 2, stage);
        sqlite3_bind_int(c->insert, 3, score);
        sqlite3_bind_int(c->bump, 1, type);
        sqlite3_bind_int(c->bump, 2, stage);
        if (stepDone(c->insert) && stepDone(c->bump) && stepDone(c->commit)) return true;
        fprintf(stderr, "ranking-server: recording a clear failed: %s\n", sqlite3_errmsg(c->db));
        stepDone(c->rollback);
        return false;
    }

    const char* kind() const override { return "sqlite"; }

private:
    ConnectionPool<SqliteConn> _pool;
    std::mutex _writer;
};

}  // namespace

std::unique_ptr<RankingStore> openSqliteStore(const std::string& path, int connections, std::string& error) {
    auto s = std::make_unique<SqliteStore>();
    if (!s->open(path, connections, error)) return nullptr;
    return s;
}

std::unique_ptr<RankingStore> openStore(const std::string& db, int connections, std::string& error) {
    if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0)
        return openPostgresStore(db, connections, error);
    return openSqliteStore(db, connections, error);
}

}  // namespace ranking
