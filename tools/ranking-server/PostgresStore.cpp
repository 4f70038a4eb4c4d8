// PostgreSQL behind the ranking server: any number of server processes share one database; the
// counter of a stage moves by INSERT ... ON CONFLICT DO UPDATE in the statement that records the clear.
#include "RankingStore.h"

#ifdef RANKING_WITH_POSTGRES

#include <libpq-fe.h>

#include <cstdio>
#include <string>

#include "ConnectionPool.h"

namespace ranking {
namespace {

// Creating the tables is serialised across processes that start at the same moment.
constexpr const char* kSchema =
    "BEGIN;"
    "SELECT pg_advisory_xact_lock(7262011);"
    "CREATE TABLE IF NOT EXISTS clears ("
    "  id BIGSERIAL PRIMARY KEY,"
    "  type SMALLINT NOT NULL,"
    "  stage INTEGER NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  created TIMESTAMPTZ NOT NULL DEFAULT now());"
    "CREATE TABLE IF NOT EXISTS counters ("
    "  type SMALLINT NOT NULL,"
    "  stage INTEGER NOT NULL,"
    "  clears BIGINT NOT NULL,"
    "  PRIMARY KEY (type, stage));"
    "COMMIT;";

// One statement is one transaction: the clear and its counter are written together or not at all.
constexpr const char* kAdd =
    "WITH clear AS (INSERT INTO clears(type, stage, score) VALUES ($1, $2, $3)) "
    "INSERT INTO counters(type, stage, clears) VALUES ($1, $2, 1) "
    "ON CONFLICT (type, stage) DO UPDATE SET clears = counters.clears + 1";
constexpr const char* kCount = "SELECT clears FROM counters WHERE type = $1 AND stage = $2";

struct PgConn {
    PGconn* conn = nullptr;
    ~PgConn() {
        if (conn) PQfinish(conn);
    }
};

bool prepareAll(PGconn* c, std::string& error) {
    for (auto [name, sql] : {std::pair{"add", kAdd}, std::pair{"count", kCount}}) {
        PGresult* r = PQprepare(c, name, sql, 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) error = PQerrorMessage(c);
        PQclear(r);
        if (!ok) return false;
    }
    return true;
}

std::string oneLine(const char* msg) {
    std::string s = msg ? msg : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    for (char& ch : s)
        if (ch == '\n') ch = ' ';
    return s;
}

class PostgresStore : public RankingStore {
public:
    bool open(const std::string& conninfo, int connections, std::string& error) {
        _conninfo = conninfo;
        for (int i = 0; i < connections; ++i) {
            auto c = std::make_unique<PgConn>();
            c->conn = PQconnectdb(conninfo.c_str());
            if (PQstatus(c->conn) != CONNECTION_OK) {
                error = oneLine(PQerrorMessage(c->conn));
                return false;
            }
            if (i == 0) {
                PGresult* r = PQexec(c->conn, kSchema);
                const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
                PQclear(r);
                if (!ok) {
                    error = oneLine(PQerrorMessage(c->conn));
                    return false;
                }
            }
            if (!prepareAll(c->conn, error)) {
                error = oneLine(error.c_str());
                return false;
            }
            _pool.add(std::move(c));
        }
        return true;
    }

    int64_t countClears(int type, int stage) override {
        auto c = _pool.take();
        if (!ready(*c)) return -1;
        const std::string t = std::to_string(type), s = std::to_string(stage);
        const char* params[2] = {t.c_str(), s.c_str()};
        PGresult* r = PQexecPrepared(c->conn, "count", 2, params, nullptr, nullptr, 0);
        int64_t n = -1;
        if (PQresultStatus(r) == PGRES_TUPLES_OK)
            n = PQntuples(r) == 0 ? 0 : std::stoll(PQgetvalue(r, 0, 0));
        else
            fprintf(stderr, "ranking-server: count failed: %s\n", oneLine(PQerrorMessage(c->conn)).c_str());
        PQclear(r);
        return n;
    }

    bool addClear(int type, int stage, int score) override {
        auto c = _pool.take();
        if (!ready(*c)) return false;
        const std::string t = std::to_string(type), s = std::to_string(stage), sc = std::to_string(score);
        const char* params[3] = {t.c_str(), s.c_str(), sc.c_str()};
        PGresult* r = PQexecPrepared(c->conn, "add", 3, params, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            fprintf(stderr, "ranking-server: recording a clear failed: %s\n",
                    oneLine(PQerrorMessage(c->conn)).c_str());
        PQclear(r);
        return ok;
    }

    const char* kind() const override { return "postgresql"; }

private:
    // A connection the database dropped (a restart, a fail-over) is made again before the next
    // statement; a statement is never repeated, so a clear is never recorded twice.
    bool ready(PgConn& c) {
        if (PQstatus(c.conn) == CONNECTION_OK) return true;
        PQreset(c.conn);
        std::string error;
        if (PQstatus(c.conn) == CONNECTION_OK && prepareAll(c.conn, error)) return true;
        fprintf(stderr, "ranking-server: the database connection is down: %s\n",
                oneLine(PQerrorMessage(c.conn)).c_str());
        return false;
    }

    std::string _conninfo;
    ConnectionPool<PgConn> _pool;
};

}  // namespace

std::unique_ptr<RankingStore> openPostgresStore(const std::string& conninfo, int connections,
                                                std::string& error) {
    auto s = std::make_unique<PostgresStore>();
    if (!s->open(conninfo, connections, error)) return nullptr;
    return s;
}

}  // namespace ranking

#else

namespace ranking {

std::unique_ptr<RankingStore> openPostgresStore(const std::string&, int, std::string& error) {
    error = "built without PostgreSQL support (libpq-dev was missing)";
    return nullptr;
}

}  // namespace ranking

#endif
