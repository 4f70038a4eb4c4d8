// The stage-file codec: reading a whole stage file into a catalogue table, and the editor's writers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/StageData.h"

namespace puzzle {

// Receives one diagnostic line, already naming the file and line ("data/map_5.dat:12: ...").
using StageLog = std::function<void(const std::string&)>;

struct StageFileReport {
    int count = 0;              // records loaded: the new stage count of the type
    int declaredCount = 0;      // the number on the count line, as written
    bool emptyText = false;     // nothing to read: the caller keeps the type's previous count
    bool trailingText = false;  // text after the last record, which no reader will find
    int problems = 0;           // how many diagnostic lines were logged
};

// Reads a stage file's whole text into out[0..count) and openFlags[0..count). A file within the
// format's limits is read exactly as written; anything else is logged and handled without ever
// writing past `capacity` records:
//  - count line: its leading decimal number; none at all reads as 0; above `capacity`, clamped;
//  - the file ends before its count is reached: the complete records before are kept;
//  - a header that lacks a field, has an empty or non-numeric field, or a width/height outside
//    5..25, or width != height, or a grid line shorter than the width: reading stops at that
//    record and keeps the ones before it (a later record could not be found reliably anyway);
//  - a record of another board size than `side` (when side is not 0) is logged and skipped, and
//    the records after it are read on, so a 10 x 10 record never plays on the 5 x 5 tab;
//  - a grid line is one line of the text: two short lines are never taken for one row;
//  - a name of 32 bytes or more is cut to at most 31, at a character boundary of its UTF-8; a comma
//    ends the name, as it ends any field;
//  - a header line of 100 bytes or more is still read when its fields pass the checks above;
//  - an id that differs from the record's index is replaced by the index;
//  - a grid character that is not a cell digit (0, 1, 4, 5) reads as 0;
//  - a line of the solution with more than ten runs is loaded but logged (no clue can show it);
//  - a carriage return before a line feed is dropped.
// Records at or above the returned count are left untouched; a record is written only once it
// has been read completely.
StageFileReport readStageFile(std::string_view text, std::string_view fileName, StageData* out,
                              uint8_t* openFlags, int capacity, const StageLog& log, int side = 0);

inline StageFileReport readStageFile(std::string_view text, std::string_view fileName,
                                     StageData (&out)[kMaxStages], uint8_t (&openFlags)[kMaxStages],
                                     const StageLog& log, int side = 0) {
    return readStageFile(text, fileName, out, openFlags, kMaxStages, log, side);
}

// The same reading with every record taken through the checks that say what is wrong with it.
// readStageFile reads well-formed records by a faster path and must give exactly what this gives:
// the same report, log lines and table bytes. Kept callable so tests can hold it to that.
StageFileReport readStageFileChecked(std::string_view text, std::string_view fileName, StageData* out,
                                     uint8_t* openFlags, int capacity, const StageLog& log, int side = 0);

// True when every record the count line promises loads and nothing follows the last one: the only
// kind of file an append may go on from, since a record after unreadable text is never found.
inline bool readsWhole(const StageFileReport& report) {
    return !report.emptyText && report.count == report.declaredCount && !report.trailingText;
}

// A name as a record holds it: at most 31 bytes, cut before a UTF-8 character that would not fit
// whole.
std::string_view cutName(std::string_view name);
// A name the format cannot take as a name: empty or only spaces.
bool nameIsBlank(std::string_view name);

// Why a file just written does not hold what was written to it, or "" when it does. `report`
// and `stages`/`open` are the file read back; it must read whole with `count` records, and the
// records from `first` on must equal `written` in size, name, grid and open flag.
std::string readBackProblem(const StageFileReport& report, int count, int first, const StageData* stages,
                            const uint8_t* open, const std::vector<StageData>& written,
                            const std::vector<uint8_t>& writtenOpen);

// The count field as the editor writes it: "%03d" below 1000, "%04d" from 1000 on.
std::string countField(int count);

// The whole content of a stage file, as the editor's full rewrite produces it: count line, then
// each record (separator, header "id,width,height,valueB,valueA,open,name", rows of "%d" cells), a
// line feed between lines and none after the last. openFlags may be null (all 0). A comma or line
// break in a name is written as a space and an empty name as "untitled", so the file stays readable.
std::string writeStageFile(const StageData* stages, const uint8_t* openFlags, int count);

enum class AppendStatus {
    Ok,
    CountFieldMismatch,  // the old text's count field is not the width the append would strip
    CountMismatch,       // the old text's count is not the caller's stage count
    Full,                // the file already holds kMaxStages records
    BadStage,            // width/height outside 5..25 or an empty name
};
const char* appendStatusText(AppendStatus status);

// The editor's appending writer: builds in `out` the new content of a stage file whose current
// text is `oldText` and whose catalogue holds `stageCount` records, with one record appended whose
// id is stageCount. The new count field replaces the old one (3 digits, or 4 once the new count is
// above 1000); the record's rows are "1" for a cell that counts as filled in a solution and "0"
// otherwise. The old count field is checked first, so a file whose count field does not have the
// width being stripped, or whose count differs from `stageCount`, is reported instead of being
// corrupted; `out` is then left empty. Line feeds at the very end of the old text are dropped, so
// a file that ends with one (a rewrite of an empty type gives "000\n") still gets a well-formed
// record. An empty old text is taken as a file without stages. Names are written as by
// writeStageFile, except that an empty name is refused (BadStage) so the editor can say so.
AppendStatus appendStage(std::string_view oldText, int stageCount, const StageData& stage, bool open,
                         std::string& out);

}  // namespace puzzle
