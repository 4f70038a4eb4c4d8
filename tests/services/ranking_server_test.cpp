// tools/ranking-server over real sockets: counts per stage, refusals, limits, logging, idle and
// slow clients, many clients at once, stored data from older versions, signals.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "RankingServerProcess.h"

using svctest::get;
using svctest::RankingServerProcess;
using svctest::Reply;
using svctest::selectTarget;
using svctest::sendRaw;
using svctest::updateTarget;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(RankingServer, CountsClearsPerStageAndKeepsThemInTheDatabase) {
    svctest::TempDir dir;
    std::string db = dir.file("ranking.db");
    {
        RankingServerProcess s({"--db", db});
        ASSERT_GT(s.port, 0);
        EXPECT_EQ(get(s.port, selectTarget(1, 10)).body, "0");
        Reply u = get(s.port, updateTarget(1, 10, 95));
        EXPECT_EQ(u.status, 200);
        EXPECT_EQ(u.body, "OK");
        // An open stage passed on the stage list is reported with 0 and counts.
        EXPECT_EQ(get(s.port, updateTarget(1, 10, 0)).status, 200);
        EXPECT_EQ(get(s.port, updateTarget(2, 10, 12)).status, 200);
        Reply r = get(s.port, selectTarget(1, 10));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "2");
        EXPECT_EQ(get(s.port, selectTarget(1, 11)).body, "0");
        EXPECT_EQ(get(s.port, selectTarget(2, 10)).body, "1");
        EXPECT_EQ(s.stop(), 0);
    }
    RankingServerProcess again({"--db", db});
    ASSERT_GT(again.port, 0);
    EXPECT_EQ(get(again.port, selectTarget(1, 10)).body, "2");
    EXPECT_EQ(again.stop(), 0);
    // The file is in WAL mode, so readers never wait for the writer.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    sqlite3_close(h);
}

TEST(RankingServer, ADatabaseOfAnOlderVersionGetsItsCountersFromItsClears) {
    svctest::TempDir dir;
    std::string db = dir.file("old.db");
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h,
                           "CREATE TABLE clears (id INTEGER PRIMARY KEY, type INTEGER NOT NULL,"
                           " stage INTEGER NOT NULL, score INTEGER NOT NULL, created INTEGER NOT NULL);"
                           "INSERT INTO clears(type, stage, score, created) VALUES"
                           " (0, 1, 30, 0), (0, 1, 31, 0), (0, 1, 32, 0), (3, 80, 9, 0);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    for (int run = 0; run < 2; ++run) {  // the second start must not count them again
        RankingServerProcess s({"--db", db});
        ASSERT_GT(s.port, 0);
        EXPECT_EQ(get(s.port, selectTarget(0, 1)).body, std::to_string(3 + run));
        EXPECT_EQ(get(s.port, selectTarget(3, 80)).body, "1");
        EXPECT_EQ(get(s.port, updateTarget(0, 1, 40)).status, 200);
        EXPECT_EQ(s.stop(), 0);
    }
}

TEST(RankingServer, RefusesBadRequestsAndLogsEachOnOneLine) {
    svctest::TempDir dir;
    std::string logPath = dir.file("requests.log");
    RankingServerProcess s({"--log", logPath});
    ASSERT_GT(s.port, 0);
    const std::string p = "/service/grivlet_process2.php";
    struct Case {
        std::string target;
        int status;
    } cases[] = {
        {p, 400},
        {p + "?process=select&gubun=04&type=1", 400},
        {p + "?process=select&gubun=04&type=5&stage=1", 400},
        {p + "?process=select&gubun=04&type=-1&stage=1", 400},
        {p + "?process=select&gubun=04&type=1&stage=0", 400},
        {p + "?process=select&gubun=05&type=1&stage=1", 400},
        {p + "?process=delete&gubun=04&type=1&stage=1", 400},
        {p + "?process=select&gubun=04&type=1&stage=1%3B%20DROP%20TABLE%20clears", 400},
        {p + "?process=select&gubun=04&type=1&stage=1&stage=2", 400},
        {p + "?process=select&gubun=04&type=1&stage=1&score=3", 400},
        {p + "?process=update&gubun=04&type=1&stage=1", 400},
        {p + "?process=update&gubun=04&type=1&stage=1&score=9999999999", 400},
        {p + "?process=select&gubun=04&type=1&stage=1&extra=1", 400},
        {p + "?process=select&gubun=04&type=1&stage=%zz", 400},
        // The catalogue: 160, 160, 80, 80 and 80 stages.
        {selectTarget(0, 160), 200},
        {selectTarget(0, 161), 400},
        {selectTarget(4, 80), 200},
        {selectTarget(4, 81), 400},
        {updateTarget(2, 81, 10), 400},
        // The board's clock stops at 99:59:59.
        {updateTarget(1, 1, 359999), 200},
        {updateTarget(1, 1, 360000), 400},
        {"/service/other.php?process=select&gubun=04&type=1&stage=1", 404},
        {"/", 404},
    };
    for (const Case& c : cases) EXPECT_EQ(get(s.port, c.target).status, c.status) << c.target;
    EXPECT_EQ(
        sendRaw(s.port, "POST " + selectTarget(1, 1) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            .status,
        405);
    EXPECT_EQ(sendRaw(s.port, "GET " + selectTarget(1, 1) + " HTTP/1.1\r\nno colon here\r\n\r\n").status,
              400);
    // A body the protocol never has, past the cap: refused without being read.
    EXPECT_EQ(sendRaw(s.port, "GET " + updateTarget(1, 2, 5) +
                                  " HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n")
                  .status,
              413);
    // A header block past the cap is refused too, and the server goes on.
    const Reply huge = sendRaw(s.port, "GET " + updateTarget(1, 2, 5) + " HTTP/1.1\r\nHost: x\r\nX-Big: " +
                                           std::string(20000, 'a') + "\r\n\r\n");
    EXPECT_TRUE(huge.status == 431 || huge.status == 413 || huge.status == 400 || huge.status == 0)
        << huge.status;
    // Only the two good updates were counted.
    EXPECT_EQ(get(s.port, selectTarget(1, 1)).body, "1");
    EXPECT_EQ(get(s.port, selectTarget(1, 2)).body, "0");
    // Outside bytes in a header reach the log escaped, never as a line of their own.
    EXPECT_EQ(sendRaw(s.port, "GET " + selectTarget(0, 2) +
                                  " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nUser-Agent: "
                                  "a\"b\\c\xff\x01z\r\nContent-Type: text/html\r\n\r\n")
                  .status,
              200);
    EXPECT_EQ(s.stop(), 0);

    const std::string log = readFile(logPath);
    std::vector<std::string> lines;
    std::stringstream in(log);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // One line per request that got as far as its request line (the oversized head may not).
    EXPECT_GE(lines.size(), std::size(cases) + 4);
    for (const auto& l : lines) {
        EXPECT_TRUE(std::regex_search(
            l, std::regex("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z 127\\.0\\.0\\.1 \"")))
            << l;
        for (unsigned char c : l) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << l;
    }
    EXPECT_NE(log.find("127.0.0.1 \"GET " + selectTarget(0, 161) + " HTTP/1.1\" 400 "), std::string::npos)
        << log;
    EXPECT_NE(log.find("why=\"no stage 161 of type 0\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"POST " + selectTarget(1, 1) + " HTTP/1.1\" 405 "), std::string::npos) << log;
    EXPECT_NE(log.find("\"GET " + updateTarget(1, 1, 359999) + " HTTP/1.1\" 200 2 "), std::string::npos)
        << log;
    EXPECT_NE(log.find("ct=\"text/html\" ua=\"a\\x22b\\\\c\\xff\\x01z\""), std::string::npos) << log;
}

TEST(RankingServer, UpdatesFromOneAddressAreLimitedAndSelectsAreNot) {
    RankingServerProcess s({"--update-rate", "1", "--update-burst", "3"});
    ASSERT_GT(s.port, 0);
    std::vector<int> statuses;
    for (int i = 0; i < 5; ++i) statuses.push_back(get(s.port, updateTarget(0, 5, 20)).status);
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 429, 429}));
    for (int i = 0; i < 20; ++i) ASSERT_EQ(get(s.port, selectTarget(0, 5)).body, "3");
    // A second later one more token has come in.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(get(s.port, updateTarget(0, 5, 20)).status, 200);
    EXPECT_EQ(get(s.port, updateTarget(0, 5, 20)).status, 429);
    EXPECT_EQ(get(s.port, selectTarget(0, 5)).body, "4");
    EXPECT_EQ(s.stop(), 0);
}

TEST(RankingServer, IdleAndSlowConnectionsDelayNoOtherClient) {
    RankingServerProcess s({"--threads", "2", "--timeout", "2"});
    ASSERT_GT(s.port, 0);
    // 100 connections that never send a byte, and 10 that stop in the middle of their request line.
    std::vector<int> held;
    for (int i = 0; i < 100; ++i) held.push_back(svctest::connectTo(s.port));
    for (int i = 0; i < 10; ++i) {
        int fd = svctest::connectTo(s.port);
        const std::string part = "GET /service/grivlet_process2.php?process=sel";
        send(fd, part.data(), part.size(), MSG_NOSIGNAL);
        held.push_back(fd);
    }
    for (int fd : held) ASSERT_GE(fd, 0);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(get(s.port, updateTarget(3, 7, 33)).status, 200);
    EXPECT_EQ(get(s.port, selectTarget(3, 7)).body, "20");
    // Twenty-one requests, each well under a millisecond of work: far below one idle time-out.
    EXPECT_LT(svctest::secondsSince(start), 1.0);

    // Several requests on one kept-alive connection.
    svctest::KeptAlive c(s.port);
    ASSERT_TRUE(c.ok());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.get(updateTarget(3, 8, 1)).status, 200);
    EXPECT_EQ(c.get(selectTarget(3, 8)).body, "3");

    // The idle ones are closed by the server after its time-out.
    pollfd p{held[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 4000), 1);
    char b;
    EXPECT_EQ(recv(held[0], &b, 1, 0), 0);
    for (int fd : held) close(fd);
    // Stopping does not wait for anyone.
    EXPECT_EQ(s.stop(2), 0);
}

TEST(RankingServer, ManyClientsAtOnceCountEveryUpdateExactly) {
    svctest::TempDir dir;
    RankingServerProcess s({"--db", dir.file("many.db"), "--threads", "4", "--update-rate", "0"});
    ASSERT_GT(s.port, 0);
    svctest::hammer({s.port}, 12, 150);
    EXPECT_EQ(s.stop(), 0);
}

TEST(RankingServer, ReopensItsLogOnHangUpAndStopsOnTerminate) {
    svctest::TempDir dir;
    const std::string logPath = dir.file("access.log");
    RankingServerProcess s({"--log", logPath});
    ASSERT_GT(s.port, 0);
    EXPECT_EQ(get(s.port, selectTarget(0, 1)).status, 200);
    // What logrotate does: move the file away, then ask for a new one.
    ASSERT_EQ(rename(logPath.c_str(), dir.file("access.log.1").c_str()), 0);
    kill(s.child.pid, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(get(s.port, selectTarget(0, 2)).status, 200);
    // A connection left open does not hold the stop.
    int idle = svctest::connectTo(s.port);
    EXPECT_EQ(s.stop(2), 0);
    close(idle);
    const std::string old = readFile(dir.file("access.log.1")), fresh = readFile(logPath);
    EXPECT_NE(old.find(selectTarget(0, 1)), std::string::npos) << old;
    EXPECT_EQ(old.find(selectTarget(0, 2)), std::string::npos) << old;
    EXPECT_NE(fresh.find(selectTarget(0, 2)), std::string::npos) << fresh;
}

TEST(RankingServer, OptionsHelpVersionAndMistakes) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // expected at the start of stdout
    } cases[] = {
        {{"--help"}, 0, "usage: ranking-server"},
        {{"--version"}, 0, "ranking-server 2."},
        {{"--port", "70000"}, 2, ""},
        {{"--threads", "0"}, 2, ""},
        {{"--bogus", "1"}, 2, ""},
        {{"--port"}, 2, ""},
        {{"--bind", "localhost"}, 1, ""},  // numeric addresses only
        {{"--catalogue", "/nonexistent"}, 1, ""},
        {{"--db", "/nonexistent/dir/x.db"}, 1, ""},
    };
    for (const Case& c : cases) {
        svctest::Child child;
        std::vector<std::string> args = {TILVANE_RANKING_SERVER};
        if (c.args[0] != "--help" && c.args[0] != "--version") args.insert(args.end(), {"--port", "0"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_TRUE(child.start(args));
        const std::string out = child.readAll();
        const int status = child.wait();
        EXPECT_TRUE(WIFEXITED(status)) << c.args[0];
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args[0];
        EXPECT_EQ(out.rfind(c.out, 0), 0u) << c.args[0] << ": " << out;
    }
}

TEST(RankingServer, ListensOnTheIpv6LoopbackWhenBoundThere) {
    // Machines without IPv6 cannot run this at all.
    const int probe = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool v6 = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (probe >= 0) close(probe);
    if (!v6) GTEST_SKIP() << "no IPv6 loopback on this machine";

    svctest::Child child;
    ASSERT_TRUE(child.start({TILVANE_RANKING_SERVER, "--bind", "::1", "--port", "0"}));
    const std::string line = child.readLine(10);
    ASSERT_EQ(line.rfind("listening on [::1]:", 0), 0u) << line;
    a.sin6_port = htons(static_cast<uint16_t>(atoi(line.c_str() + 19)));
    const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string raw =
        "GET " + updateTarget(4, 80, 1) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
    const Reply r = svctest::parseReply(testnet::readUntilClosed(fd));
    close(fd);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "OK");
}
