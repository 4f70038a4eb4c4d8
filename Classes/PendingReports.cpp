// The queue of unacknowledged solve reports and its file.
#include "PendingReports.h"

#include <atomic>
#include <charconv>

#include "engine/base/Log.h"
#include "engine/services/FileUtils.h"

namespace {

// Ids stay unique when GameData is built afresh in the same process (tests), so an answer to a
// report of the earlier object never takes away one of the new object's.
std::atomic<uint64_t> gNextId{1};

bool readInt(std::string_view text, int lo, int hi, int& out) {
    int v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// "type,stage,score": type 0..4, stage from 1, score not negative.
bool parseLine(std::string_view line, PendingReports::Report& r) {
    const size_t a = line.find(',');
    const size_t b = a == std::string_view::npos ? a : line.find(',', a + 1);
    if (b == std::string_view::npos) return false;
    return readInt(line.substr(0, a), 0, 4, r.type) &&
           readInt(line.substr(a + 1, b - a - 1), 1, 1 << 20, r.stage) &&
           readInt(line.substr(b + 1), 0, 1 << 30, r.score);
}

}  // namespace

void PendingReports::load(const std::string& dir) {
    _path = dir + kFileName;
    _reports.clear();
    tv::FileUtils* files = tv::FileUtils::getInstance();
    if (!files->isFileExist(_path)) return;
    const std::string text = files->getStringFromFile(_path);
    int lineNo = 0, dropped = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (line.empty()) continue;
        Report r;
        if (!parseLine(line, r)) {
            ++dropped;
            continue;
        }
        r.id = gNextId++;
        _reports.push_back(r);
        if (static_cast<int>(_reports.size()) > kMaxReports) _reports.pop_front();
    }
    if (dropped > 0)
        tv::log("PendingReports: %s: %d of %d lines are not a report; left out", _path.c_str(), dropped,
                lineNo);
}

uint64_t PendingReports::add(int type, int stage, int score) {
    Report r{gNextId++, type, stage, score};
    _reports.push_back(r);
    if (static_cast<int>(_reports.size()) > kMaxReports) {
        const Report& old = _reports.front();
        tv::log("PendingReports: more than %d reports unanswered; the oldest (type %d stage %d) is dropped",
                kMaxReports, old.type, old.stage);
        _reports.pop_front();
    }
    save();
    return r.id;
}

void PendingReports::acknowledge(uint64_t id) {
    for (auto it = _reports.begin(); it != _reports.end(); ++it) {
        if (it->id != id) continue;
        _reports.erase(it);
        save();
        return;
    }
}

void PendingReports::save() {
    if (_path.empty()) return;
    std::string text;
    for (const Report& r : _reports)
        text += std::to_string(r.type) + "," + std::to_string(r.stage) + "," + std::to_string(r.score) + "\n";
    // A failed write is logged by FileUtils; the reports stay in memory and go with the next save.
    tv::FileUtils::getInstance()->writeFileAtomically(_path, text);
}
