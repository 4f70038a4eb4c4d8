// loadgen: the ranking server's load benchmark, on loopback only and bounded in time. For SQLite and
// PostgreSQL side by side it measures selects/s and updates/s of N kept-alive clients, with and
// without 100 idle and 10 slow connections open, and checks the final counts equal the updates sent.
//
//   loadgen [--server PATH] [--clients N] [--seconds S] [--idle N] [--slow N] [--sqlite-only]
//
// Run by hand (scripts/bench.sh runs it too), never in CI.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TempPostgres.h"

// Starts a ranking server for each database, drives it with client threads and prints throughput
// and latency beside fixed targets. main calls runStore once per database; that starts a Server,
// runs four drive phases, two of them with Loiterers connected, and then reads back the count of
// each stage. The map `sent` runs through all the phases and gathers the updates answered with
// 200, so the database must be empty at the start for the final comparison to hold. The exit
// status depends on failed requests and counts, not on speed.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The defaults; main clamps the numbers given on the command line, so at least one client always
// runs.
struct Options {
    std::string server = RANKING_SERVER_EXE;
    int clients = 16;
    double seconds = 3;
    int idle = 100;
    int slow = 10;
    bool sqliteOnly = false;
};

// Returns a connected socket that the caller must close, or -1.
int connectLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    // Sends small requests at once; otherwise Nagle's algorithm could hold them back and distort
    // the latencies.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// One request on a kept-alive connection; the status (0 on failure) and the body.
int request(int fd, const std::string& target, std::string& body) {
    const std::string raw =
        "GET " + target +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/html\r\nUser-Agent: loadgen\r\n\r\n";
    // A partial send counts as a failure, as the requests are short enough to go out in one piece.
    if (send(fd, raw.data(), raw.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(raw.size())) return 0;
    std::string got;
    size_t headEnd = std::string::npos, need = 0;
    char buf[2048];
    for (;;) {
        // Runs once, when the blank line first shows up. If it is found at offset 96 and
        // Content-Length is 3, need becomes 96 + 4 + 3 = 103 bytes. Without that header the body
        // is taken as empty.
        if (headEnd == std::string::npos && (headEnd = got.find("\r\n\r\n")) != std::string::npos) {
            const size_t at = got.find("Content-Length: ");
            need = headEnd + 4 +
                   (at == std::string::npos ? 0 : std::strtoul(got.c_str() + at + 16, nullptr, 10));
        }
        if (headEnd != std::string::npos && got.size() >= need) break;
        pollfd p{fd, POLLIN, 0};
        // The 5 seconds apply to each wait for data, not to the whole answer.
        if (poll(&p, 1, 5000) <= 0) return 0;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return 0;
        got.append(buf, static_cast<size_t>(n));
    }
    body = got.substr(headEnd + 4, need - headEnd - 4);
    // The status starts after the 9 characters of "HTTP/1.1 "; any other start gives 0.
    return got.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(got.c_str() + 9) : 0;
}

std::string target(bool update, int stage, int score) {
    std::string t = "/service/grivlet_process2.php?process=" + std::string(update ? "update" : "select") +
                    "&gubun=04&type=0&stage=" + std::to_string(stage);
    if (update) t += "&score=" + std::to_string(score);
    return t;
}

// A server process owned by this object: the destructor ends it, also when start gave up after the
// process had been spawned.
struct Server {
    pid_t pid = -1;
    int port = 0;
    bool start(const std::string& exe, const std::vector<std::string>& extra) {
        int fds[2];
        // Close-on-exec keeps both pipe ends out of the server; the copy made onto its stdout does
        // not inherit the flag.
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        // The server's own notes (a slow client cut off, say) would bury the table.
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        // Port 0 lets the system choose a free port, which is read back below. The update limit
        // works per address and all clients here share one, so it has to be off.
        std::vector<std::string> args = {exe, "--port", "0", "--update-rate", "0", "--timeout", "30"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int err = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // Once this copy is closed, a server that exits early shows as end of file instead of
        // using up the 10 second wait.
        close(fds[1]);
        if (err != 0) {
            close(fds[0]);
            return false;
        }
        std::string line;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        close(fds[0]);
        const std::string prefix = "listening on 127.0.0.1:";
        if (line.rfind(prefix, 0) == 0) port = std::atoi(line.c_str() + prefix.size());
        return port > 0;
    }
    // Waits until the process has really ended, so its database can be removed afterwards.
    // Resetting pid makes a second call do nothing.
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    ~Server() { stop(); }
};

// The result of one drive call. `requests` counts only those answered with 200, while the
// percentiles include failed ones too.
struct Phase {
    long requests = 0;
    long failures = 0;
    double seconds = 0;
    double p50 = 0, p99 = 0;  // milliseconds
    double perSecond() const { return seconds > 0 ? static_cast<double>(requests) / seconds : 0; }
};

// `clients` threads, each on its own kept-alive connection, send selects or updates for `seconds`.
// Updates are tallied per stage in `sent`.
Phase drive(int port, int clients, double seconds, bool update, std::map<int, long>& sent) {
    // Each thread writes only to its own slot, and the outer vectors are not resized while threads
    // run, so no lock is needed.
    std::vector<std::vector<float>> lat(static_cast<size_t>(clients));
    std::vector<std::map<int, long>> tally(static_cast<size_t>(clients));
    std::atomic<long> failures{0};
    const auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> pool;
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c)
        pool.emplace_back([&, c] {
            int fd = connectLoopback(port);
            // A different seed per client, but the same in each run, so the sequences of stages
            // can be repeated.
            unsigned seed = 977u * static_cast<unsigned>(c + 1);
            std::string body;
            while (fd >= 0 && Clock::now() < end) {
                seed = seed * 1103515245u + 12345u;
                // The low bits of such a generator repeat after a short cycle, so the stage is
                // taken from higher ones. The result is 1 to 160, the range runStore checks at the
                // end.
                const int stage = 1 + static_cast<int>((seed >> 8) % 160);
                const auto t0 = Clock::now();
                const int status =
                    request(fd, target(update, stage, 1 + static_cast<int>(seed % 3600)), body);
                lat[c].push_back(std::chrono::duration<float, std::milli>(Clock::now() - t0).count());
                if (status != 200) {
                    ++failures;
                    // After a failure, leftover bytes of the old answer could be taken for the
                    // next one, so the connection is replaced. If reconnecting fails, this client
                    // stops for the rest of the phase.
                    close(fd);
                    fd = connectLoopback(port);
                    continue;
                }
                if (update) ++tally[c][stage];
            }
            if (fd >= 0) close(fd);
        });
    for (auto& t : pool) t.join();
    Phase p;
    // Measured after the join, so requests that were still under way at the deadline have their
    // time counted as well.
    p.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<float> all;
    for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
    // Added to what earlier phases left in `sent`; a select phase adds nothing.
    for (auto& t : tally)
        for (auto [s, n] : t) sent[s] += n;
    p.failures = failures;
    p.requests = static_cast<long>(all.size()) - p.failures;
    if (!all.empty()) {
        std::sort(all.begin(), all.end());
        p.p50 = all[all.size() / 2];
        // With 200 samples p50 is element 100 and p99 element 198 of the sorted list.
        p.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return p;
}

// Connections that send nothing, and connections that trickle a request a byte at a time.
struct Loiterers {
    std::vector<int> idle, slow;
    std::atomic<bool> stop{false};
    std::thread trickler;
    void open(int port, int idleCount, int slowCount) {
        // A failed connect is stored as -1 and skipped later.
        for (int i = 0; i < idleCount; ++i) idle.push_back(connectLoopback(port));
        for (int i = 0; i < slowCount; ++i) slow.push_back(connectLoopback(port));
        trickler = std::thread([this] {
            // There is no blank line at the end, and repeating the text never forms one, so the
            // server never sees a complete request head.
            const std::string req = target(false, 1, 0) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            size_t at = 0;
            while (!stop) {
                // The result of send is ignored, since the server may already have cut a slow
                // connection off.
                for (int fd : slow)
                    if (fd >= 0) send(fd, req.data() + at % req.size(), 1, MSG_NOSIGNAL);
                ++at;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
    }
    void close() {
        stop = true;
        // The thread must be gone before the sockets are closed, or its next byte could go to a
        // new connection that was given the same descriptor number.
        if (trickler.joinable()) trickler.join();
        for (int fd : idle)
            if (fd >= 0) ::close(fd);
        for (int fd : slow)
            if (fd >= 0) ::close(fd);
        // Empty lists let the destructor call close again without closing any descriptor twice.
        idle.clear();
        slow.clear();
    }
    ~Loiterers() { close(); }
};

// When `ran` is false, `why` holds the reason and the figures mean nothing.
struct StoreRun {
    std::string name;
    bool ran = false;
    std::string why;
    Phase selects, selectsLoitered, updates, updatesLoitered;
    bool countsMatch = false;
    long updatesSent = 0;
};

StoreRun runStore(const std::string& name, const Options& o, const std::vector<std::string>& serverArgs) {
    StoreRun r;
    r.name = name;
    Server s;
    if (!s.start(o.server, serverArgs)) {
        r.why = "the server did not start";
        return r;
    }
    // Filled by both update phases, because one server and one database serve all four.
    std::map<int, long> sent;
    r.updates = drive(s.port, o.clients, o.seconds, true, sent);
    r.selects = drive(s.port, o.clients, o.seconds, false, sent);
    {
        // The block ends the loiterers before the final counts are read.
        Loiterers l;
        l.open(s.port, o.idle, o.slow);
        r.updatesLoitered = drive(s.port, o.clients, o.seconds, true, sent);
        r.selectsLoitered = drive(s.port, o.clients, o.seconds, false, sent);
    }
    // Every update answered OK must be in the count, and no more.
    r.countsMatch = true;
    const int fd = connectLoopback(s.port);
    for (int stage = 1; stage <= 160; ++stage) {
        std::string body;
        const int status = request(fd, target(false, stage, 0), body);
        // A stage that was never hit must count 0, so all 160 are asked.
        const long want = sent.count(stage) ? sent[stage] : 0;
        r.updatesSent += want;
        if (status != 200 || std::atol(body.c_str()) != want) {
            // Only the first difference is printed; the others still count towards the result.
            if (r.countsMatch)
                fprintf(stderr, "loadgen: %s stage %d counts %s, %ld updates were answered OK\n",
                        name.c_str(), stage, body.c_str(), want);
            r.countsMatch = false;
        }
    }
    if (fd >= 0) close(fd);
    r.ran = true;
    return r;
}

// Both PostgreSQL runs share the higher target. The name must match the one main passes to
// runStore.
double updateTarget(const StoreRun& r) {
    return r.name == "sqlite" ? 1000 : 2000;
}

// Prints one phase for each store, chosen by member pointer. The last figure is the rate over its
// target: 1500 updates/s on SQLite shows as 1.50x.
void row(const char* what, const std::vector<const StoreRun*>& runs, Phase StoreRun::*phase, bool update) {
    printf("%-25s", what);
    for (const StoreRun* r : runs) {
        const Phase& p = r->*phase;
        if (r->ran)
            printf("  %8.0f/s %6.2f %6.2f %5.2fx", p.perSecond(), p.p50, p.p99,
                   p.perSecond() / (update ? updateTarget(*r) : 5000));
        else
            printf("  %-32s", "(not run)");
    }
    printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the option's value. A missing value reads as an empty string, so a numeric
        // option falls to its lower bound: a final --clients means 1.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--server")
            o.server = value();
        else if (a == "--clients")
            o.clients = std::clamp(std::atoi(value().c_str()), 1, 64);
        else if (a == "--seconds")
            o.seconds = std::clamp(std::atof(value().c_str()), 0.5, 30.0);
        else if (a == "--idle")
            o.idle = std::clamp(std::atoi(value().c_str()), 0, 1000);
        else if (a == "--slow")
            o.slow = std::clamp(std::atoi(value().c_str()), 0, 100);
        else if (a == "--sqlite-only")
            o.sqliteOnly = true;
        else {
            fprintf(stderr,
                    "usage: loadgen [--server PATH] [--clients N] [--seconds S] [--idle N] [--slow N] "
                    "[--sqlite-only]\n");
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/tilvane-loadgen-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    // The server has stopped by the time runStore returns, so the folder can be deleted further
    // down.
    const StoreRun sqlite = runStore("sqlite", o, {"--db", std::string(dir) + "/bench.db"});
    std::vector<StoreRun> pgRuns(2);
    pgRuns[0].name = "postgresql";
    pgRuns[1].name = "postgresql, async commit";
    ranking::TempPostgres pg;
    if (!o.sqliteOnly) {
        // The cluster as a deployment would have it: fsync and full-page writes on. The second run
        // lets each commit return before its WAL reaches the disk (set by the address, no server
        // change): a database crash may then lose the last moments' clears, as SQLite's NORMAL may.
        // Each run gets a cluster of its own, so its counts start from zero.
        for (int i = 0; i < 2; ++i) {
            const std::string why = pg.start({"shared_buffers=128MB"});
            if (!why.empty()) {
                pgRuns[static_cast<size_t>(i)].why = why;
                continue;
            }
            // The option is percent-encoded inside the address: %20 is a space and %3D an equals
            // sign, which makes it -c synchronous_commit=off.
            const std::string db = pg.uri() + (i == 1 ? "?options=-c%20synchronous_commit%3Doff" : "");
            pgRuns[static_cast<size_t>(i)] = runStore(pgRuns[static_cast<size_t>(i)].name, o, {"--db", db});
            pg.stop();
        }
    }
    std::string rm = std::string("rm -rf '") + dir + "'";
    if (std::system(rm.c_str()) != 0) fprintf(stderr, "loadgen: could not remove %s\n", dir);

    std::vector<const StoreRun*> runs = {&sqlite};
    // These pointers stay valid because pgRuns keeps its two elements from here on.
    if (!o.sqliteOnly) runs.insert(runs.end(), {&pgRuns[0], &pgRuns[1]});
    printf("ranking-server load, loopback, %d kept-alive clients, %.1f s per phase, %u cores\n", o.clients,
           o.seconds, std::thread::hardware_concurrency());
    printf("loitering: %d idle connections and %d sending a byte every 200 ms\n", o.idle, o.slow);
    printf("%-25s", "req/s  p50 ms  p99 ms  ratio to target:");
    printf("\n%-25s", "");
    for (const StoreRun* r : runs) printf("  %-32s", r->name.c_str());
    printf("\n");
    row("selects", runs, &StoreRun::selects, false);
    row("selects, loiterers open", runs, &StoreRun::selectsLoitered, false);
    row("updates", runs, &StoreRun::updates, true);
    row("updates, loiterers open", runs, &StoreRun::updatesLoitered, true);
    printf("targets: selects >= 5000/s; updates >= 1000/s (sqlite), >= 2000/s (postgresql); p99 < 50 ms\n");
    bool ok = true;
    for (const StoreRun* r : runs) {
        if (!r->ran) {
            printf("%s: not run: %s\n", r->name.c_str(), r->why.c_str());
            // A PostgreSQL that could not run does not fail the benchmark; a missing SQLite run
            // does.
            ok = ok && r->name != "sqlite";
            continue;
        }
        const long failures = r->selects.failures + r->selectsLoitered.failures + r->updates.failures +
                              r->updatesLoitered.failures;
        printf("%s: %ld updates answered OK, final counts %s; %ld failed requests\n", r->name.c_str(),
               r->updatesSent, r->countsMatch ? "equal them" : "DIFFER", failures);
        // Missed speed targets do not change the exit status; they show only in the ratios.
        ok = ok && r->countsMatch && failures == 0;
    }
    return ok ? 0 : 1;
}
