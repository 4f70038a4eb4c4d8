// tools/ranking-server on a real PostgreSQL started for the test: two server processes share one
// database, every update from many clients is counted once, and the counts outlive the servers.
#include <gtest/gtest.h>

#include "RankingServerProcess.h"
#include "TempPostgres.h"

using svctest::get;
using svctest::RankingServerProcess;
using svctest::selectTarget;
using svctest::updateTarget;

TEST(RankingServerPostgres, TwoServersOnOneDatabaseCountEveryUpdateExactlyOnce) {
    ranking::TempPostgres pg;
    // Durability is not under test: without fsync the cluster starts and runs in a fraction of the time.
    const std::string why = pg.start({"fsync=off", "synchronous_commit=off", "full_page_writes=off"});
    if (why.rfind("PostgreSQL is not installed", 0) == 0) GTEST_SKIP() << why;
    ASSERT_EQ(why, "");

    RankingServerProcess a({"--db", pg.uri(), "--threads", "4", "--update-rate", "0"});
    RankingServerProcess b({"--db", pg.uri(), "--threads", "4", "--update-rate", "0"});
    ASSERT_GT(a.port, 0);
    ASSERT_GT(b.port, 0);
    EXPECT_EQ(get(a.port, selectTarget(2, 1)).body, "0");
    svctest::hammer({a.port, b.port}, 12, 100);
    // The same checks as on SQLite: the catalogue and the score range hold here too.
    EXPECT_EQ(get(a.port, updateTarget(2, 81, 5)).status, 400);
    EXPECT_EQ(get(b.port, updateTarget(2, 1, 360000)).status, 400);
    const std::string before = get(a.port, selectTarget(2, 3)).body;
    EXPECT_EQ(a.stop(), 0);
    EXPECT_EQ(b.stop(), 0);

    RankingServerProcess again({"--db", pg.uri()});
    ASSERT_GT(again.port, 0);
    EXPECT_EQ(get(again.port, selectTarget(2, 3)).body, before);
    EXPECT_EQ(get(again.port, updateTarget(2, 3, 77)).status, 200);
    EXPECT_EQ(get(again.port, selectTarget(2, 3)).body, std::to_string(std::stoi(before) + 1));
    EXPECT_EQ(again.stop(), 0);
}

TEST(RankingServerPostgres, AnUnreachableDatabaseStopsTheStartWithoutShowingItsPassword) {
    svctest::Child child;
    // Through a shell, to read what the server says on stderr.
    ASSERT_TRUE(child.start(
        {"/bin/sh", "-c",
         std::string("exec '") + TILVANE_RANKING_SERVER +
             "' --port 0 --db 'postgresql://player:s3cret@127.0.0.1:1/ranking?connect_timeout=2' 2>&1"}));
    const std::string out = child.readAll();
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(out.find("cannot open the database postgresql://player:***@127.0.0.1:1/ranking"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
    EXPECT_EQ(out.find("listening on"), std::string::npos) << out;
}
