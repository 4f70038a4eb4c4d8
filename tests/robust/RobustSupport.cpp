// Screen places, catalogue and saved-progress readers, seeds and temporary folders of the robustness runs.
#include "RobustSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "puzzle/StageFile.h"

namespace robust {

using puzzle::kMaxSide;
using puzzle::kStageTypes;

// Supplies the robustness runs with seeds and counts from the environment, tap positions on the
// game's screens, the stage catalogue, the saved progress and small file helpers. Catalogue::load
// fills per-type arrays that the lookups and the stage file writer then read, bounded by each
// type's count. SavedState::read goes from file text through JSON to plain members, handing the
// comma-separated board and cleared flags to their own parsers. Readers mostly answer bad input
// with defaults instead of failing.
uint64_t seedFromEnvironment() {
    // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal. An empty variable counts as
    // unset, and text without a number gives seed 0.
    if (const char* s = std::getenv("TILVANE_SEED"); s && *s) return std::strtoull(s, nullptr, 0);
    const auto t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // The process id goes into the upper bits so that two processes started at the same clock tick
    // still differ. The remainder keeps the seed to ten digits at most.
    return (t ^ (static_cast<uint64_t>(getpid()) << 32)) % 1000000007ull;
}

// The whole text has to be a positive decimal number: "12x", "0" and "-3" all give the fallback.
long envCount(const char* name, long fallback) {
    const char* s = std::getenv(name);
    if (!s || !*s) return fallback;
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    return (end && *end == 0 && v > 0) ? v : fallback;
}

namespace screen {

Point mapTab(int tab) {
    // The tab rectangles of the list's layer, moved up with it.
    static const Point kTabs[4] = {{98, 1175}, {268, 1185}, {438, 1185}, {613, 1185}};
    return kTabs[std::clamp(tab, 0, 3)];
}

// Slots run left to right in rows of eight, and y grows upwards, so lower rows have smaller y.
// Slot 10 is column 2, row 1, at (254, 874.5).
Point mapIcon(int slot) {
    const int column = slot % 8, row = slot / 8;
    return {114.0f + 70.0f * column, 944.5f - 70.0f * row};
}

// Hand 2 selects one button layout and every other value selects the other; the button functions
// below follow the same rule.
Point fillButton(int hand) {
    return hand == 2 ? Point{622.5f, 267.5f} : Point{104.5f, 247.5f};
}
Point markButton(int hand) {
    return hand == 2 ? Point{472.5f, 247.5f} : Point{237.5f, 247.5f};
}
Point autoFillButton(int hand) {
    return hand == 2 ? Point{340.5f, 252.5f} : Point{360.5f, 252.5f};
}
Point hintButton(int hand) {
    return hand == 2 ? Point{107.5f, 252.5f} : Point{618.5f, 252.5f};
}
Point undoButton(int hand) {
    return hand == 2 ? Point{223, 245} : Point{490, 245};
}

namespace {
// How the board of each width sits on the play screen: its grid in board units (left offset and
// top edge) and the scale and offset of the board inside the clipping frame at (5, 330).
struct BoardPlace {
    int width;
    float offsetX, top, scale, x, y;
};
constexpr BoardPlace kPlaces[] = {
    {5, 30, 537, 1.01f, 0, 0},
    {10, 5, 1000, 0.64f, -131, -235},
    {15, 0, 1450, 0.455f, -190, -350},
    {20, -30, 1900, 0.355f, -220, -400},
    {25, -110, 2350, 0.288f, -223, -450},
};
// A width that is not in the table gets the entry for width 5.
const BoardPlace& placeFor(int width) {
    for (const BoardPlace& p : kPlaces)
        if (p.width == width) return p;
    return kPlaces[0];
}
}  // namespace

// Finds the cell centre in board units, 90 per cell, then scales it about the layer centre and
// adds the board and clipping frame offsets. For width 10, cell (0, 0) is at (250, 955) on the
// board; scale 0.64 and offsets (-131, -235) bring it to (163.6, 936.6) on screen.
Point cell(int width, int column, int row) {
    const BoardPlace& p = placeFor(width);
    // A layer scales about its centre (360, 640).
    const float bx = p.offsetX + 245 + 90.0f * column;
    const float by = p.top - 45 - 90.0f * row;
    return {5 + p.x + 360 + p.scale * (bx - 360), 330 + p.y + 640 + p.scale * (by - 640)};
}

float cellHalf(int width) {
    return 45.0f * placeFor(width).scale;
}

Point setOMark(int style) {
    return {185.0f + 100.0f * std::clamp(style, 1, 4), 775};
}
Point setXMark(int style) {
    return {185.0f + 100.0f * std::clamp(style, 1, 4), 640};
}

}  // namespace screen

// For each type the first root with a readable file wins, and later roots are not tried even if
// that file is empty. The arrays get their full kMaxStages size before reading, since the reader
// is given raw pointers and that limit. Other types may be missing and keep count 0, but without
// any 5x5 stage the load fails.
bool Catalogue::load(const std::vector<std::string>& roots, std::string& error) {
    for (int t = 0; t < kStageTypes; ++t) {
        stages[t].assign(puzzle::kMaxStages, puzzle::StageData{});
        open[t].assign(puzzle::kMaxStages, 0);
        count[t] = 0;
        std::string text, path;
        for (const std::string& root : roots) {
            path = root + "/" + puzzle::stageFileName(t);
            if (::access(path.c_str(), R_OK) == 0) {
                text = readFile(path);
                break;
            }
        }
        if (text.empty()) continue;
        int problems = 0;
        const puzzle::StageFileReport report =
            puzzle::readStageFile(text, path, stages[t].data(), open[t].data(), puzzle::kMaxStages,
                                  [&problems](const std::string&) { ++problems; });
        count[t] = report.count;
    }
    if (count[0] == 0) {
        error = "no 5x5 stages in any of the resource roots";
        return false;
    }
    return true;
}

// Appends copies of existing stages, starting over when `extra` exceeds the count. With 30 stages
// and `extra` 2, copies of stages 0 and 1 get ids 30 and 31 and a zero open flag. The total stops
// at kMaxStages, and a type without stages gets no extras.
std::string Catalogue::fileWithExtraStages(int type, int extra) const {
    if (type < 0 || type >= kStageTypes) return {};
    const int n = count[type];
    std::vector<puzzle::StageData> all(stages[type].begin(), stages[type].begin() + n);
    std::vector<uint8_t> flags(open[type].begin(), open[type].begin() + n);
    for (int i = 0; i < extra && n > 0 && n + i < puzzle::kMaxStages; ++i) {
        puzzle::StageData s = stages[type][static_cast<size_t>(i % n)];
        s.id = n + i;
        all.push_back(s);
        flags.push_back(0);
    }
    return puzzle::writeStageFile(all.data(), flags.data(), static_cast<int>(all.size()));
}

// The pointer leads into the catalogue's own array, so another load invalidates it.
const puzzle::StageData* Catalogue::stage(int type, int index) const {
    if (type < 0 || type >= kStageTypes || index < 0 || index >= count[type]) return nullptr;
    return &stages[type][static_cast<size_t>(index)];
}

bool Catalogue::isOpen(int type, int index) const {
    return type >= 0 && type < kStageTypes && index >= 0 && index < count[type] &&
           open[type][static_cast<size_t>(index)] != 0;
}

namespace {

// Reads blanks, one optional sign and digits up to the first other character: "12abc" gives 12 and
// "abc" gives 0.
int leadingInt(const std::string& token) {
    size_t i = 0;
    while (i < token.size() && (token[i] == ' ' || token[i] == '\t')) ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) negative = token[i++] == '-';
    long long v = 0;
    // Capping after each digit keeps a long run of digits from overflowing. The cap lies beyond
    // the int range, so the final clamp still yields the int limit.
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        v = std::min(v * 10 + (token[i] - '0'), 1LL << 40);
    return static_cast<int>(std::clamp(negative ? -v : v, -2147483648LL, 2147483647LL));
}

// Runs of commas act as one separator and no token is empty: "1,,2" gives two tokens, which moves
// later values forward by one place.
std::vector<std::string> commaTokens(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = text.find_first_not_of(',', pos);
        if (start == std::string::npos) break;
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        pos = end;
    }
    return out;
}

}  // namespace

// Rows are kMaxSide tokens long whatever the board's width, so token kMaxSide + 1 lands in row 1,
// column 1. Missing tokens and values outside 0 to 2 become 0, while an empty text leaves the
// board as the caller passed it.
void parseSavedBoard(const std::string& text, int (&board)[kMaxSide][kMaxSide]) {
    if (text.empty()) return;
    const std::vector<std::string> tokens = commaTokens(text);
    for (int i = 0; i < kMaxSide * kMaxSide; ++i) {
        int v = i < static_cast<int>(tokens.size()) ? leadingInt(tokens[static_cast<size_t>(i)]) : 0;
        if (v < 0 || v > 2) v = 0;
        board[i / kMaxSide][i % kMaxSide] = v;
    }
}

void parseClearedFlags(const std::string texts[kStageTypes], std::vector<uint8_t> (&out)[kStageTypes]) {
    // A separate first pass, because the loop below may return early and every type must have its
    // full array by then.
    for (int t = 0; t < kStageTypes; ++t) out[t].assign(puzzle::kMaxStages, 0);
    for (int t = 0; t < kStageTypes; ++t) {
        const std::vector<std::string> tokens = commaTokens(texts[t]);
        // The first type without tokens ends the reading, so the types after it stay uncleared
        // even if their texts hold flags.
        if (tokens.empty()) return;
        size_t index = 0;
        for (const std::string& tok : tokens) {
            const int v = leadingInt(tok);
            // Other values are dropped without using up a place: "1,7,1" sets flags 0 and 1.
            if (v == 0 || v == 1) out[t][index++] = static_cast<uint8_t>(v);
            if (index >= out[t].size()) break;
        }
    }
}

SavedState SavedState::read(const std::string& path) {
    SavedState s;
    // Sized before any early return, so callers can index the flags even when the file is missing
    // or broken.
    for (auto& c : s.cleared) c.assign(puzzle::kMaxStages, 0);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return s;
    // `exists` without `valid` marks a file that is there but unusable, with `error` telling why;
    // the remaining members then keep their defaults.
    s.exists = true;
    const std::string text = readFile(path);
    if (!tv::Json::parse(text, s.json, &s.error)) return s;
    if (!s.json.isObject()) {
        s.error = "not an object";
        return s;
    }
    s.valid = true;
    auto integer = [&s](const char* key, int fallback) {
        int v = fallback;
        if (const tv::Json* j = s.json.find(key)) j->getInt(v);
        return v;
    };
    auto boolean = [&s](const char* key, bool fallback) {
        const tv::Json* j = s.json.find(key);
        // Only a real JSON boolean counts; a number 1 gives the fallback.
        return (j && j->isBool()) ? j->asBool() : fallback;
    };
    auto string = [&s](const std::string& key) {
        const tv::Json* j = s.json.find(key);
        return (j && j->isString()) ? j->asString() : std::string();
    };
    s.saveFlag = boolean("SAVE_FLAG", false);
    s.savedType = integer("SAVED_TYPE", 0);
    s.savedStage = integer("SAVED_STAGE", 0);
    s.curMap = integer("CUR_MAP", 0);
    static const char* const kCur[kStageTypes] = {"CUR_STAGE_5", "CUR_STAGE_10", "CUR_STAGE_15",
                                                  "CUR_STAGE_20", "CUR_STAGE_25"};
    for (int t = 0; t < kStageTypes; ++t) s.curStage[t] = integer(kCur[t], 0);
    s.playCount = integer("PLAY_CNT", 0);
    s.lastTab = integer("LAST_TAB", 0);
    s.lastPage = integer("LAST_PAGE", 0);
    s.leftRight = integer("LEFT_RIGHT", 1);
    s.hintCount = integer("HINT_CNT", 0);
    s.firstPlay = boolean("FIRST_PLAY", false);
    const std::string board = string("SAVED_DATA");
    // Tells whether any board text was stored, not whether a cell is marked: a text of zeros sets
    // this while boardEmpty() is still true.
    s.hasSavedData = !board.empty();
    parseSavedBoard(board, s.board);
    std::string flags[kStageTypes];
    for (int t = 0; t < kStageTypes; ++t) flags[t] = string("BREAK_INFO_" + std::to_string(t));
    parseClearedFlags(flags, s.cleared);
    return s;
}

int SavedState::clearedCount() const {
    int n = 0;
    for (const auto& c : cleared)
        for (uint8_t f : c) n += f;
    return n;
}

bool SavedState::boardEmpty() const {
    for (const auto& row : board)
        for (int v : row)
            if (v != 0) return false;
    return true;
}

std::string boardText(const int (&cells)[kMaxSide][kMaxSide], int width, int height) {
    std::string out;
    for (int r = 0; r < std::clamp(height, 0, kMaxSide); ++r) {
        for (int c = 0; c < std::clamp(width, 0, kMaxSide); ++c) {
            const int v = cells[r][c];
            out += v == 0 ? '.' : v == 1 ? 'O' : v == 2 ? 'X' : '?';
        }
        out += '\n';
    }
    return out;
}

// A file that cannot be opened and an empty one both give an empty string.
std::string readFile(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[16384];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    // The error is ignored because the directory may exist already; if it is really missing, the
    // open below fails.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes buffered bytes and can fail by itself, so its result counts too. It stands
    // first in the condition so that the file is closed after a short write as well.
    return std::fclose(f) == 0 && ok;
}

TempDir::TempDir(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable,
    // null-terminated copy. If it fails, `_path` stays empty and the destructor removes nothing.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) _path = buf.data();
}

TempDir::~TempDir() {
    if (_path.empty() || _keep) return;
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
}

// Comparing two results shows files added, removed, resized or rewritten in between. lstat does
// not follow links, so symbolic links are left out along with directories. The sort is needed
// because directory order is unspecified, and an error ends the walk with the entries found so
// far.
std::vector<std::string> treeFingerprint(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st;
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out.push_back(it->path().string() + " " + std::to_string(st.st_size) + " " +
                      std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec));
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace robust
