// Reading and writing stage files: the one text format shared by the game, the editor and the tools.
#include "puzzle/StageFile.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "puzzle/Runs.h"

namespace puzzle {

namespace {

constexpr std::string_view kSeparator = "---------------";
constexpr std::size_t kHeaderLimit = 100;  // the format promises headers shorter than this

// Hands out the lines of a text one by one, remembering the number of the last line read.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        ++lineNo_;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            sawCarriageReturn_ = true;
        }
        return true;
    }

    // The same, guessing that the line is `length` characters long: grid lines almost always are,
    // and checking one byte is cheaper than searching for the line feed.
    // A line feed inside the guess means two short lines, which stay two lines.
    bool nextOfLength(std::size_t length, std::string_view& line) {
        const std::size_t end = pos_ + length;
        if (end < text_.size() && text_[end] == '\n' && (length == 0 || text_[end - 1] != '\r') &&
            std::memchr(text_.data() + pos_, '\n', length) == nullptr) {
            line = text_.substr(pos_, length);
            pos_ = end + 1;
            ++lineNo_;
            return true;
        }
        return next(line);
    }

    int lineNo() const { return lineNo_; }
    bool sawCarriageReturn() const { return sawCarriageReturn_; }
    std::string_view rest() const { return pos_ >= text_.size() ? std::string_view() : text_.substr(pos_); }

    // For a reader that finds lines itself: the text, the place, and the move past `lines` lines
    // whose last ends at `end` (its line feed, or the end of the text).
    std::string_view text() const { return text_; }
    std::size_t pos() const { return pos_; }
    void skip(std::size_t end, int lines) {
        pos_ = end + 1;
        lineNo_ += lines;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int lineNo_ = 0;
    bool sawCarriageReturn_ = false;
};

class Diagnostics {
public:
    Diagnostics(std::string_view fileName, const StageLog& log, int& problems)
        : fileName_(fileName), log_(log), problems_(problems) {}

    void at(int lineNo, const std::string& message) {
        ++problems_;
        if (!log_) return;
        std::string line(fileName_);
        line += ':';
        line += std::to_string(lineNo);
        line += ": ";
        line += message;
        log_(line);
    }

private:
    std::string_view fileName_;
    const StageLog& log_;
    int& problems_;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A whole field as a decimal int: an optional minus and at least one digit, nothing else.
bool parseInt(std::string_view field, int& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < field.size() && field[i] == '-') negative = true, ++i;
    if (i == field.size()) return false;
    long long v = 0;
    for (; i < field.size(); ++i) {
        if (!isDigit(field[i])) return false;
        v = v * 10 + (field[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// The leading decimal number of the count line (blanks before it allowed), saturating at INT_MAX;
// false when the line starts with no number.
bool leadingNumber(std::string_view line, long long& value) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size() || !isDigit(line[i])) return false;
    value = 0;
    for (; i < line.size() && isDigit(line[i]); ++i)
        value = std::min<long long>(value * 10 + (line[i] - '0'), INT_MAX);
    return true;
}

constexpr const char* kFieldNames[7] = {"id", "width", "height", "valueB", "valueA", "open flag", "name"};

// The header fields of one record, kept apart from the table until the record is complete.
struct Header {
    int id = 0;
    int width = 0;
    int height = 0;
    int valueB = 0;
    int valueA = 0;
    bool open = false;
    char name[kNameSize] = {};
};

// Parses one header line. Returns false, with the reason in `why`, when the record
// cannot be read; `notes` collects what was mended.
bool parseHeader(std::string_view header, Header& rec, std::string& why, std::string& notes) {
    std::string_view fields[7];
    std::size_t pos = 0;
    for (int f = 0; f < 6; ++f) {
        const std::size_t comma = header.find(',', pos);
        if (comma == std::string_view::npos) {
            why = "header has " + std::to_string(f + 1) + " of 7 fields, missing the " + kFieldNames[f + 1];
            return false;
        }
        fields[f] = header.substr(pos, comma - pos);
        pos = comma + 1;
    }
    fields[6] = header.substr(pos);
    if (const std::size_t comma = fields[6].find(','); comma != std::string_view::npos) {
        fields[6] = fields[6].substr(0, comma);
        notes += "name ends at a comma; ";
    }
    int values[6] = {};
    for (int f = 0; f < 6; ++f) {
        if (fields[f].empty()) {
            why = std::string("header field ") + kFieldNames[f] + " is empty";
            return false;
        }
        if (!parseInt(fields[f], values[f])) {
            why = std::string("header field ") + kFieldNames[f] + " is not a number: \"" +
                  std::string(fields[f].substr(0, 40)) + (fields[f].size() > 40 ? "\"..." : "\"");
            return false;
        }
    }
    // A NUL byte would end the name in the record, so the name ends there (and may end up empty).
    std::string_view name = fields[6];
    if (std::size_t nul = name.find('\0'); nul != std::string_view::npos) {
        notes += "name cut at a NUL byte; ";
        name = name.substr(0, nul);
    }
    if (name.empty()) {
        why = "header field name is empty";
        return false;
    }
    rec.id = values[0];
    rec.width = values[1];
    rec.height = values[2];
    rec.valueB = values[3];
    rec.valueA = values[4];
    rec.open = values[5] != 0;
    if (rec.width < kMinSide || rec.width > kMaxSide || rec.height < kMinSide || rec.height > kMaxSide) {
        why = "size " + std::to_string(rec.width) + "x" + std::to_string(rec.height) + " is outside 5..25";
        return false;
    }
    if (rec.width != rec.height) {
        why = "stage is not square (" + std::to_string(rec.width) + "x" + std::to_string(rec.height) + ")";
        return false;
    }
    std::size_t nameLength = name.size();
    if (nameLength >= kNameSize) {
        nameLength = cutName(name).size();
        notes +=
            "name of " + std::to_string(name.size()) + " bytes cut to " + std::to_string(nameLength) + "; ";
    }
    std::memcpy(rec.name, name.data(), nameLength);
    rec.name[nameLength] = '\0';
    return true;
}

// A grid character that reads as a filled cell (1 or 4); anything else is empty for the clues.
constexpr int filledChar(unsigned char ch) {
    return (ch == '1') | (ch == '4');
}

// ---- well-formed records, read fast -------------------------------------------------------------
// Nearly every record of a real file has plain fields and grid lines exactly as long as the board,
// of cell digits only. Those are read here, eight cells to a 64-bit word. A record with anything to
// mend or to say is left to the checked reader from the same place, so what is kept and what is
// logged follow one set of rules.

constexpr uint64_t everyByte(unsigned char b) {
    return 0x0101010101010101ull * b;
}
constexpr int kRowWords = 4;  // words that hold a grid line of up to 25 cells
static_assert(kRowWords * 8 >= kMaxSide);
// A record's cell values, a byte each, row after row as the grid lays them out (kMaxSide to a row),
// with room for the last word of the last row.
using CellBytes = unsigned char[kMaxSide * kMaxSide + 8];

// Eight bytes of text as a word whose lowest byte comes first, whatever the machine's byte order.
uint64_t loadWord(const unsigned char* p) {
    uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&w, p, sizeof w);
    } else {
        for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
    }
    return w;
}

void storeWord(unsigned char* p, uint64_t w) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &w, sizeof w);
    } else {
        for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(w >> (8 * i));
    }
}

// The number of bits set, without the library call a machine lacking the instruction would make.
int bitCount(uint32_t x) {
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    return static_cast<int>((x * 0x01010101u) >> 24);
}

// Whether a row or column of a board's cell values (one byte each, 0 past the width) has more runs
// than a clue shows. Bit c of a row's mask is cell c filled; a run starts at a filled cell after an
// empty one. The columns' run counts are kept in four bit planes, one bit per column each (a line
// of 25 cells holds at most 13 runs).
bool tooManyRuns(const CellBytes& cells, int width) {
    static_assert(kMaxRuns == 10, "the column check below tests for counts of 11 and more");
    uint32_t above = 0;
    uint32_t count0 = 0, count1 = 0, count2 = 0, count3 = 0;
    bool tooMany = false;
    for (int r = 0; r < width; ++r) {
        uint32_t mask = 0;
        for (int k = 0; k < kRowWords; ++k) {
            const uint64_t value = loadWord(cells + r * kMaxSide + 8 * k);
            // 1 and 4 are the digits with exactly one of bits 0 and 2.
            const uint64_t filled = (value ^ (value >> 2)) & everyByte(1);
            // Byte j's bit to bit j of the top byte.
            mask |= static_cast<uint32_t>((filled * 0x0102040810204080ull) >> 56) << (8 * k);
        }
        mask &= (1u << width) - 1;  // the last word reaches into the next row
        tooMany |= bitCount(mask & ~(mask << 1)) > kMaxRuns;
        const uint32_t starts = mask & ~above;
        above = mask;
        const uint32_t carry0 = count0 & starts;
        count0 ^= starts;
        const uint32_t carry1 = count1 & carry0;
        count1 ^= carry0;
        const uint32_t carry2 = count2 & carry1;
        count2 ^= carry1;
        count3 |= carry2;
    }
    // A count of 11 (binary 1011) or more.
    return tooMany || (count3 & (count2 | (count1 & count0))) != 0;
}

// Reads record `index` at the reader's place when it is well formed and of the board size wanted
// (any when side is 0): writes it to `s` and `open` as record number `slot` and moves the reader
// past it. Otherwise touches nothing, moves nothing and returns false.
bool readWellFormed(LineReader& lines, int index, int slot, int side, StageData& s, uint8_t& open) {
    const std::string_view text = lines.text();
    const std::size_t size = text.size();
    const char* const base = text.data();
    const std::size_t start = lines.pos();
    if (start >= size) return false;
    // The separator line, whatever it holds, as the checked reader takes it.
    const void* feed = std::memchr(base + start, '\n', size - start);
    if (!feed) return false;
    const std::size_t separatorEnd = static_cast<std::size_t>(static_cast<const char*>(feed) - base);
    if (separatorEnd > start && base[separatorEnd - 1] == '\r') return false;
    const std::size_t head = separatorEnd + 1;
    if (head >= size) return false;
    // A header of kHeaderLimit bytes or more is noted, so its line feed must come within the limit.
    feed = std::memchr(base + head, '\n', std::min(size - head, kHeaderLimit));
    if (!feed) return false;
    const std::size_t headEnd = static_cast<std::size_t>(static_cast<const char*>(feed) - base);
    if (headEnd > head && base[headEnd - 1] == '\r') return false;

    // Six fields of an optional minus and one to nine digits, so no value can overflow.
    int values[6];
    std::size_t q = head;
    for (int& value : values) {
        const bool negative = q < headEnd && base[q] == '-';
        if (negative) ++q;
        const std::size_t digits = q;
        int v = 0;
        while (q < headEnd && q - digits < 9 && isDigit(base[q])) v = v * 10 + (base[q++] - '0');
        if (q == digits || q == headEnd || base[q] != ',') return false;
        value = negative ? -v : v;
        ++q;
    }
    const char* const name = base + q;
    const std::size_t nameLength = headEnd - q;
    if (nameLength == 0 || nameLength >= static_cast<std::size_t>(kNameSize)) return false;
    if (std::memchr(name, ',', nameLength) || std::memchr(name, '\0', nameLength)) return false;
    const int width = values[1];
    if (values[0] != index || width < kMinSide || width > kMaxSide || values[2] != width ||
        (side != 0 && width != side))
        return false;

    // Only the words that hold cells are read; bytes past the width read as '0', an empty cell.
    const int words = (width + 7) / 8;
    const int inLast = width - 8 * (words - 1);
    const uint64_t keepLast = inLast == 8 ? ~0ull : (1ull << (8 * inLast)) - 1;
    const uint64_t padLast = everyByte('0') & ~keepLast;
    // Every row is `width` characters and a line feed; the last may end the text instead.
    const std::size_t stride = static_cast<std::size_t>(width) + 1;
    const std::size_t first = headEnd + 1;
    const std::size_t gridEnd = first + stride * static_cast<std::size_t>(width) - 1;
    if (gridEnd > size || (gridEnd < size && base[gridEnd] != '\n')) return false;
    // The cell values, 0 past the width, kept until the whole record has been read. A row's last
    // word may reach into the next row, which is written after it; a row of fewer than kRowWords
    // words leaves bytes the clearing gives (and its last word's reach stays initialised).
    CellBytes cells;
    if (words < kRowWords) std::memset(cells, 0, static_cast<std::size_t>(width * kMaxSide + 8));
    for (int r = 0; r < width; ++r) {
        const std::size_t row = first + stride * static_cast<std::size_t>(r);
        if (r + 1 < width && base[row + static_cast<std::size_t>(width)] != '\n') return false;
        const unsigned char* src = reinterpret_cast<const unsigned char*>(base + row);
        unsigned char tail[kRowWords * 8];
        if (size - row < sizeof tail) {  // near the end of the text: never read past it
            std::memset(tail, '0', sizeof tail);
            std::memcpy(tail, src, static_cast<std::size_t>(width));
            src = tail;
        }
        // The cell digits 0, 1, 4 and 5 are the bytes that are 0x30 once bits 0 and 2 are cleared.
        uint64_t bad = 0;
        for (int k = 0; k + 1 < words; ++k) {
            const uint64_t w = loadWord(src + 8 * k);
            bad |= (w & everyByte(0xFA)) ^ everyByte('0');
            storeWord(cells + r * kMaxSide + 8 * k, w & everyByte(0x0F));
        }
        const uint64_t w = (loadWord(src + 8 * (words - 1)) & keepLast) | padLast;
        bad |= (w & everyByte(0xFA)) ^ everyByte('0');
        storeWord(cells + r * kMaxSide + 8 * (words - 1), w & everyByte(0x0F));
        if (bad != 0) return false;
    }
    // A line of up to 2 * kMaxRuns cells cannot hold more runs than a clue shows.
    if (width > 2 * kMaxRuns && tooManyRuns(cells, width)) return false;

    s.id = slot;
    s.width = width;
    s.height = width;
    s.valueA = values[4];
    s.valueB = values[3];
    std::memset(s.name, 0, sizeof s.name);
    std::memcpy(s.name, name, nameLength);
    // Row by row, a loop of a fixed count the compiler turns into vector code (cells past the
    // width read 0); then the rows past the height 0.
    for (int r = 0; r < width; ++r) {
        int* const out = s.grid[r];
        const unsigned char* const in = cells + r * kMaxSide;
        for (int c = 0; c < kMaxSide; ++c) out[c] = in[c];
    }
    int* const allCells = &s.grid[0][0];
    const int used = width * kMaxSide;
    std::fill(allCells + used, allCells + kMaxSide * kMaxSide, 0);
    open = values[5] != 0 ? 1 : 0;
    lines.skip(gridEnd, 2 + width);
    return true;
}

// A name as the header can carry it: a comma would end it early and a line break would break the
// file, so both become spaces; an empty name, which the reader rejects, is written as "untitled".
void appendName(std::string& out, const char (&name)[kNameSize]) {
    const std::size_t length = std::find(name, name + kNameSize - 1, '\0') - name;
    if (length == 0) {
        out += "untitled";
        return;
    }
    for (std::size_t i = 0; i < length; ++i)
        out += (name[i] == ',' || name[i] == '\n' || name[i] == '\r') ? ' ' : name[i];
}

void appendRecord(std::string& out, int id, const StageData& s, bool open, bool binaryCells) {
    const int width = std::clamp(s.width, 0, kMaxSide);
    const int height = std::clamp(s.height, 0, kMaxSide);
    out += std::to_string(id);
    out += ',';
    out += std::to_string(s.width);
    out += ',';
    out += std::to_string(s.height);
    out += ',';
    out += std::to_string(s.valueB);
    out += ',';
    out += std::to_string(s.valueA);
    out += open ? ",1," : ",0,";
    appendName(out, s.name);
    out += '\n';
    for (int r = 0; r < height; ++r) {
        if (r > 0) out += '\n';
        for (int c = 0; c < width; ++c) {
            const int v = s.grid[r][c];
            if (binaryCells)
                out += countsAsFilled(v, FillRule::Solution) ? '1' : '0';
            else if (v >= 0 && v <= 9)
                out += static_cast<char>('0' + v);
            else
                out += std::to_string(v);
        }
    }
}

StageFileReport readStages(std::string_view text, std::string_view fileName, StageData* out,
                           uint8_t* openFlags, int capacity, const StageLog& log, int side, bool fast) {
    StageFileReport report;
    if (text.empty()) {
        report.emptyText = true;
        return report;
    }
    capacity = (out && openFlags) ? std::max(capacity, 0) : 0;
    Diagnostics diag(fileName, log, report.problems);
    LineReader lines(text);

    std::string_view line;
    lines.next(line);
    long long declared = 0;
    if (!leadingNumber(line, declared)) {
        diag.at(1, "count line \"" + std::string(line.substr(0, 20)) + "\" holds no number; no stages read");
        return report;
    }
    report.declaredCount = static_cast<int>(declared);
    int count = report.declaredCount;
    if (count > capacity) {
        diag.at(1, "count " + std::to_string(count) + " is above the capacity of " +
                       std::to_string(capacity) + "; reading " + std::to_string(capacity));
        count = capacity;
    }

    // i counts the records of the file, n the records loaded: they differ once a record of another
    // board size has been skipped.
    int n = 0;
    int whole = 0;  // records read to their end, loaded or skipped
    for (int i = 0; i < count; ++i) {
        if (fast && readWellFormed(lines, i, n, side, out[n], openFlags[n])) {
            report.count = ++n;
            whole = i + 1;
            continue;
        }
        std::string_view header;
        if (!lines.next(line) || !lines.next(header)) {
            diag.at(lines.lineNo(), "file ends after " + std::to_string(i) + " of " + std::to_string(count) +
                                        " records; keeping " + std::to_string(n));
            break;
        }
        const int headerLine = lines.lineNo();
        Header rec;
        std::string why;
        std::string notes;
        if (header.size() >= kHeaderLimit)
            notes += "header line of " + std::to_string(header.size()) + " bytes (limit 99); ";
        if (!parseHeader(header, rec, why, notes)) {
            diag.at(headerLine, "record " + std::to_string(i) + ": " + why + "; keeping the " +
                                    std::to_string(n) + " records before it");
            break;
        }
        if (rec.id != i) {
            notes += "id " + std::to_string(rec.id) + " differs from its index, taken as " +
                     std::to_string(n) + "; ";
        }
        rec.id = n;
        const bool otherSize = side != 0 && rec.width != side;
        if (!notes.empty()) {
            notes.resize(notes.size() - 2);
            diag.at(headerLine, "record " + std::to_string(i) + ": " + notes);
        }

        // All rows must be there before anything is written to the table.
        // Only the first height entries are set and read; left uninitialised, as clearing them
        // showed in the load time.
        const unsigned char* rows[kMaxSide];
        bool complete = true;
        for (int r = 0; r < rec.height; ++r) {
            std::string_view row;
            if (!lines.nextOfLength(static_cast<std::size_t>(rec.width), row)) {
                diag.at(lines.lineNo(), "file ends inside record " + std::to_string(i) + " (" +
                                            std::to_string(r) + " of " + std::to_string(rec.height) +
                                            " rows); keeping " + std::to_string(n) + " records");
                complete = false;
                break;
            }
            if (row.size() < static_cast<std::size_t>(rec.width)) {
                diag.at(lines.lineNo(), "record " + std::to_string(i) + ": grid line of " +
                                            std::to_string(row.size()) + " cells for width " +
                                            std::to_string(rec.width) + "; keeping the " + std::to_string(n) +
                                            " records before it");
                complete = false;
                break;
            }
            rows[r] = reinterpret_cast<const unsigned char*>(row.data());
        }
        if (!complete) break;
        if (otherSize) {
            // Read whole, so the records after it are found; played on this file's tab it would
            // show a board of the wrong size.
            diag.at(headerLine, "record " + std::to_string(i) + " is " + std::to_string(rec.width) + "x" +
                                    std::to_string(rec.height) + " in a file of " + std::to_string(side) +
                                    "x" + std::to_string(side) + " stages; skipped");
            whole = i + 1;
            continue;
        }

        StageData& s = out[n];
        s.id = rec.id;
        s.width = rec.width;
        s.height = rec.height;
        s.valueA = rec.valueA;
        s.valueB = rec.valueB;
        std::memcpy(s.name, rec.name, kNameSize);
        const int firstRowLine = lines.lineNo() - rec.height + 1;
        // Runs are counted on the way (a run starts at a filled cell after a non-filled one), so the
        // check for lines no clue can show costs no second pass.
        // Plain loops over the text, so the compiler can vectorise them; the run counts read the
        // text again rather than bytes just stored, which would stall on store forwarding.
        uint8_t colRuns[kMaxSide] = {};
        unsigned char blank[kMaxSide];
        std::memset(blank, '0', sizeof blank);
        int worstRuns = 0;
        for (int r = 0; r < rec.height; ++r) {
            const int width = rec.width;
            const unsigned char* text = rows[r];
            const unsigned char* above = r > 0 ? rows[r - 1] : blank;
            int* cells = s.grid[r];
            int bad = 0;
            for (int c = 0; c < width; ++c) {
                const unsigned v = text[c] - static_cast<unsigned>('0');
                const bool ok = v == 0 || v == 1 || v == 4 || v == 5;
                bad += ok ? 0 : 1;
                cells[c] = ok ? static_cast<int>(v) : 0;
            }
            std::fill(cells + width, cells + kMaxSide, 0);  // cells outside the stage read 0
            int rowRuns = filledChar(text[0]);
            for (int c = 1; c < width; ++c) rowRuns += filledChar(text[c]) & (filledChar(text[c - 1]) ^ 1);
            for (int c = 0; c < width; ++c)
                colRuns[c] =
                    static_cast<uint8_t>(colRuns[c] + (filledChar(text[c]) & (filledChar(above[c]) ^ 1)));
            worstRuns = std::max(worstRuns, rowRuns);
            if (bad > 0)
                diag.at(firstRowLine + r, "record " + std::to_string(i) + ": " + std::to_string(bad) +
                                              " characters that are not cell digits 0/1/4/5 read as 0");
        }
        int* const allCells = &s.grid[0][0];
        std::fill(allCells + rec.height * kMaxSide, allCells + kMaxSide * kMaxSide, 0);
        for (int c = 0; c < rec.width; ++c) worstRuns = std::max(worstRuns, static_cast<int>(colRuns[c]));
        if (worstRuns > kMaxRuns)
            diag.at(headerLine, "record " + std::to_string(i) + ": a line has " + std::to_string(worstRuns) +
                                    " runs, more than a clue can show");
        openFlags[n] = rec.open ? 1 : 0;
        report.count = ++n;
        whole = i + 1;
    }

    if (whole == report.declaredCount &&
        lines.rest().find_first_not_of(" \t\r\n") != std::string_view::npos) {
        report.trailingText = true;
        diag.at(lines.lineNo() + 1,
                "text after the last of " + std::to_string(whole) + " records is ignored");
    }
    if (lines.sawCarriageReturn()) diag.at(1, "carriage returns before line feeds were dropped");
    return report;
}

}  // namespace

StageFileReport readStageFile(std::string_view text, std::string_view fileName, StageData* out,
                              uint8_t* openFlags, int capacity, const StageLog& log, int side) {
    return readStages(text, fileName, out, openFlags, capacity, log, side, true);
}

StageFileReport readStageFileChecked(std::string_view text, std::string_view fileName, StageData* out,
                                     uint8_t* openFlags, int capacity, const StageLog& log, int side) {
    return readStages(text, fileName, out, openFlags, capacity, log, side, false);
}

std::string_view cutName(std::string_view name) {
    if (name.size() < static_cast<std::size_t>(kNameSize)) return name;
    const std::size_t limit = kNameSize - 1;
    // name[length] is the first byte left out: while it continues a character, that character
    // would be cut, so it goes too. A character is at most four bytes; a longer run of
    // continuation bytes is no UTF-8, which is cut where the limit falls (never to nothing).
    std::size_t length = limit;
    while (length > 0 && limit - length < 3 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    if ((static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) length = limit;
    return name.substr(0, length);
}

bool nameIsBlank(std::string_view name) {
    return name.find_first_not_of(' ') == std::string_view::npos;
}

std::string readBackProblem(const StageFileReport& report, int count, int first, const StageData* stages,
                            const uint8_t* open, const std::vector<StageData>& written,
                            const std::vector<uint8_t>& writtenOpen) {
    if (!readsWhole(report) || report.count != count)
        return "it reads as " + std::to_string(report.count) + " of " + std::to_string(report.declaredCount) +
               " stages" + (report.trailingText ? " with text after them" : "") + ", not " +
               std::to_string(count);
    for (std::size_t k = 0; k < written.size(); ++k) {
        const int i = first + static_cast<int>(k);
        if (i < 0 || i >= report.count) return "stage " + std::to_string(i) + " is missing";
        const StageData& a = stages[i];
        const StageData& b = written[k];
        bool same = a.width == b.width && a.height == b.height && std::strcmp(a.name, b.name) == 0 &&
                    (open[i] != 0) == (k < writtenOpen.size() && writtenOpen[k] != 0);
        for (int r = 0; same && r < a.height && r < kMaxSide; ++r)
            same = std::equal(a.grid[r], a.grid[r] + std::min(a.width, kMaxSide), b.grid[r]);
        if (!same) return "stage " + std::to_string(i) + " reads back other than it was written";
    }
    return "";
}

std::string countField(int count) {
    std::string digits = std::to_string(std::max(count, 0));
    const std::size_t width = count < 1000 ? 3 : 4;
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::string writeStageFile(const StageData* stages, const uint8_t* openFlags, int count) {
    count = stages ? std::max(count, 0) : 0;
    std::string out = countField(count);
    out += '\n';
    out.reserve(static_cast<std::size_t>(count) * 80);
    for (int s = 0; s < count; ++s) {
        out += kSeparator;
        out += '\n';
        appendRecord(out, stages[s].id, stages[s], openFlags && openFlags[s] != 0, false);
        if (s + 1 < count) out += '\n';
    }
    return out;
}

const char* appendStatusText(AppendStatus status) {
    switch (status) {
        case AppendStatus::Ok:
            return "ok";
        case AppendStatus::CountFieldMismatch:
            return "the count field is not as wide as the append expects";
        case AppendStatus::CountMismatch:
            return "the file's count differs from the loaded stage count";
        case AppendStatus::Full:
            return "the stage file already holds the most stages a type can have";
        case AppendStatus::BadStage:
            return "the stage has a size outside 5..25, is not square or has a blank name";
    }
    return "unknown";
}

AppendStatus appendStage(std::string_view oldText, int stageCount, const StageData& stage, bool open,
                         std::string& out) {
    out.clear();
    if (stageCount < 0) return AppendStatus::CountMismatch;
    if (stageCount >= kMaxStages) return AppendStatus::Full;
    if (stage.width < kMinSide || stage.width > kMaxSide || stage.height != stage.width ||
        nameIsBlank(std::string_view(stage.name, strnlen(stage.name, kNameSize))))
        return AppendStatus::BadStage;
    const int newCount = stageCount + 1;
    std::string_view body;
    if (oldText.empty()) {
        if (stageCount != 0) return AppendStatus::CountMismatch;
    } else {
        const std::size_t strip = newCount > 1000 ? 4 : 3;
        std::size_t digits = 0;
        while (digits < oldText.size() && isDigit(oldText[digits])) ++digits;
        if (digits != strip) return AppendStatus::CountFieldMismatch;
        int oldCount = 0;
        if (!parseInt(oldText.substr(0, digits), oldCount) || oldCount != stageCount)
            return AppendStatus::CountMismatch;
        body = oldText.substr(strip);
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    }
    out = countField(newCount);
    out += body;
    out += '\n';
    out += kSeparator;
    out += '\n';
    appendRecord(out, stageCount, stage, open, true);
    return AppendStatus::Ok;
}

}  // namespace puzzle
