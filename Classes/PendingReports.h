// Solve reports the ranking service has not acknowledged yet, kept in a small file of their own.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

// A report goes in before it is sent and leaves once the service has answered it for good, so a
// slow service or a closed game loses no solve; what is left is sent again at the next start.
// The file ("pending_reports.txt" in the data directory, one "type,stage,score" line per report)
// is replaced atomically at every change, like the settings. At most kMaxReports are kept: past
// that the oldest goes. All calls belong to the frame-loop thread.
class PendingReports {
public:
    static constexpr int kMaxReports = 100;
    static constexpr const char* kFileName = "pending_reports.txt";

    struct Report {
        uint64_t id = 0;  // unique in the process, never 0
        int type = 0;
        int stage = 0;  // counted from 1, as on the wire
        int score = 0;
    };

    // Reads the file in `dir` (a path ending in '/'); a missing file means none pending. Lines
    // that are not a report are logged and left out.
    void load(const std::string& dir);
    // Keeps a new report (written to the file before this returns) and gives its id.
    uint64_t add(int type, int stage, int score);
    // Forgets the report once answered; an id no longer kept is ignored.
    void acknowledge(uint64_t id);
    const std::deque<Report>& reports() const { return _reports; }

private:
    void save();

    std::string _path;
    std::deque<Report> _reports;
};
