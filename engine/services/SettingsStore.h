// Persistent booleans, integers and strings by key: settings.json in the user's data directory.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "engine/base/Json.h"

namespace tv {

// Values live in memory; flush() makes them durable. The file is replaced atomically, so a
// crash at any moment leaves either the previous or the new flushed state, never a mix.
// A missing file means every key is absent; a corrupt, empty or unreadable one (no permission,
// over the size limit) is renamed to settings.json.corrupt-<timestamp> with a log line and the
// store starts empty; one that cannot be moved aside is never written over. A key stored
// with another type than the one asked for reads as the caller's default.
// All calls belong to the frame-loop thread; only the file writes of flushInBackground run on the
// store's own writer thread (in a browser, which gives a page no threads, they run in the call).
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
    // The same write off the frame: the values are taken now and written by the store's writer
    // thread. A later flush (of either kind) always wins over an earlier one still waiting, and a
    // flush waits for a write in progress, so the file only ever moves forward. A failed
    // background write is said by backgroundWriteFailed() and written again by the next flush.
    void flushInBackground();
    // True once after a background write failed (the next flush writes the values again).
    bool backgroundWriteFailed();
    // Waits until no background write is waiting or in progress.
    void waitForBackgroundWrites();

    // Files written since the store was made: each successful flush that had changes is one.
    unsigned long getWriteCount() const { return _writes.load(); }

    // Forgets unflushed values and reads the file again (tests; a changed writable path).
    void reload();

    // Where the file is (and was read from).
    const std::string& getFilePath() const { return _path; }

    // A short line for the player when the file was there but could not be used at load
    // ("" when it loaded, or there was none): where it went, or that it is left untouched.
    const std::string& getLoadProblem() const { return _loadProblem; }

private:
    SettingsStore();
    ~SettingsStore();
    void load();
    // Writes `text` as generation `generation` unless a later one is in the file already;
    // false when the write failed. Holds the write lock.
    bool writeGeneration(const std::string& text, unsigned long generation);
    void writerLoop();
    bool setAside(const char* why);
    void removeStaleTemporaries();
    void put(const std::string& key, Json value);

    std::string _dir;
    std::string _path;
    Json _values = Json::object();
    bool _dirty = false;
    // The file could not be read nor moved aside: writing would destroy what it holds.
    bool _keepOff = false;
    std::atomic<unsigned long> _writes{0};
    // Generations: each flush takes the next; the file holds `_written` (guarded by _writeLock).
    unsigned long _generation = 0;
    unsigned long _written = 0;
    std::mutex _writeLock;
    // The writer thread and the one snapshot it has to write (guarded by _pendingLock).
    std::mutex _pendingLock;
    std::condition_variable _pendingReady, _pendingDone;
    std::string _pendingText;
    unsigned long _pendingGeneration = 0;
    bool _writing = false;
    bool _stop = false;
    std::atomic<bool> _backgroundFailed{false};
    std::thread _writer;
    std::string _loadProblem;
};

}  // namespace tv
