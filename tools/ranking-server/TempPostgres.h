// A throwaway PostgreSQL server for tests and the load benchmark: initdb in a temporary folder,
// started with pg_ctl on a free loopback port, stopped and deleted at the end. Run as root, the
// server runs as the "postgres" system user (or "nobody"), which PostgreSQL insists on.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <ftw.h>
#include <glob.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace ranking {

class TempPostgres {
public:
    TempPostgres() = default;
    TempPostgres(const TempPostgres&) = delete;
    TempPostgres& operator=(const TempPostgres&) = delete;
    ~TempPostgres() { stop(); }

    // Empty when the server is up; otherwise one line saying why not (no PostgreSQL installed,
    // initdb or pg_ctl failed: their log is named).
    std::string start(const std::vector<std::string>& settings = {}) {
        _bin = findBin();
        if (_bin.empty())
            return "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb; apt-get install "
                   "postgresql)";
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tilvane-pg-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) return "cannot make a temporary folder";
        _dir = buf.data();
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("postgres");
            if (!pw) pw = getpwnam("nobody");
            if (!pw) return "running as root and no postgres or nobody user to run PostgreSQL as";
            _uid = pw->pw_uid;
            _gid = pw->pw_gid;
            if (chown(_dir.c_str(), _uid, _gid) != 0) return "cannot hand " + _dir + " to the server's user";
        }
        chmod(_dir.c_str(), 0700);
        const std::string data = _dir + "/data";
        if (run({_bin + "/initdb", "-D", data, "-U", "tilvane", "-A", "trust", "--no-sync", "-E", "UTF8"},
                _dir + "/initdb.log") != 0)
            return "initdb failed; see " + _dir + "/initdb.log";
        _port = freePort();
        std::string opts = "-c listen_addresses=127.0.0.1 -c unix_socket_directories=" + _dir + " -p " +
                           std::to_string(_port) + " -c max_connections=200";
        for (const auto& s : settings) opts += " -c " + s;
        if (run({_bin + "/pg_ctl", "-D", data, "-l", _dir + "/server.log", "-w", "-t", "30", "-o", opts,
                 "start"},
                _dir + "/pg_ctl.log") != 0)
            return "pg_ctl start failed; see " + _dir + "/server.log";
        _running = true;
        return "";
    }

    // The address ranking-server takes with --db.
    std::string uri() const {
        return "postgresql://tilvane@127.0.0.1:" + std::to_string(_port) + "/postgres";
    }
    int port() const { return _port; }

    void stop() {
        if (_running) {
            run({_bin + "/pg_ctl", "-D", _dir + "/data", "-m", "immediate", "-w", "stop"},
                _dir + "/pg_ctl.log");
            _running = false;
        }
        if (!_dir.empty()) {
            nftw(
                _dir.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
                FTW_DEPTH | FTW_PHYS);
            _dir.clear();
        }
    }

private:
    static std::string findBin() {
        glob_t g{};
        std::string best;
        if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0) {
            std::vector<std::string> found(g.gl_pathv, g.gl_pathv + g.gl_pathc);
            // The newest major version: compare numerically (9.6 < 15).
            std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
                return std::atof(a.c_str() + 19) < std::atof(b.c_str() + 19);
            });
            best = found.back().substr(0, found.back().size() - 7);
        }
        globfree(&g);
        return best;
    }

    static int freePort() {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        close(fd);
        return port;
    }

    // Runs a PostgreSQL program as the server's user with its output in `logFile`; its exit status.
    int run(const std::vector<std::string>& args, const std::string& logFile) const {
        // Everything the child needs is made before the fork: between fork and exec only
        // async-signal-safe calls, whatever other threads the parent has.
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            if (_uid != static_cast<uid_t>(-1)) {
                if (setgroups(0, nullptr) != 0 || setgid(_gid) != 0 || setuid(_uid) != 0) _exit(126);
            }
            const int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            const int null = open("/dev/null", O_RDONLY);
            if (null >= 0) dup2(null, 0);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string _bin, _dir;
    int _port = 0;
    bool _running = false;
    uid_t _uid = static_cast<uid_t>(-1);
    gid_t _gid = static_cast<gid_t>(-1);
};

}  // namespace ranking
