// tools/ranking-server over real sockets: counts per stage, updates, bad requests, logging, stop.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <sstream>

#include "../fixtures/net/ReadUntilClosed.h"
#include "ServicesTestUtil.h"

namespace {

struct Reply {
    int status = 0;
    std::string body;
};

int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends `raw` as it is and reads the answer until the server closes.
Reply sendRaw(int port, const std::string& raw) {
    Reply r;
    int fd = connectTo(port);
    if (fd < 0) return r;
    send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
    const std::string got = testnet::readUntilClosed(fd);
    close(fd);
    if (got.rfind("HTTP/1.1 ", 0) == 0) r.status = atoi(got.c_str() + 9);
    size_t end = got.find("\r\n\r\n");
    if (end != std::string::npos) r.body = got.substr(end + 4);
    return r;
}

Reply get(int port, const std::string& target) {
    return sendRaw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n");
}

std::string select(int type, int stage) {
    return "/service/grivlet_process2.php?process=select&gubun=04&type=" + std::to_string(type) +
           "&stage=" + std::to_string(stage);
}

std::string update(int type, int stage, int score) {
    return "/service/grivlet_process2.php?process=update&gubun=04&type=" + std::to_string(type) +
           "&stage=" + std::to_string(stage) + "&score=" + std::to_string(score);
}

class RankingServer {
public:
    explicit RankingServer(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {TILVANE_RANKING_SERVER, "--port", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (!child.start(args)) return;
        std::string line = child.readLine(5);
        if (line.rfind("listening on 127.0.0.1:", 0) == 0) port = atoi(line.c_str() + 23);
    }
    // SIGTERM; the exit status, or -1 when it did not end within two seconds.
    int stop() {
        kill(child.pid, SIGTERM);
        auto start = std::chrono::steady_clock::now();
        int status = 0;
        while (waitpid(child.pid, &status, WNOHANG) == 0) {
            if (svctest::secondsSince(start) > 2) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        child.pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    svctest::Child child;
    int port = 0;
};

}  // namespace

TEST(RankingServer, CountsClearsPerStageAndKeepsThemInTheDatabase) {
    svctest::TempDir dir;
    std::string db = dir.file("ranking.db");
    {
        RankingServer s({"--db", db});
        ASSERT_GT(s.port, 0);
        EXPECT_EQ(get(s.port, select(1, 10)).body, "0");
        Reply u = get(s.port, update(1, 10, 95));
        EXPECT_EQ(u.status, 200);
        EXPECT_EQ(u.body, "OK");
        EXPECT_EQ(get(s.port, update(1, 10, 0)).status, 200);
        EXPECT_EQ(get(s.port, update(2, 10, 12)).status, 200);
        Reply r = get(s.port, select(1, 10));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "2");
        EXPECT_EQ(get(s.port, select(1, 11)).body, "0");
        EXPECT_EQ(get(s.port, select(2, 10)).body, "1");
        EXPECT_EQ(s.stop(), 0);
    }
    RankingServer again({"--db", db});
    ASSERT_GT(again.port, 0);
    EXPECT_EQ(get(again.port, select(1, 10)).body, "2");
    EXPECT_EQ(again.stop(), 0);
}

TEST(RankingServer, RefusesBadRequestsAndLogsWhatItReceived) {
    svctest::TempDir dir;
    std::string logPath = dir.file("requests.log");
    RankingServer s({"--log", logPath});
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
        {"/service/other.php?process=select&gubun=04&type=1&stage=1", 404},
        {"/", 404},
    };
    for (const Case& c : cases) EXPECT_EQ(get(s.port, c.target).status, c.status) << c.target;
    EXPECT_EQ(sendRaw(s.port, "POST " + select(1, 1) + " HTTP/1.1\r\nHost: x\r\n\r\n").status, 405);
    EXPECT_EQ(sendRaw(s.port, "GET " + select(1, 1) + "\r\n\r\n").status, 400);
    EXPECT_EQ(sendRaw(s.port, "GET " + select(1, 1) + " HTTP/1.1\r\nno colon here\r\n\r\n").status, 400);
    // Nothing above was counted, and the server still answers.
    EXPECT_EQ(get(s.port, select(1, 1)).body, "0");

    // A client that connects and sends nothing holds the server only for its read time-out.
    EXPECT_EQ(s.stop(), 0);
    RankingServer quick({"--read-timeout", "0.3", "--log", logPath});
    ASSERT_GT(quick.port, 0);
    int stuck = connectTo(quick.port);
    ASSERT_GE(stuck, 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get(quick.port, select(0, 1)).body, "0");
    EXPECT_LT(svctest::secondsSince(start), 2.0);
    close(stuck);
    EXPECT_EQ(quick.stop(), 0);

    std::ifstream in(logPath);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("GET " + select(1, 1) + " HTTP/1.1\nHost: 127.0.0.1\nUser-Agent: test\n# 200\n"),
              std::string::npos)
        << log.str();
    EXPECT_NE(log.str().find("# 405"), std::string::npos);
}
