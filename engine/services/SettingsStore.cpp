// The settings file: loading with corruption handling, typed reads and atomic flushes.
#include "engine/services/SettingsStore.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/base/Log.h"
#include "engine/services/FileUtils.h"
#if defined(__EMSCRIPTEN__)
#include "engine/services/web/WebStorage.h"
#endif

namespace tv {
namespace {
SettingsStore* gStore = nullptr;
}

SettingsStore* SettingsStore::getInstance() {
    if (!gStore) gStore = new SettingsStore();
    return gStore;
}

void SettingsStore::destroyInstance() {
    delete gStore;
    gStore = nullptr;
}

SettingsStore::SettingsStore() {
    load();
}

SettingsStore::~SettingsStore() {
    if (!_writer.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(_pendingLock);
        _stop = true;
    }
    _pendingReady.notify_all();
    // What is waiting is still written: a normal end loses nothing.
    _writer.join();
}

void SettingsStore::reload() {
    waitForBackgroundWrites();
    load();
}

void SettingsStore::load() {
    _dir = FileUtils::getInstance()->getWritablePath();
    _path = _dir + kFileName;
    _values = Json::object();
    _dirty = false;
    _keepOff = false;
    _loadProblem.clear();
    removeStaleTemporaries();

    struct stat st;
    if (::stat(_path.c_str(), &st) != 0) {
        if (errno != ENOENT) log("SettingsStore: cannot look at %s: %s", _path.c_str(), strerror(errno));
        return;  // first launch: every key takes its default
    }
    if (st.st_size == 0) {
        setAside("it is empty");
        return;
    }
    std::string text = FileUtils::getInstance()->getStringFromFile(_path);
    if (text.empty()) {
        // Unreadable rather than broken (its permissions, its size): the progress in it is not
        // lost, so the first flush must not replace it. Out of the way it goes, like a broken
        // one; where even that fails, nothing is written over it.
        if (!setAside("it cannot be read")) {
            _keepOff = true;
            _loadProblem = "Saved progress unreadable: not saving";
        }
        return;
    }
    Json parsed;
    std::string error;
    if (!Json::parse(text, parsed, &error)) {
        setAside(error.c_str());
        return;
    }
    if (!parsed.isObject()) {
        setAside("it does not hold an object");
        return;
    }
    _values = std::move(parsed);
}

bool SettingsStore::setAside(const char* why) {
    char stamp[32];
    time_t now = time(nullptr);
    struct tm tmv;
    gmtime_r(&now, &tmv);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tmv);
    std::string target = _path + ".corrupt-" + stamp;
    for (int n = 2; ::access(target.c_str(), F_OK) == 0 && n < 1000; ++n)
        target = _path + ".corrupt-" + stamp + "-" + std::to_string(n);
    if (::rename(_path.c_str(), target.c_str()) == 0) {
        log("SettingsStore: %s is unusable (%s); moved to %s, starting from defaults", _path.c_str(), why,
            target.c_str());
        const size_t slash = target.rfind('/');
        _loadProblem =
            "Saved progress unusable: kept as " + target.substr(slash == std::string::npos ? 0 : slash + 1);
        return true;
    }
    log("SettingsStore: %s is unusable (%s) and cannot be moved aside (%s); starting from defaults",
        _path.c_str(), why, strerror(errno));
    _loadProblem = "Saved progress unusable: starting anew";
    return false;
}

// A crash between writing the temporary file and renaming it leaves the temporary behind; it
// never holds anything the real file does not, so it can go.
void SettingsStore::removeStaleTemporaries() {
    DIR* d = ::opendir(_dir.c_str());
    if (!d) return;
    std::string prefix = std::string(kFileName) + ".tmp-";
    while (dirent* e = ::readdir(d)) {
        if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) ::unlink((_dir + e->d_name).c_str());
    }
    ::closedir(d);
}

bool SettingsStore::getBoolForKey(const std::string& key, bool defaultValue) const {
    const Json* v = _values.find(key);
    return (v && v->isBool()) ? v->asBool() : defaultValue;
}

int SettingsStore::getIntegerForKey(const std::string& key, int defaultValue) const {
    const Json* v = _values.find(key);
    int out;
    return (v && v->getInt(out)) ? out : defaultValue;
}

std::string SettingsStore::getStringForKey(const std::string& key, const std::string& defaultValue) const {
    const Json* v = _values.find(key);
    return (v && v->isString()) ? v->asString() : defaultValue;
}

void SettingsStore::put(const std::string& key, Json value) {
    const Json* old = _values.find(key);
    if (old && *old == value) return;
    _values.set(key, std::move(value));
    _dirty = true;
}

void SettingsStore::setBoolForKey(const std::string& key, bool value) {
    put(key, Json(value));
}

void SettingsStore::setIntegerForKey(const std::string& key, int value) {
    put(key, Json(value));
}

void SettingsStore::setStringForKey(const std::string& key, const std::string& value) {
    put(key, Json(value));
}

bool SettingsStore::writeGeneration(const std::string& text, unsigned long generation) {
    std::lock_guard<std::mutex> lock(_writeLock);
    if (generation <= _written) return true;  // a later state is in the file already
    FileUtils::getInstance()->createDirectory(_dir);
    if (!FileUtils::getInstance()->writeFileAtomically(_path, text)) {
        log("SettingsStore: flushing %s failed; the values stay in memory", _path.c_str());
        return false;
    }
    _written = generation;
    ++_writes;
    return true;
}

bool SettingsStore::flush() {
    if (_keepOff) {
        log("SettingsStore: %s could not be read and is not written over; the values stay in memory",
            _path.c_str());
        return false;
    }
    // A write still on the writer thread decides whether these values reach the disk: without
    // waiting for it, a flush with nothing new reported success for a write that then failed.
    waitForBackgroundWrites();
    if (_backgroundFailed.exchange(false)) _dirty = true;
#if defined(__EMSCRIPTEN__)
    if (WebStorage::takeCommitFailure()) _dirty = true;
#endif
    if (!_dirty) return true;
    if (!writeGeneration(_values.dump(2) + "\n", ++_generation)) return false;
    _dirty = false;
    return true;
}

void SettingsStore::flushInBackground() {
    if (_keepOff) {
        _backgroundFailed = true;
        return;
    }
    if (!_dirty) return;
#if defined(__EMSCRIPTEN__)
    // A page has no thread to spare: the file goes into the in-memory folder right here, which
    // takes no time worth a thread, and on into IndexedDB off the frame (WebStorage::commit).
    if (!writeGeneration(_values.dump(2) + "\n", ++_generation)) _backgroundFailed = true;
    _dirty = false;
    return;
#endif
    {
        std::lock_guard<std::mutex> lock(_pendingLock);
        _pendingText = _values.dump(2) + "\n";
        _pendingGeneration = ++_generation;
    }
    _dirty = false;
    if (!_writer.joinable()) _writer = std::thread([this] { writerLoop(); });
    _pendingReady.notify_one();
}

void SettingsStore::writerLoop() {
    std::unique_lock<std::mutex> lock(_pendingLock);
    for (;;) {
        _pendingReady.wait(lock, [this] { return _stop || _pendingGeneration != 0; });
        if (_pendingGeneration == 0) {
            if (_stop) return;
            continue;
        }
        const std::string text = std::move(_pendingText);
        const unsigned long generation = _pendingGeneration;
        _pendingGeneration = 0;
        _writing = true;
        lock.unlock();
        const bool ok = writeGeneration(text, generation);
        lock.lock();
        _writing = false;
        if (!ok) _backgroundFailed = true;
        _pendingDone.notify_all();
    }
}

bool SettingsStore::backgroundWriteFailed() {
#if defined(__EMSCRIPTEN__)
    if (WebStorage::takeCommitFailure()) _backgroundFailed = true;
#endif
    if (!_backgroundFailed.exchange(false)) return false;
    _dirty = true;  // written again by the next flush
    return true;
}

void SettingsStore::waitForBackgroundWrites() {
    std::unique_lock<std::mutex> lock(_pendingLock);
    _pendingDone.wait(lock, [this] { return !_writing && _pendingGeneration == 0; });
}

}  // namespace tv
