// tools/ranking-server as a child of a test: started on a free loopback port, spoken to over
// real sockets (one request per connection, or several on one kept-alive connection).
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../fixtures/net/ReadUntilClosed.h"
#include "ServicesTestUtil.h"

namespace svctest {

struct Reply {
    int status = 0;
    std::string body;
};

inline int connectTo(int port) {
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

inline Reply parseReply(const std::string& got) {
    Reply r;
    if (got.rfind("HTTP/1.1 ", 0) == 0 || got.rfind("HTTP/1.0 ", 0) == 0) r.status = atoi(got.c_str() + 9);
    size_t end = got.find("\r\n\r\n");
    if (end != std::string::npos) r.body = got.substr(end + 4);
    return r;
}

// Sends `raw` as it is and reads the answer until the server closes.
inline Reply sendRaw(int port, const std::string& raw) {
    int fd = connectTo(port);
    if (fd < 0) return {};
    send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
    const std::string got = testnet::readUntilClosed(fd);
    close(fd);
    return parseReply(got);
}

inline Reply get(int port, const std::string& target) {
    return sendRaw(port, "GET " + target +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\nConnection: close\r\n\r\n");
}

inline std::string selectTarget(int type, int stage) {
    return "/service/grivlet_process2.php?process=select&gubun=04&type=" + std::to_string(type) +
           "&stage=" + std::to_string(stage);
}

inline std::string updateTarget(int type, int stage, int score) {
    return "/service/grivlet_process2.php?process=update&gubun=04&type=" + std::to_string(type) +
           "&stage=" + std::to_string(stage) + "&score=" + std::to_string(score);
}

// One kept-alive connection: each call sends a request and reads exactly its answer.
class KeptAlive {
public:
    explicit KeptAlive(int port) : _fd(connectTo(port)) {}
    ~KeptAlive() {
        if (_fd >= 0) close(_fd);
    }
    bool ok() const { return _fd >= 0; }
    Reply get(const std::string& target) {
        const std::string raw = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (send(_fd, raw.data(), raw.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(raw.size())) return {};
        // Head up to the blank line, then Content-Length bytes.
        std::string got;
        size_t headEnd = std::string::npos, need = 0;
        char buf[4096];
        for (;;) {
            if (headEnd == std::string::npos) {
                headEnd = got.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    const size_t at = got.find("Content-Length: ");
                    need = headEnd + 4 + (at == std::string::npos ? 0 : std::stoul(got.substr(at + 16)));
                }
            }
            if (headEnd != std::string::npos && got.size() >= need) break;
            pollfd p{_fd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) return {};
            const ssize_t n = recv(_fd, buf, sizeof buf, 0);
            if (n <= 0) return {};
            got.append(buf, static_cast<size_t>(n));
        }
        return parseReply(got.substr(0, need));
    }

private:
    int _fd;
};

class RankingServerProcess {
public:
    explicit RankingServerProcess(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {TILVANE_RANKING_SERVER, "--port", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (!child.start(args)) return;
        std::string line = child.readLine(10);
        if (line.rfind("listening on 127.0.0.1:", 0) == 0) port = atoi(line.c_str() + 23);
    }
    // SIGTERM; the exit status, or -1 when it did not end within `limit` seconds.
    int stop(double limit = 3) {
        kill(child.pid, SIGTERM);
        auto start = std::chrono::steady_clock::now();
        int status = 0;
        while (waitpid(child.pid, &status, WNOHANG) == 0) {
            if (secondsSince(start) > limit) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        child.pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    Child child;
    int port = 0;
};

// `threads` clients on kept-alive connections, spread over the servers on `ports`, send `each`
// updates over a few stages of type 2, with selects between them; afterwards every server must
// report every stage's count as exactly the updates it was sent.
inline void hammer(const std::vector<int>& ports, int threads, int each) {
    std::atomic<int> failures{0};
    std::vector<std::thread> pool;
    std::map<int, int> sent;  // stage -> updates sent
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < each; ++i) ++sent[1 + (t * 7 + i) % 5];
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            KeptAlive c(ports[static_cast<size_t>(t) % ports.size()]);
            if (!c.ok()) {
                ++failures;
                return;
            }
            for (int i = 0; i < each; ++i) {
                const Reply u = c.get(updateTarget(2, 1 + (t * 7 + i) % 5, 10 + i));
                if (u.status != 200 || u.body != "OK") ++failures;
                if (i % 4 == 0 && c.get(selectTarget(2, 1)).status != 200) ++failures;
            }
        });
    for (auto& th : pool) th.join();
    EXPECT_EQ(failures.load(), 0);
    for (int port : ports)
        for (auto [stage, n] : sent)
            EXPECT_EQ(get(port, selectTarget(2, stage)).body, std::to_string(n))
                << "stage " << stage << " port " << port;
}

}  // namespace svctest
