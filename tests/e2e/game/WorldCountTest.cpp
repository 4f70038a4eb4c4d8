// The world count of a stage from tools/ranking-server on loopback: shown on the play screen and in
// the success popup, and the player's own clear reported back with its time.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace game
