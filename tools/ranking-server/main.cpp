// ranking-server: answers the game's world-record requests on 127.0.0.1 for development and tests.
//
//   ranking-server [--port N] [--db FILE] [--log FILE] [--read-timeout SECONDS]
//
// --port 0 (the default) takes any free port. Once listening it prints
// "listening on 127.0.0.1:PORT" on stdout. --db defaults to an in-memory database; --log
// appends every request line and header line received; --read-timeout (default 5) bounds how
// long one connection may take to send its request. SIGTERM or SIGINT ends it with status 0.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RankingRequest.h"
#include "RankingStore.h"

namespace {

volatile sig_atomic_t gStop = 0;
void onSignal(int) {
    gStop = 1;
}
// The signal mask to wait with: the stop signals let through (they are blocked otherwise).
sigset_t gWaitMask;

constexpr size_t kMaxHead = 16 * 1024;

struct Options {
    int port = 0;
    std::string db = ":memory:";
    std::string logPath;
    double readTimeout = 5.0;
};

int usage() {
    fprintf(stderr, "usage: ranking-server [--port N] [--db FILE] [--log FILE] [--read-timeout SECONDS]\n");
    return 2;
}

bool parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return false;
        std::string v = argv[++i];
        char* end = nullptr;
        if (a == "--port") {
            long p = strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || p < 0 || p > 65535) return false;
            o.port = static_cast<int>(p);
        } else if (a == "--db") {
            o.db = v;
        } else if (a == "--log") {
            o.logPath = v;
        } else if (a == "--read-timeout") {
            double t = strtod(v.c_str(), &end);
            if (v.empty() || *end || !(t > 0) || t > 3600) return false;
            o.readTimeout = t;
        } else {
            return false;
        }
    }
    return true;
}

double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Lines are logged as received; bytes that would break the log's own lines are shown escaped.
std::string escaped(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

void sendAll(int fd, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

void reply(int fd, int status, const std::string& body) {
    const char* reason = status == 200   ? "OK"
                         : status == 400 ? "Bad Request"
                         : status == 404 ? "Not Found"
                         : status == 405 ? "Method Not Allowed"
                                         : "Internal Server Error";
    std::string r = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                    "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n";
    if (status == 405) r += "Allow: GET\r\n";
    r += "\r\n" + body;
    sendAll(fd, r);
}

// Reads up to the blank line ending the header block. False when the client is too slow, too
// big or gone; nothing is answered then.
bool readHead(int fd, double timeout, std::string& head, bool& tooBig) {
    std::string buf;
    double deadline = now() + timeout;
    tooBig = false;
    for (;;) {
        size_t end = buf.find("\r\n\r\n");
        if (end != std::string::npos) {
            head = buf.substr(0, end);
            return true;
        }
        if (buf.size() > kMaxHead) {
            tooBig = true;
            return false;
        }
        double left = deadline - now();
        if (left <= 0 || gStop) return false;
        pollfd p{fd, POLLIN, 0};
        timespec ts{static_cast<time_t>(left),
                    static_cast<long>((left - static_cast<double>(static_cast<time_t>(left))) * 1e9)};
        int r = ppoll(&p, 1, &ts, &gWaitMask);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char chunk[4096];
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buf.append(chunk, static_cast<size_t>(n));
    }
}

void serve(int fd, const Options& o, ranking::RankingStore& store, FILE* logFile) {
    std::string head;
    bool tooBig = false;
    if (!readHead(fd, o.readTimeout, head, tooBig)) {
        if (tooBig) reply(fd, 400, "bad request: header block too large\n");
        if (logFile) fprintf(logFile, "# %s\n\n", tooBig ? "header block too large" : "no complete request");
        return;
    }
    ranking::RequestHead req;
    std::string why;
    bool parsed = ranking::parseHead(head, req, why);
    if (logFile) {
        for (const auto& line : req.lines) fprintf(logFile, "%s\n", escaped(line).c_str());
    }
    int status = 400;
    std::string body;
    ranking::RankingQuery q;
    if (parsed) status = ranking::parseQuery(req, q, why);
    if (status == 200) {
        if (q.process == ranking::RankingQuery::Process::Select) {
            int64_t n = store.countClears(q.type, q.stage);
            if (n < 0)
                status = 500;
            else
                body = std::to_string(n);
        } else if (store.addClear(q.type, q.stage, q.score)) {
            body = "OK";
        } else {
            status = 500;
        }
    }
    if (status != 200)
        body = (status == 404   ? "not found: "
                : status == 500 ? "error: "
                                : "bad request: ") +
               (status == 500 ? std::string("database") : why) + "\n";
    reply(fd, status, body);
    if (logFile) {
        fprintf(logFile, "# %d\n\n", status);
        fflush(logFile);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseArgs(argc, argv, o)) return usage();

    FILE* logFile = nullptr;
    if (!o.logPath.empty()) {
        logFile = fopen(o.logPath.c_str(), "a");
        if (!logFile) {
            fprintf(stderr, "ranking-server: cannot open the log %s: %s\n", o.logPath.c_str(),
                    strerror(errno));
            return 1;
        }
    }
    ranking::RankingStore store;
    std::string error;
    if (!store.open(o.db, error)) {
        fprintf(stderr, "ranking-server: cannot open the database %s: %s\n", o.db.c_str(), error.c_str());
        return 1;
    }

    int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from outside this machine
    addr.sin_port = htons(static_cast<uint16_t>(o.port));
    if (lfd < 0 || bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(lfd, 16) != 0) {
        fprintf(stderr, "ranking-server: cannot listen on 127.0.0.1:%d: %s\n", o.port, strerror(errno));
        return 1;
    }
    socklen_t len = sizeof addr;
    getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len);
    printf("listening on 127.0.0.1:%d\n", ntohs(addr.sin_port));
    fflush(stdout);

    // The stop signals are only let through while waiting in ppoll, so one that arrives
    // between the check and the wait is not missed.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, &gWaitMask);
    sigdelset(&gWaitMask, SIGTERM);
    sigdelset(&gWaitMask, SIGINT);

    while (!gStop) {
        pollfd p{lfd, POLLIN, 0};
        int r = ppoll(&p, 1, nullptr, &gWaitMask);
        if (r < 0) {
            if (errno == EINTR) continue;
            fprintf(stderr, "ranking-server: poll failed: %s\n", strerror(errno));
            break;
        }
        int cfd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (cfd < 0) continue;
        serve(cfd, o, store, logFile);
        close(cfd);
    }
    close(lfd);
    if (logFile) fclose(logFile);
    return 0;
}
