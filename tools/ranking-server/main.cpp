// ranking-server: answers the game's world-count requests, on one machine (SQLite) or as one of
// many stateless processes in front of a shared PostgreSQL. `ranking-server --help` for the options.
#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "RankingService.h"
#include "RankingStore.h"

#ifndef RANKING_DEFAULT_CATALOGUE
// Must stay a string literal, because kUsage joins it to its neighbours at compile time; a value
// given on the compiler's command line needs its quotes.
#define RANKING_DEFAULT_CATALOGUE "/usr/share/tilvane/data"
#endif

namespace {

constexpr const char* kVersion = "ranking-server 2.0";
// The game's requests carry two short headers and no body; anything far bigger is not ours.
constexpr size_t kMaxHeaderBytes = 8 * 1024;
// Applied twice in onRequest: to the length the client declares, and to the bytes that really
// arrive.
constexpr size_t kMaxBodyBytes = 1024;

const char* const kUsage =
    "usage: ranking-server [options]\n"
    "  --bind ADDR          numeric address to listen on (default 127.0.0.1; :: or 0.0.0.0 for all)\n"
    "  --port N             port (default 8787; 0 takes any free port)\n"
    "  --db WHERE           SQLite file (default :memory:, kept in memory only) or\n"
    "                       postgresql://user@host:port/dbname (password from ~/.pgpass or PGPASSFILE)\n"
    "  --log FILE           append one line per request; reopened on SIGHUP\n"
    "  --threads N          request threads and database connections (default: cores, 2..16)\n"
    "  --timeout SECONDS    a connection idle this long is closed, reading or writing (default 10)\n"
    "  --catalogue DIR      where map_5.dat .. map_25.dat are (default " RANKING_DEFAULT_CATALOGUE
    ")\n"
    "  --update-rate N      updates per second one client address may keep up (default 5; 0: no limit)\n"
    "  --update-burst N     updates one client address may send at once (default 60)\n"
    "  --max-connections N  open connections at most (default 10000)\n"
    "  --help, --version\n"
    "Once listening it prints \"listening on ADDR:PORT\" on stdout. SIGTERM or SIGINT: stops taking\n"
    "connections, lets the requests under way finish, exits 0. SIGHUP: reopens the log file.\n";

struct Options {
    std::string bind = "127.0.0.1";
    int port = 8787;
    std::string db = ":memory:";
    std::string logPath;
    // 0 means not given, which --threads itself cannot produce since it starts at 1; parseArgs
    // then picks a number from the core count.
    int threads = 0;
    int timeout = 10;
    std::string catalogue = RANKING_DEFAULT_CATALOGUE;
    double updateRate = 5;
    double updateBurst = 60;
    int maxConnections = 10000;
};

// Takes the whole text or nothing: "80x" stops at the x and fails, an empty value fails, and a
// number too big for long is caught through errno, which is why errno is cleared first. The range
// lo..hi is inclusive, and out is written only on success.
bool number(const std::string& v, long lo, long hi, long& out) {
    char* end = nullptr;
    errno = 0;
    const long n = strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || errno || n < lo || n > hi) return false;
    out = n;
    return true;
}

// 0: go on; otherwise the exit status (1 for a bad option, 0 after --help / --version).
int parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            fputs(kUsage, stdout);
            return -1;
        }
        if (a == "--version") {
            printf("%s\n", kVersion);
            return -1;
        }
        // Past --help and --version, each option takes a value, and this test comes before the
        // name is looked at. An unknown option in last place is therefore reported as needing a
        // value.
        if (i + 1 >= argc) {
            fprintf(stderr, "ranking-server: %s needs a value\n%s", a.c_str(), kUsage);
            return 2;
        }
        const std::string v = argv[++i];
        // The comma expressions below store n even when number() fails. It is then still 0, and
        // the check of ok after the chain returns before the options can be used.
        long n = 0;
        bool ok = true;
        if (a == "--bind")
            o.bind = v;
        else if (a == "--port")
            ok = number(v, 0, 65535, n), o.port = static_cast<int>(n);
        else if (a == "--db")
            o.db = v;
        else if (a == "--log")
            o.logPath = v;
        else if (a == "--threads")
            ok = number(v, 1, 256, n), o.threads = static_cast<int>(n);
        else if (a == "--timeout")
            ok = number(v, 1, 3600, n), o.timeout = static_cast<int>(n);
        else if (a == "--catalogue")
            o.catalogue = v;
        else if (a == "--update-rate")
            ok = number(v, 0, 1000000, n), o.updateRate = static_cast<double>(n);
        else if (a == "--update-burst")
            ok = number(v, 1, 1000000, n), o.updateBurst = static_cast<double>(n);
        else if (a == "--max-connections")
            ok = number(v, 1, 1000000, n), o.maxConnections = static_cast<int>(n);
        else {
            fprintf(stderr, "ranking-server: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
        if (!ok) {
            fprintf(stderr, "ranking-server: bad value for %s: %s\n", a.c_str(), v.c_str());
            return 2;
        }
    }
    // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into 2,
    // and a 64-core machine gets 16.
    if (o.threads == 0)
        o.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 16u));
    return 0;
}

// A PostgreSQL address as it may be shown: the password of a user:password@ part hidden.
std::string shownDb(const std::string& db) {
    const size_t scheme = db.find("://");
    const size_t at = db.find('@');
    if (scheme == std::string::npos || at == std::string::npos) return db;
    const size_t colon = db.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at) return db;
    return db.substr(0, colon + 1) + "***" + db.substr(at);
}

// Request threads write while the main thread may reopen, so _file is touched under the mutex by
// both. _path is set once, before the daemon starts, and can be read without the lock.
class AccessLog {
public:
    bool open(const std::string& path) {
        _path = path;
        return reopen();
    }
    bool reopen() {
        // No path means logging is off, which counts as success so that main carries on.
        if (_path.empty()) return true;
        std::lock_guard<std::mutex> lock(_mutex);
        // Opening by name again is what makes log rotation work: after a rename the old handle
        // would go on writing to the renamed file. If the new open fails, _file stays null and
        // write() drops its lines until a later reopen succeeds.
        if (_file) fclose(_file);
        _file = fopen(_path.c_str(), "a");
        if (!_file)
            fprintf(stderr, "ranking-server: cannot open the log %s: %s\n", _path.c_str(), strerror(errno));
        return _file != nullptr;
    }
    void write(const std::string& line) {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_file) return;
        fwrite(line.data(), 1, line.size(), _file);
        // Flushed per line, so that a line is in the file at once and is not lost in the buffer if
        // the process is killed.
        fflush(_file);
    }
    // Asks whether a log was requested, not whether the file is open now; write() copes with a
    // null _file.
    bool enabled() const { return !_path.empty(); }
    ~AccessLog() {
        if (_file) fclose(_file);
    }

private:
    std::string _path;
    std::mutex _mutex;
    FILE* _file = nullptr;
};

// Shared by all request threads through the cls pointer of the callbacks. The store and the
// limiter are only borrowed: they are owned by main and have to outlive the daemon.
struct Server {
    ranking::RankingStore* store = nullptr;
    ranking::Catalogue catalogue;
    ranking::UpdateLimiter* limiter = nullptr;
    AccessLog log;
    // Raised in onRequestLine and lowered in onCompleted; main waits for it to reach 0 when
    // shutting down.
    std::atomic<int> underWay{0};
};

// What one request gathers between its request line and its end.
struct Exchange {
    // The steady clock measures the duration, so a change of the system time cannot distort it;
    // the system clock below gives the time shown in the log line.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::system_clock::time_point when = std::chrono::system_clock::now();
    ranking::Request req;
    ranking::Reply reply;
    bool answered = false;
    // Tells the first onRequest call, which brings the headers, from the later ones for the same
    // request.
    bool headersSeen = false;
    size_t bodyBytes = 0;
};

std::string peerAddress(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return "?";
    // Sized for the longer IPv6 text, so either family fits; another family leaves the "?".
    char buf[INET6_ADDRSTRLEN] = "?";
    const sockaddr* sa = info->client_addr;
    if (sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
    else if (sa->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
    return buf;
}

// Called once the request line is read, before the headers are handled. The returned pointer comes
// back as *reqCls in onRequest and onCompleted, and the latter deletes it. The URI arrives here
// with its query string, which the url argument of onRequest would lack. A connection that has
// sent nothing yet is not counted in underWay.
void* onRequestLine(void* cls, const char* uri, MHD_Connection* c) {
    auto* s = static_cast<Server*>(cls);
    ++s->underWay;
    auto* x = new Exchange();
    x->req.target = uri ? uri : "";
    x->req.client = peerAddress(c);
    return x;
}

MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* x = static_cast<Exchange*>(cls);
    // Headers beyond the 64th are dropped silently; the request itself goes on.
    if (x->req.headers.size() < 64) x->req.headers.emplace_back(key ? key : "", value ? value : "");
    return MHD_YES;
}

MHD_Result answer(MHD_Connection* c, Exchange* x) {
    // Set before anything can fail, so that onCompleted keeps the status and reason of the reply
    // and only adds that it was not delivered.
    x->answered = true;
    // The body is copied because the response must not depend on the Exchange, which onCompleted
    // deletes.
    MHD_Response* r =
        MHD_create_response_from_buffer(x->reply.body.size(), x->reply.body.data(), MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    MHD_add_response_header(r, "Content-Type", "text/plain");
    if (x->reply.status == 405) MHD_add_response_header(r, "Allow", "GET");
    if (x->reply.status == 429) MHD_add_response_header(r, "Retry-After", "1");
    const MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(x->reply.status), r);
    // Queueing took its own reference; this gives up ours, whether queueing worked or not.
    MHD_destroy_response(r);
    return ok;
}

// Called several times per request: once with the headers, once for each piece of body with
// *uploadSize above 0, and a last time with *uploadSize 0, when the answer is made. A plain GET
// thus takes two calls. Returning MHD_NO makes the library close the connection.
MHD_Result onRequest(void* cls, MHD_Connection* c, const char*, const char* method, const char* version,
                     const char*, size_t* uploadSize, void** reqCls) {
    auto* s = static_cast<Server*>(cls);
    auto* x = static_cast<Exchange*>(*reqCls);
    if (!x) return MHD_NO;
    if (!x->headersSeen) {
        x->headersSeen = true;
        x->req.method = method ? method : "";
        x->req.version = version ? version : "";
        MHD_get_connection_values(c, MHD_HEADER_KIND, collectHeader, x);
        // A declared length of 2000 is refused here, before the body is read. A missing or
        // non-numeric length counts as 0 and passes; the bytes counted below then decide, which
        // also covers chunked bodies.
        const char* length = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (length && strtoull(length, nullptr, 10) > kMaxBodyBytes) {
            x->reply = {413, "bad request: body too large\n", "body too large"};
            return answer(c, x);
        }
        return MHD_YES;  // the body, if any, comes in the next calls
    }
    if (*uploadSize != 0) {
        // The body is counted and thrown away. Setting *uploadSize to 0 tells the library that the
        // piece was consumed.
        x->bodyBytes += *uploadSize;
        *uploadSize = 0;
        return MHD_YES;
    }
    // An oversized body never reaches ranking::handle, so neither the store nor the limiter sees
    // that request.
    if (x->bodyBytes > kMaxBodyBytes)
        x->reply = {413, "bad request: body too large\n", "body too large"};
    else
        x->reply = ranking::handle(x->req, *s->store, s->catalogue, *s->limiter);
    return answer(c, x);
}

const char* endName(MHD_RequestTerminationCode toe) {
    switch (toe) {
        case MHD_REQUEST_TERMINATED_COMPLETED_OK:
            return "completed";
        case MHD_REQUEST_TERMINATED_WITH_ERROR:
            return "error";
        case MHD_REQUEST_TERMINATED_TIMEOUT_REACHED:
            return "time-out";
        case MHD_REQUEST_TERMINATED_DAEMON_SHUTDOWN:
            return "shutdown";
        case MHD_REQUEST_TERMINATED_READ_ERROR:
            return "read error";
        case MHD_REQUEST_TERMINATED_CLIENT_ABORT:
            return "client gone";
    }
    return "ended";
}

// Ends each request, answered or not: writes its log line, frees the Exchange and lowers the
// count.
void onCompleted(void* cls, MHD_Connection*, void** reqCls, MHD_RequestTerminationCode toe) {
    auto* s = static_cast<Server*>(cls);
    auto* x = static_cast<Exchange*>(*reqCls);
    *reqCls = nullptr;
    // Without an Exchange nothing was counted in onRequestLine, so underWay must not be lowered
    // either.
    if (!x) return;
    if (s->log.enabled()) {
        // Status 0 marks a request that ended before any answer was made, for instance when the
        // client left while sending its headers.
        if (!x->answered)
            x->reply = {0, "", std::string("no answer: ") + endName(toe)};
        else if (toe != MHD_REQUEST_TERMINATED_COMPLETED_OK)
            x->reply.why +=
                std::string(x->reply.why.empty() ? "" : "; ") + "answer not delivered: " + endName(toe);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - x->start).count();
        s->log.write(ranking::logLine(x->when, x->req, x->reply, ms));
    }
    delete x;
    // Last on purpose: when main sees 0, the log lines of the finished requests are already
    // written.
    --s->underWay;
}

// Messages longer than 511 characters are cut. The library's own newlines are removed because one
// is added below, and the text is escaped since it may quote bytes sent by a client.
void mhdLog(void*, const char* fmt, va_list ap) {
    char buf[512];
    vsnprintf(buf, sizeof buf, fmt, ap);
    std::string text = buf;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    fprintf(stderr, "ranking-server: %s\n", ranking::escaped(text).c_str());
}

// A listening socket on the numeric address and port; -1 with a message on failure.
int listenOn(const std::string& addr, int port, std::string& shown) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Numeric only, so no name lookup can delay the start; "localhost" is rejected.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* res = nullptr;
    const std::string portText = std::to_string(port);
    if (getaddrinfo(addr.c_str(), portText.c_str(), &hints, &res) != 0 || !res) {
        fprintf(stderr, "ranking-server: --bind needs a numeric address, not %s\n", addr.c_str());
        return -1;
    }
    // Non-blocking because several threads wait on this one socket: if another has already taken
    // the connection, accept must return instead of hanging the thread.
    const int fd = socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    // Lets a restarted server bind while old connections on the port are still in TIME_WAIT.
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Stops at the first call that fails, so errno still belongs to it when the message is
    // printed; close() comes after that.
    if (fd < 0 || bind(fd, res->ai_addr, res->ai_addrlen) != 0 || listen(fd, 1024) != 0) {
        fprintf(stderr, "ranking-server: cannot listen on %s port %d: %s\n", addr.c_str(), port,
                strerror(errno));
        if (fd >= 0) close(fd);
        freeaddrinfo(res);
        return -1;
    }
    freeaddrinfo(res);
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    // Asks the system for the real address: with --port 0 only this tells which port was chosen.
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    char host[INET6_ADDRSTRLEN] = "?";
    int bound = 0;
    if (ss.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
        inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
        bound = ntohs(a->sin6_port);
        // The brackets keep the colons of the address apart from the port, as in [::1]:8787.
        shown = "[" + std::string(host) + "]:" + std::to_string(bound);
    } else {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
        inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
        bound = ntohs(a->sin_port);
        shown = std::string(host) + ":" + std::to_string(bound);
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // parseArgs gives -1 after --help or --version, which becomes exit status 0, and 2 for a bad
    // command line.
    if (int rc = parseArgs(argc, argv, o); rc != 0) return rc < 0 ? 0 : rc;

    // Every thread started from here on leaves these signals to the sigwait below.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGTERM);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
    // Writing to a connection the peer has closed then returns an error instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // Idle connections cost a descriptor each and nothing else; let them have what the system allows.
    rlimit fdLimit{};
    // Raises the soft limit to the hard one, which needs no privilege.
    if (getrlimit(RLIMIT_NOFILE, &fdLimit) == 0 && fdLimit.rlim_cur < fdLimit.rlim_max) {
        fdLimit.rlim_cur = fdLimit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &fdLimit);
    }
    // Read again, since setrlimit may have failed. 64 descriptors plus two per thread are held
    // back for the log, the database and the daemon's own use: with a limit of 1024 and 4 threads,
    // the default of 10000 becomes 1024 - 64 - 8 = 952.
    if (getrlimit(RLIMIT_NOFILE, &fdLimit) == 0 && fdLimit.rlim_cur != RLIM_INFINITY)
        o.maxConnections = std::min<long long>(o.maxConnections,
                                               static_cast<long long>(fdLimit.rlim_cur) - 64 - 2 * o.threads);
    // The floor also applies to the option itself: --max-connections 3 gives 16.
    o.maxConnections = std::max(o.maxConnections, 16);

    Server server;
    std::string error;
    if (!ranking::loadCatalogue(o.catalogue, server.catalogue, error)) {
        fprintf(stderr, "ranking-server: the stage catalogue: %s (see --catalogue)\n", error.c_str());
        return 1;
    }
    if (!server.log.open(o.logPath)) return 1;
    auto store = ranking::openStore(o.db, o.threads, error);
    if (!store) {
        fprintf(stderr, "ranking-server: cannot open the database %s: %s\n", shownDb(o.db).c_str(),
                error.c_str());
        return 1;
    }
    server.store = store.get();
    ranking::UpdateLimiter limiter(o.updateRate, o.updateBurst);
    server.limiter = &limiter;

    std::string shown;
    // Opened after the catalogue, the log and the store, so no client can connect before the
    // server has what it needs to answer.
    const int lfd = listenOn(o.bind, o.port, shown);
    if (lfd < 0) return 1;
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    // Only the address family is wanted, for the IPv6 flag below.
    getsockname(lfd, reinterpret_cast<sockaddr*>(&ss), &len);

    // MHD_USE_ITC gives the library a channel to wake its polling threads, which
    // MHD_quiesce_daemon relies on at shutdown.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_ERROR_LOG;
    if (ss.ss_family == AF_INET6) flags |= MHD_USE_IPv6;
    // The port argument is 0 because the ready socket lfd is passed instead. Each connection may
    // use 8192 + 4096 = 12288 bytes, which bounds the size of the headers.
    MHD_Daemon* d = MHD_start_daemon(
        flags, 0, nullptr, nullptr, onRequest, &server, MHD_OPTION_EXTERNAL_LOGGER, mhdLog, nullptr,
        MHD_OPTION_LISTEN_SOCKET, lfd, MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(o.threads),
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(o.timeout), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        static_cast<size_t>(kMaxHeaderBytes + 4096), MHD_OPTION_CONNECTION_LIMIT,
        static_cast<unsigned>(o.maxConnections), MHD_OPTION_URI_LOG_CALLBACK, onRequestLine, &server,
        MHD_OPTION_NOTIFY_COMPLETED, onCompleted, &server, MHD_OPTION_END);
    if (!d) {
        fprintf(stderr, "ranking-server: the HTTP server did not start\n");
        return 1;
    }
    printf("listening on %s\n", shown.c_str());
    // A piped stdout is buffered, so without the flush a script waiting for this line would not
    // see it. The summary below goes to stderr and leaves stdout to this one line.
    fflush(stdout);
    const ranking::Catalogue& cat = server.catalogue;
    fprintf(stderr, "ranking-server: %s, %d threads, store %s (%s), stages %d/%d/%d/%d/%d, log %s\n",
            kVersion, o.threads, store->kind(), shownDb(o.db).c_str(), cat.stages[0], cat.stages[1],
            cat.stages[2], cat.stages[3], cat.stages[4], o.logPath.empty() ? "off" : o.logPath.c_str());

    for (;;) {
        int sig = 0;
        if (sigwait(&sigs, &sig) != 0) continue;
        if (sig == SIGHUP) {
            // A failed reopen is reported on stderr and the server runs on without a log.
            server.log.reopen();
            continue;
        }
        break;
    }
    // New connections are refused from here; what is under way gets a moment to finish.
    const MHD_socket listening = MHD_quiesce_daemon(d);
    const auto start = std::chrono::steady_clock::now();
    // Waits at most 1.5 seconds, looking every 5 ms. Idle keep-alive connections have no request
    // under way and do not hold it up.
    while (server.underWay.load() > 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Closes what is still open, and onCompleted runs for requests cut off here, so the store, the
    // limiter and the log must still exist.
    MHD_stop_daemon(d);
    // After MHD_quiesce_daemon the listening socket belongs to the caller again, and the daemon
    // does not close it.
    if (listening != MHD_INVALID_SOCKET) close(listening);
    return 0;
}
