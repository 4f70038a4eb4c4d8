// Persistent booleans, integers and strings by key: settings.json in the user's data directory.
#pragma once

#include <string>

#include "engine/base/Json.h"

namespace tv {

// Values live in memory; flush() makes them durable. The file is replaced atomically, so a
// crash at any moment leaves either the previous or the new flushed state, never a mix.
// A missing file means every key is absent; a corrupt or empty one is renamed to
// settings.json.corrupt-<timestamp> with a log line and the store starts empty. A key stored
// with another type than the one asked for reads as the caller's default.
// All calls belong to the frame-loop thread.
class SettingsStore {
public:
    static constexpr const char* kFileName = "settings.json";

    // Loads from FileUtils' writable path on first use.
    static SettingsStore* getInstance();
    // Drops the instance and every unflushed value; the next getInstance() loads afresh
    // (from the writable path in force then).
    static void destroyInstance();

    bool getBoolForKey(const std::string& key, bool defaultValue = false) const;
    int getIntegerForKey(const std::string& key, int defaultValue = 0) const;
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "") const;

    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    void setStringForKey(const std::string& key, const std::string& value);

    // Writes the file when something changed since the last successful flush. False (logged)
    // when the write failed; the values stay in memory and the next flush tries again.
    bool flush();

    // Forgets unflushed values and reads the file again (tests; a changed writable path).
    void reload();

    // Where the file is (and was read from).
    const std::string& getFilePath() const { return _path; }

private:
    SettingsStore();
    void load();
    void setAside(const char* why);
    void removeStaleTemporaries();
    void put(const std::string& key, Json value);

    std::string _dir;
    std::string _path;
    Json _values = Json::object();
    bool _dirty = false;
};

}  // namespace tv
