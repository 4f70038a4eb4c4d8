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

void SettingsStore::reload() {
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

bool SettingsStore::flush() {
    if (_keepOff) {
        log("SettingsStore: %s could not be read and is not written over; the values stay in memory",
            _path.c_str());
        return false;
    }
    if (!_dirty) return true;
    FileUtils::getInstance()->createDirectory(_dir);
    if (!FileUtils::getInstance()->writeFileAtomically(_path, _values.dump(2) + "\n")) {
        log("SettingsStore: flushing %s failed; the values stay in memory", _path.c_str());
        return false;
    }
    _dirty = false;
    ++_writes;
    return true;
}

}  // namespace tv
