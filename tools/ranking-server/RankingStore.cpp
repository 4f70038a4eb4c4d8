// SQLite behind the ranking server; every statement is prepared with bound parameters.
#include "RankingStore.h"

#include <sqlite3.h>

#include <cstdio>

namespace ranking {

// Keeps one row per clear in a SQLite table and answers how many rows a stage has. open must
// succeed before the other calls, because it creates the table and prepares the two statements
// that countClears and addClear reuse. The statements are finalized before the connection, which
// SQLite will not close while any remain.
RankingStore::~RankingStore() {
    sqlite3_finalize(_count);
    sqlite3_finalize(_insert);
    if (_db) sqlite3_close(_db);
}

bool RankingStore::open(const std::string& path, std::string& error) {
    if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and the message is read from
        // it; the destructor closes it.
        error = _db ? sqlite3_errmsg(_db) : "out of memory";
        return false;
    }
    const char* schema =
        "CREATE TABLE IF NOT EXISTS clears ("
        "  id INTEGER PRIMARY KEY,"
        "  type INTEGER NOT NULL,"
        "  stage INTEGER NOT NULL,"
        "  score INTEGER NOT NULL,"
        "  created INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS clears_by_stage ON clears(type, stage);";
    char* msg = nullptr;
    if (sqlite3_exec(_db, schema, nullptr, nullptr, &msg) != SQLITE_OK) {
        error = msg ? msg : "schema failed";
        sqlite3_free(msg);
        return false;
    }
    if (sqlite3_prepare_v2(_db, "SELECT COUNT(*) FROM clears WHERE type = ?1 AND stage = ?2", -1, &_count,
                           nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(_db,
                           "INSERT INTO clears(type, stage, score, created) "
                           "VALUES (?1, ?2, ?3, CAST(strftime('%s', 'now') AS INTEGER))",
                           -1, &_insert, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(_db);
        return false;
    }
    return true;
}

int64_t RankingStore::countClears(int type, int stage) {
    sqlite3_reset(_count);
    sqlite3_bind_int(_count, 1, type);
    sqlite3_bind_int(_count, 2, stage);
    // COUNT(*) gives one row even for a stage without clears, so anything but a row is an error,
    // not a zero.
    if (sqlite3_step(_count) != SQLITE_ROW) {
        fprintf(stderr, "ranking-server: count failed: %s\n", sqlite3_errmsg(_db));
        return -1;
    }
    int64_t n = sqlite3_column_int64(_count, 0);
    // Ends the read, which would otherwise stay open until the next call.
    sqlite3_reset(_count);
    return n;
}

bool RankingStore::addClear(int type, int stage, int score) {
    sqlite3_reset(_insert);
    sqlite3_bind_int(_insert, 1, type);
    sqlite3_bind_int(_insert, 2, stage);
    sqlite3_bind_int(_insert, 3, score);
    bool ok = sqlite3_step(_insert) == SQLITE_DONE;
    // The message is read before the reset and belongs to the failed step.
    if (!ok) fprintf(stderr, "ranking-server: insert failed: %s\n", sqlite3_errmsg(_db));
    sqlite3_reset(_insert);
    return ok;
}

}  // namespace ranking
