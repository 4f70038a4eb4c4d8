// Search-path resolution, whole-file reads and crash-safe file replacement (POSIX).
#include "engine/services/FileUtils.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/base/Log.h"
#if defined(__EMSCRIPTEN__)
#include "engine/services/web/WebStorage.h"
#endif

namespace tv {
namespace {

FileUtils* gFileUtils = nullptr;

// A whole resource file bigger than this is not something the game ships; refuse it rather
// than let a stray path exhaust memory.
constexpr off_t kMaxFileSize = 256 * 1024 * 1024;

std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool isDir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Names reach us from data files (sprite sheets name their textures, particle lists theirs),
// so a name must stay inside the search locations.
bool acceptableName(std::string_view name) {
    if (name.empty()) {
        log("FileUtils: refused an empty file name");
        return false;
    }
    if (name.find('\0') != std::string_view::npos) {
        log("FileUtils: refused a file name with a NUL byte");
        return false;
    }
    if (name.front() == '/') {
        log("FileUtils: refused the absolute name \"%.*s\"", static_cast<int>(name.size()), name.data());
        return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") {
            log("FileUtils: refused the name \"%.*s\": it leaves the search paths",
                static_cast<int>(name.size()), name.data());
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool fsyncRetry(int fd) {
    for (;;) {
        if (::fsync(fd) == 0) return true;
        if (errno != EINTR) return false;
    }
}

std::string defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) {
        if (xdg[0] == '/') return withSlash(xdg) + "tilvane/";
        log("FileUtils: XDG_DATA_HOME \"%s\" is not absolute; ignored", xdg);
    }
    const char* home = std::getenv("HOME");
    std::string homeDir = (home && *home) ? home : "";
    if (homeDir.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) homeDir = pw->pw_dir;
    }
    if (homeDir.empty()) {
        log("FileUtils: no home directory; user data goes to ./tilvane-data/");
        return "./tilvane-data/";
    }
    return withSlash(homeDir) + ".local/share/tilvane/";
}

}  // namespace

FileUtils* FileUtils::getInstance() {
    if (!gFileUtils) gFileUtils = new FileUtils();
    return gFileUtils;
}

void FileUtils::destroyInstance() {
    delete gFileUtils;
    gFileUtils = nullptr;
}

// Resolved names are read back as full paths, which a relative root would not be: made absolute
// against the current directory once, when the root is given.
static std::string absoluteDir(const std::string& dir) {
    if (dir.front() == '/') return withSlash(dir);
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return withSlash(dir);
    return withSlash(withSlash(cwd) + dir);
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    _searchPaths.clear();
    for (const auto& p : paths)
        if (!p.empty()) _searchPaths.push_back(absoluteDir(p));
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    if (path.empty()) return;
    std::string p = absoluteDir(path);
    if (front)
        _searchPaths.insert(_searchPaths.begin(), p);
    else
        _searchPaths.push_back(p);
}

void FileUtils::setWritablePath(const std::string& dir) {
    std::string path = dir.empty() ? std::string("./") : dir;
    // A name that is not absolute is looked up in the data directory and the search paths, never
    // in the current directory: a relative data directory would be written but never read back,
    // and every start would overwrite the player's progress with defaults.
    if (path.front() != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) path = withSlash(cwd) + path;
    }
    _writablePath = withSlash(path);
    if (!createDirectory(_writablePath))
        log("FileUtils: cannot create the data directory %s", _writablePath.c_str());
}

const std::string& FileUtils::getWritablePath() {
    if (_writablePath.empty()) setWritablePath(defaultDataDir());
    return _writablePath;
}

std::string FileUtils::fullPathForFilename(std::string_view name) {
    if (!acceptableName(name)) return "";
    std::string rel(name);
    std::string inData = getWritablePath() + rel;
    if (exists(inData)) return inData;
    for (const auto& root : _searchPaths) {
        std::string p = root + rel;
        if (exists(p)) return p;
    }
    return "";
}

std::string FileUtils::resolve(std::string_view nameOrPath) {
    if (!nameOrPath.empty() && nameOrPath.front() == '/') {
        if (nameOrPath.find('\0') != std::string_view::npos) return "";
        return std::string(nameOrPath);
    }
    return fullPathForFilename(nameOrPath);
}

bool FileUtils::readWhole(const std::string& path, std::string& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        log("FileUtils: cannot open %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
        log("FileUtils: %s is not a readable regular file", path.c_str());
        ::close(fd);
        return false;
    }
    // Straight into the string, sized as fstat says: one read call and no copy for a file that
    // stays as it is. One that grows meanwhile is read on to its end, within the size limit.
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    char more[65536];
    for (;;) {
        const bool inPlace = got < out.size();
        ssize_t n = inPlace ? ::read(fd, out.data() + got, out.size() - got) : ::read(fd, more, sizeof more);
        if (n < 0) {
            if (errno == EINTR) continue;
            log("FileUtils: read error on %s: %s", path.c_str(), strerror(errno));
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0) break;
        if (got + static_cast<size_t>(n) > static_cast<size_t>(kMaxFileSize)) {
            log("FileUtils: %s grew past the size limit while reading", path.c_str());
            ::close(fd);
            out.clear();
            return false;
        }
        if (!inPlace) out.append(more, static_cast<size_t>(n));
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    ::close(fd);
    return true;
}

std::string FileUtils::getStringFromFile(std::string_view nameOrPath) {
    std::string path = resolve(nameOrPath);
    std::string out;
    if (!path.empty()) readWhole(path, out);
    return out;
}

std::vector<uint8_t> FileUtils::getDataFromFile(std::string_view nameOrPath) {
    std::string s = getStringFromFile(nameOrPath);
    return std::vector<uint8_t>(s.begin(), s.end());
}

bool FileUtils::isFileExist(std::string_view nameOrPath) {
    std::string path = resolve(nameOrPath);
    return !path.empty() && exists(path);
}

bool FileUtils::createDirectory(const std::string& dir) {
    if (dir.empty()) return false;
    std::string partial;
    size_t pos = 0;
    while (pos <= dir.size()) {
        size_t end = dir.find('/', pos);
        if (end == std::string::npos) end = dir.size();
        partial = dir.substr(0, end);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
        pos = end + 1;
    }
    return isDir(dir);
}

bool FileUtils::writeFileAtomically(const std::string& path, std::string_view bytes) {
    if (path.empty() || path.back() == '/') {
        log("FileUtils: cannot write to \"%s\": not a file path", path.c_str());
        return false;
    }
    size_t slash = path.rfind('/');
    std::string dir =
        slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
    std::string tmp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++_tempCounter);

    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        log("FileUtils: cannot create %s: %s", tmp.c_str(), strerror(errno));
        return false;
    }
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && fsyncRetry(fd);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        log("FileUtils: writing %s failed: %s", tmp.c_str(), strerror(err));
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        log("FileUtils: cannot rename %s to %s: %s", tmp.c_str(), path.c_str(), strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    // Without this the rename itself may not survive a power loss.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        log("FileUtils: cannot open the directory %s to sync it: %s", dir.c_str(), strerror(errno));
        return false;
    }
    bool synced = fsyncRetry(dfd);
    err = errno;
    ::close(dfd);
    // Some file systems cannot sync a directory at all; the rename is as durable as they allow.
    if (!synced && err != EINVAL && err != ENOTSUP) {
        log("FileUtils: syncing the directory %s failed: %s", dir.c_str(), strerror(err));
        return false;
    }
#if defined(__EMSCRIPTEN__)
    // In a page the folder is memory; what survives a reload is its copy in IndexedDB.
    WebStorage::commit();
#endif
    return true;
}

}  // namespace tv
