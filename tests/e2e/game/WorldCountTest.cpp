// The world count of a stage from tools/ranking-server on loopback: shown on the play screen and in
// the success popup, and the player's own clear reported back with its time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "GameE2e.h"

namespace game {
namespace {

TEST(WorldCount, ComesFromTheRankingServerAndTheClearIsReportedWithItsTime) {
    Player player;
    RankingServer server;
    ASSERT_TRUE(server.start(player.workFile("ranking.log"))) << "ranking-server did not start";
    // Other players' clears, as the service would have them: 42 of 5x5 stage 1, 7 of stage 2.
    for (int i = 0; i < 42; ++i) ASSERT_TRUE(server.reportClear(0, 1, 30 + i));
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(server.reportClear(0, 2, 50));
    ASSERT_EQ(server.clears(0, 1), 42);
    ASSERT_EQ(server.clears(0, 3), 0);
    player.setRankingUrl(server.url());
    player.writeSettings(seasonedPlayer());

    Script run;
    run.titleToStageList();
    // The count comes in the background and is shown 1.5 s after the board is built.
    run.tap(stageIcon(0)).wait(1.8).dump("board.json").shot("board.png");
    run.taps(solvingTaps(shipped(0).stages.at(0), true)).wait(2.9).dump("success.json");
    run.tap(kSuccessNext).wait(2.0).dump("next.json");
    run.quit();
    player.play(run);

    Json board = player.tree("board.json");
    EXPECT_NE(withText(board, "000042 broken"), nullptr)
        << "labels: " << ::testing::PrintToString(labelTexts(board));
    Json success = player.tree("success.json");
    EXPECT_NE(withText(success, "WORLD 000042 broken"), nullptr)
        << "labels: " << ::testing::PrintToString(labelTexts(success));
    const Json* record =
        findFirst(success, [](const Json& n) { return text(n).rfind("YOU RECORD  ", 0) == 0; });
    ASSERT_NE(record, nullptr);
    std::smatch m;
    const std::string recordText = text(*record);
    ASSERT_TRUE(std::regex_match(recordText, m, std::regex("YOU RECORD  ([0-9]{2}):([0-9]{2})")))
        << recordText;
    const int seconds = std::stoi(m[1]) * 60 + std::stoi(m[2]);
    EXPECT_NE(withText(player.tree("next.json"), "000007 broken"), nullptr)
        << "labels: " << ::testing::PrintToString(labelTexts(player.tree("next.json")));

    // The clear went to the service with the time the popup showed, and counts now. (The log is
    // read before this test asks the server anything itself.)
    const std::string requests = e2e::readFile(player.workFile("ranking.log"));
    const std::string update =
        "GET /service/grivlet_process2.php?process=update&gubun=04&type=0&stage=1&score=" +
        std::to_string(seconds) + " HTTP/1.1";
    EXPECT_NE(requests.find(update), std::string::npos) << requests;
    EXPECT_NE(
        requests.find("GET /service/grivlet_process2.php?process=select&gubun=04&type=0&stage=2 HTTP/1.1"),
        std::string::npos);
    EXPECT_EQ(server.clears(0, 1), 43);
    EXPECT_EQ(server.clears(0, 2), 7);
    // Every request of the game carries its headers as well-formed lines.
    EXPECT_NE(requests.find("ct=\"text/html\" ua=\"Mozilla/5.0 (compatible; MSIE 5.0;* Windows NT)\"\n"),
              std::string::npos);
    EXPECT_EQ(requests.find("\\x0d"), std::string::npos) << "a stray CR reached the service";
}

// Without an answer (nothing listens) the play screen shows the count it had: 0 after a start.
TEST(WorldCount, NoServiceShowsZero) {
    Player player;
    player.writeSettings(seasonedPlayer());
    Script run;
    run.titleToStageList().tap(stageIcon(0)).wait(1.8).dump("board.json");
    player.play(run);
    EXPECT_NE(withText(player.tree("board.json"), "000000 broken"), nullptr);
    EXPECT_NE(player.log().find("callback called[0]"), std::string::npos) << "the failed request is reported";
}

// A service that takes the connection and never answers holds the solve report past a crash; the
// next start sends it, and the service counts it once.
TEST(WorldCount, AReportTheServiceNeverAnsweredSurvivesAKillAndGoesAtTheNextStart) {
    Player player;
    const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(silent, 16), 0);  // connections complete in the backlog; nobody reads them
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    player.setRankingUrl("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/");
    player.writeSettings(seasonedPlayer());

    Script run;
    run.titleToStageList();
    run.tap(stageIcon(0)).wait(1.8);
    run.taps(solvingTaps(shipped(0).stages.at(0), true)).wait(2.9).dump("success.json");
    run.abort();
    player.play(run, true);
    close(silent);
    const std::string pendingFile = player.dataDir() + "/pending_reports.txt";
    const std::string pending = e2e::readFile(pendingFile);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(pending, m, std::regex("0,1,([0-9]+)\n"))) << pending;

    RankingServer server;
    ASSERT_TRUE(server.start(player.workFile("ranking.log"))) << "ranking-server did not start";
    player.setRankingUrl(server.url());
    Script again;
    again.wait(3.0).quit();
    player.play(again);
    EXPECT_EQ(server.clears(0, 1), 1) << player.log();
    const std::string requests = e2e::readFile(player.workFile("ranking.log"));
    EXPECT_NE(
        requests.find("\"GET /service/grivlet_process2.php?process=update&gubun=04&type=0&stage=1&score=" +
                      m[1].str() + " HTTP/1.1\" 200 "),
        std::string::npos)
        << requests;
    EXPECT_EQ(e2e::readFile(pendingFile), "") << "acknowledged, so never sent again";
}

}  // namespace
}  // namespace game
