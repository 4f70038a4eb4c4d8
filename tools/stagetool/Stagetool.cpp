// The stage tool's commands. Puzzles come from outside: each is read with the checked readers,
// solved, and only one with exactly one solution of a game size goes into a stage file, through the
// editor's append checks and its atomic write.
#include "tools/stagetool/Stagetool.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "engine/services/FileUtils.h"
#include "puzzle/Grade.h"
#include "puzzle/PuzzleText.h"
#include "puzzle/Runs.h"
#include "puzzle/StageAppend.h"
#include "puzzle/StageFile.h"

namespace stagetool {

namespace {

// Reads a command line into options and hands them to one of three runners, for import, export and
// grading. Import puts each puzzle through a chain of refusals, gathers those that pass, appends
// them all in one write and then reads the file back. Export and grading load stage files through
// readCatalogue and work on that copy. The exit codes are shared: 0 when all went well, 1 when
// puzzles were refused or a stage file had problems, and 2 for wrong usage or a file that could
// not be read or written.
constexpr long kDefaultMaxNodes = 200000;  // a few seconds on the worst pictures we have met
constexpr int kPageSize = 80;

void usage(FILE* err) {
    std::fprintf(
        err,
        "usage: stagetool import FILE... --into DIR/map_<size>.dat [--name NAME] [--max-nodes N]\n"
        "       stagetool export DIR/map_<size>.dat [--stage N | --page P] --format non|xml|grid|svg "
        "[--out PATH]\n"
        "       stagetool grade FILE... [--max-nodes N]\n"
        "  import reads .non clue files, puzzle XML and #/. grids; a puzzle is appended only when it\n"
        "  has exactly one solution and the stage file's size. Stage and page numbers count from 0.\n");
}

// Missing is kept apart from Failed because import may create a target that does not exist, but
// must not replace one that exists and cannot be read.
enum class Read { Ok, Missing, Failed };

// Sets text only when it returns Ok. An empty regular file is Ok with an empty text.
Read readWhole(const std::string& path, std::string& text) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? Read::Missing : Read::Failed;
    if (!S_ISREG(st.st_mode)) return Read::Failed;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Read::Failed;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return Read::Failed;
    text = s.str();
    return Read::Ok;
}

// Digits only, so signs and spaces are refused. At most nine digits means the largest value,
// 999999999, fits even a 32-bit long and stol cannot throw. On failure v keeps its value, which
// leaves an option's default in place.
bool parseCount(const std::string& s, long& v) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::stol(s);
    return true;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "a/cat.non" gives "cat" and "cat.old.non" gives "cat.old". A name whose only dot comes first,
// such as ".cat", stays whole, so the result is not emptied by the cut.
std::string stem(const std::string& path) {
    std::string b = baseName(path);
    const std::size_t dot = b.rfind('.');
    return dot == std::string::npos || dot == 0 ? b : b.substr(0, dot);
}

// map_<size>.dat -> stage type, -1 for any other name.
int typeOfStageFile(const std::string& path) {
    const std::string b = baseName(path);
    // Nine characters is the length of "map_5.dat": four before the number, four after it and at
    // least one digit between, so the substring below is never empty.
    if (b.size() < 9 || b.compare(0, 4, "map_") != 0 || b.compare(b.size() - 4, 4, ".dat") != 0) return -1;
    long side = 0;
    if (!parseCount(b.substr(4, b.size() - 8), side) || side > puzzle::kMaxSide) return -1;
    return puzzle::typeForSide(static_cast<int>(side));
}

// The two lists run in parallel: entry i of open belongs to entry i of stages, so they must be
// resized together.
struct Catalogue {
    std::vector<puzzle::StageData> stages;
    std::vector<uint8_t> open;
    int problems = 0;
};

// Reads a stage file for export or grading; the reader's notes go to err.
bool readCatalogue(const std::string& path, Catalogue& c, FILE* err) {
    std::string text;
    if (readWhole(path, text) != Read::Ok) {
        std::fprintf(err, "stagetool: cannot read %s\n", path.c_str());
        return false;
    }
    // The reader fills arrays of a fixed capacity, so both lists are given full size first and cut
    // to the number of stages read afterwards.
    c.stages.assign(puzzle::kMaxStages, puzzle::StageData{});
    c.open.assign(puzzle::kMaxStages, 0);
    // A stage file named for its board size is read as the game reads it: records of another size
    // are skipped.
    const puzzle::StageFileReport report = puzzle::readStageFile(
        text, path, c.stages.data(), c.open.data(), puzzle::kMaxStages,
        [err](const std::string& line) { std::fprintf(err, "%s\n", line.c_str()); },
        puzzle::sideForType(typeOfStageFile(path)));
    c.stages.resize(static_cast<std::size_t>(report.count));
    c.open.resize(static_cast<std::size_t>(report.count));
    c.problems = report.problems;
    return true;
}

// Compares which cells count as filled, not the raw cell values, and ignores id, name and the
// other fields. The same picture under another name is therefore still a duplicate.
bool sameCells(const puzzle::StageData& a, const puzzle::StageData& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int r = 0; r < a.height; ++r)
        for (int c = 0; c < a.width; ++c)
            if (puzzle::countsAsFilled(a.grid[r][c], puzzle::FillRule::Solution) !=
                puzzle::countsAsFilled(b.grid[r][c], puzzle::FillRule::Solution))
                return false;
    return true;
}

// Clues of a picture (row-major 0/1 cells), as the solver takes them.
void cluesOfGoal(const puzzle::TextPuzzle& p, std::vector<std::vector<int>>& rows,
                 std::vector<std::vector<int>>& columns) {
    // Each line starts with an empty list, so a line without filled cells ends up with no runs at
    // all and not with a run of 0.
    rows.assign(static_cast<std::size_t>(p.height), {});
    columns.assign(static_cast<std::size_t>(p.width), {});
    for (int r = 0; r < p.height; ++r)
        for (int c = 0; c < p.width; ++c) {
            // One pass builds both directions. A filled cell whose left neighbour is filled
            // lengthens the row's last run, otherwise it starts a new one; columns do the same
            // with the cell above. The row 1 1 0 1 goes {1}, {2}, {2}, {2,1}. Calling back() is
            // valid because the filled neighbour has already pushed a run.
            const bool on = p.goal[static_cast<std::size_t>(r) * p.width + c] != 0;
            const bool leftOn = c > 0 && p.goal[static_cast<std::size_t>(r) * p.width + c - 1] != 0;
            const bool upOn = r > 0 && p.goal[static_cast<std::size_t>(r - 1) * p.width + c] != 0;
            if (on && leftOn) ++rows[r].back();
            if (on && !leftOn) rows[r].push_back(1);
            if (on && upOn) ++columns[c].back();
            if (on && !upOn) columns[c].push_back(1);
        }
}

// The first line whose clue a board's clue list cannot hold, as text; "" when none.
std::string tooManyRuns(const std::vector<std::vector<int>>& rows,
                        const std::vector<std::vector<int>>& columns) {
    // Rows are searched before columns and the search ends at the first line over the limit. Lines
    // are numbered from 1 in the message, while stage numbers count from 0.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].size() > static_cast<std::size_t>(puzzle::kMaxRuns))
            return "row " + std::to_string(i + 1) + " has " + std::to_string(rows[i].size()) + " runs";
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].size() > static_cast<std::size_t>(puzzle::kMaxRuns))
            return "column " + std::to_string(i + 1) + " has " + std::to_string(columns[i].size()) + " runs";
    return "";
}

// Why the stage file just written at `path` does not hold its old records and `written` after them,
// or "" when it does.
std::string readBack(const std::string& path, int side, int first,
                     const std::vector<puzzle::StageData>& written, const puzzle::StageLog& log) {
    // Reads from disk again instead of trusting the text in memory, so that a damaged or cut write
    // is noticed.
    std::string text;
    if (readWhole(path, text) != Read::Ok) return "it cannot be read";
    std::vector<puzzle::StageData> back(puzzle::kMaxStages);
    std::vector<uint8_t> backOpen(puzzle::kMaxStages);
    const puzzle::StageFileReport report =
        puzzle::readStageFile(text, path, back.data(), backOpen.data(), puzzle::kMaxStages, log, side);
    // With 80 old stages and 3 new ones, first is 80 and the file has to hold 83. The new stages
    // are expected with open flag 0, in line with the append, which is given no flags.
    return puzzle::readBackProblem(report, first + static_cast<int>(written.size()), first, back.data(),
                                   backOpen.data(), written, std::vector<uint8_t>(written.size(), 0));
}

// haveName tells an empty --name from none at all: an empty one falls back to the file's stem,
// while without the option the puzzle's own title is tried first.
struct ImportOptions {
    std::vector<std::string> files;
    std::string into;
    std::string name;
    bool haveName = false;
    long maxNodes = kDefaultMaxNodes;
};

// Checks the target before it reads any puzzle, so a bad target ends the run with nothing judged.
// The target is not touched until every input file has been gone through.
int runImport(const ImportOptions& o, FILE* out, FILE* err) {
    const int type = typeOfStageFile(o.into);
    if (type < 0) {
        std::fprintf(err, "stagetool: --into must name a stage file map_5.dat ... map_25.dat, not %s\n",
                     o.into.c_str());
        return 2;
    }
    const int side = puzzle::sideForType(type);
    std::string oldText;
    const Read targetRead = readWhole(o.into, oldText);
    if (targetRead == Read::Failed) {
        std::fprintf(err, "stagetool: cannot read %s\n", o.into.c_str());
        return 2;
    }
    const puzzle::StageLog log = [err](const std::string& line) { std::fprintf(err, "%s\n", line.c_str()); };
    // The file's stages, to know the count and to spot a picture it already has; the append below
    // checks the file again as the editor does.
    std::vector<puzzle::StageData> known;
    std::string probe;
    if (targetRead == Read::Ok) {
        // Appending an empty list runs the checks on the existing file and fills known; the text
        // left in probe is not used. For a missing target this is skipped, so known stays empty
        // and numbering starts at 0.
        const puzzle::AppendOutcome check =
            puzzle::appendStagesToText(oldText, o.into, side, false, {}, {}, probe, log, &known);
        if (!check.ok) {
            std::fprintf(err, "stagetool: %s; nothing imported\n", check.error.c_str());
            return 2;
        }
    }

    std::vector<puzzle::StageData> accepted;
    int refused = 0;
    // A file that cannot be read or parsed counts as one refusal and the loop goes on, so one bad
    // input does not hold back the others.
    for (const std::string& path : o.files) {
        std::string text;
        if (readWhole(path, text) != Read::Ok) {
            std::fprintf(out, "%s: not added: cannot read the file\n", path.c_str());
            ++refused;
            continue;
        }
        const puzzle::PuzzleParse parse = puzzle::parsePuzzleText(text);
        if (!parse.ok) {
            std::fprintf(out, "%s:%d: not added: %s\n", path.c_str(), parse.errorLine, parse.error.c_str());
            ++refused;
            continue;
        }
        for (std::size_t k = 0; k < parse.puzzles.size(); ++k) {
            const puzzle::TextPuzzle& p = parse.puzzles[k];
            std::string label = path;
            // The line number is added only when a file holds several puzzles, where the path
            // alone would not tell which one is meant.
            if (parse.puzzles.size() > 1) label += ":" + std::to_string(p.line);
            const auto refuse = [&](const std::string& why) {
                std::fprintf(out, "%s: not added: %s\n", label.c_str(), why.c_str());
                ++refused;
            };
            const std::string size = std::to_string(p.width) + "x" + std::to_string(p.height);
            if (p.width != p.height || puzzle::typeForSide(p.width) < 0) {
                refuse("unsupported size " + size + " (the game has 5x5, 10x10, 15x15, 20x20 and 25x25)");
                continue;
            }
            if (p.width != side) {
                refuse("a " + size + " puzzle does not belong in " + baseName(o.into) +
                       ", whose stages are " + std::to_string(side) + "x" + std::to_string(side));
                continue;
            }
            std::vector<std::vector<int>> rows = p.rows, columns = p.columns;
            // A puzzle without clues is a plain picture. Its clues are derived here and then
            // solved like any other, so a picture whose clues fit a second picture is refused too.
            if (rows.empty()) cluesOfGoal(p, rows, columns);
            // Comes before the solver, so no search is spent on a puzzle that a board could not
            // show.
            if (const std::string over = tooManyRuns(rows, columns); !over.empty()) {
                refuse(over + "; a clue shows at most " + std::to_string(puzzle::kMaxRuns));
                continue;
            }
            puzzle::SolveDetail detail;
            const puzzle::GradeReport g =
                puzzle::gradeClues(p.width, p.height, rows, columns, nullptr, o.maxNodes, &detail);
            // Tested before the verdict, because a search stopped at the cap has not shown how
            // many solutions there are.
            if (detail.gaveUp) {
                refuse("the search gave up after " + std::to_string(o.maxNodes) +
                       " boards (--max-nodes raises the cap)");
                continue;
            }
            if (g.solve.verdict == puzzle::Verdict::Multiple) {
                refuse("multiple solutions");
                continue;
            }
            // The test for an empty list also protects the call to front() below.
            if (g.solve.verdict == puzzle::Verdict::NoSolution || detail.solutions.empty()) {
                refuse("no solution");
                continue;
            }
            const std::vector<int8_t>& solution = detail.solutions.front();
            // Only a puzzle that brings both clues and a goal needs this. If the clues were
            // derived from the goal, the goal is a solution of them, and by this point the only
            // one.
            if (!p.goal.empty() && !p.rows.empty() && p.goal != solution) {
                refuse("its goal is not the one solution of its clues");
                continue;
            }
            puzzle::StageData s{};
            s.width = p.width;
            s.height = p.height;
            s.valueA = puzzle::newStageValueA(type);
            s.valueB = puzzle::kNewStageValueB[type];
            // The order of choice is --name, the puzzle's title, the file's stem, then "imported".
            // The inner call cleans the stem before it serves as fallback. With --name, every
            // puzzle of the run gets the same name.
            const std::string name =
                stageName(o.haveName ? o.name : p.title, stageName(stem(path), "imported"));
            std::snprintf(s.name, sizeof s.name, "%s", name.c_str());
            for (int r = 0; r < p.height; ++r)
                for (int c = 0; c < p.width; ++c)
                    s.grid[r][c] = solution[static_cast<std::size_t>(r) * p.width + c] ? puzzle::kCellFilled
                                                                                       : puzzle::kCellEmpty;
            // Looks through the file's stages first and then through those accepted in this run,
            // so a picture given twice is added once. The number is the place the stage has or
            // will have: with 80 known stages, a match at accepted entry 2 is reported as stage
            // 82.
            int same = -1;
            for (std::size_t i = 0; i < known.size() && same < 0; ++i)
                if (sameCells(known[i], s)) same = static_cast<int>(i);
            for (std::size_t i = 0; i < accepted.size() && same < 0; ++i)
                if (sameCells(accepted[i], s)) same = static_cast<int>(known.size() + i);
            if (same >= 0) {
                refuse("the same picture as stage " + std::to_string(same));
                continue;
            }
            // Accepted stages count as well, since they are not in the file yet but will take up
            // its room.
            if (known.size() + accepted.size() >= static_cast<std::size_t>(puzzle::kMaxStages)) {
                refuse("the stage file is full");
                continue;
            }
            // Printed before the push, so the sum of both sizes is the index this stage will get.
            std::fprintf(out, "%s: added as stage %zu \"%s\" (%s, grade %d, %s)\n", label.c_str(),
                         known.size() + accepted.size(), s.name, size.c_str(), g.grade,
                         puzzle::verdictName(g.solve.verdict));
            accepted.push_back(s);
        }
    }

    // All accepted stages go into one append to the text read at the start, so the file is
    // replaced once and not once per puzzle. With nothing accepted, the target is neither written
    // nor created.
    if (!accepted.empty()) {
        std::string content;
        const puzzle::AppendOutcome done = puzzle::appendStagesToText(
            oldText, o.into, side, targetRead == Read::Missing, accepted, {}, content, log);
        if (!done.ok) {
            std::fprintf(err, "stagetool: %s; nothing written\n", done.error.c_str());
            return 2;
        }
        if (!tv::FileUtils::getInstance()->writeFileAtomically(o.into, content)) {
            std::fprintf(err, "stagetool: cannot write %s; it is as it was\n", o.into.c_str());
            return 2;
        }
        // firstId comes from the append itself, so the check covers the old stages before it and
        // the new ones from it onwards.
        const std::string why = readBack(o.into, side, done.firstId, accepted, log);
        // A target that did not exist before is deleted to undo the write; putting back the empty
        // oldText would leave an empty file behind.
        if (!why.empty()) {
            // As the editor does: only what reads back counts as written, and the old file goes back.
            const bool restored = targetRead == Read::Missing
                                      ? std::remove(o.into.c_str()) == 0
                                      : tv::FileUtils::getInstance()->writeFileAtomically(o.into, oldText);
            std::fprintf(err, "stagetool: wrote %s but it does not read back: %s; %s\n", o.into.c_str(),
                         why.c_str(), restored ? "it is as it was" : "the old content could not be put back");
            return 2;
        }
        std::fprintf(out, "%s: %zu stages appended, %zu in all\n", o.into.c_str(), accepted.size(),
                     known.size() + accepted.size());
    } else {
        std::fprintf(out, "%s: nothing appended\n", o.into.c_str());
    }
    // Returns 1 as soon as one puzzle was refused, even if others were added, so a script has to
    // read the output to tell the two apart.
    return refused > 0 ? 1 : 0;
}

// -1 stands for an option that was not given, since 0 is a valid stage and page number.
struct ExportOptions {
    std::string file;
    long stage = -1;
    long page = -1;
    std::string format;
    std::string outPath;
};

// An empty path means the out stream. fwrite takes the length from the string, so the text is
// passed on unchanged and is never read as a format.
bool writeOutput(const std::string& path, const std::string& text, FILE* out, FILE* err) {
    if (path.empty()) {
        std::fwrite(text.data(), 1, text.size(), out);
        return true;
    }
    if (!tv::FileUtils::getInstance()->writeFileAtomically(path, text)) {
        std::fprintf(err, "stagetool: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

int runExport(const ExportOptions& o, FILE* out, FILE* err) {
    Catalogue c;
    if (!readCatalogue(o.file, c, err)) return 2;
    const int count = static_cast<int>(c.stages.size());
    int first = 0, last = count;  // [first, last)
    if (o.stage >= 0) {
        // Clamping to count turns a number past the end into an empty range: with 80 stages,
        // --stage 80 gives first 80 and last 80, which the test below reports.
        first = static_cast<int>(std::min<long>(o.stage, count));
        last = std::min(first + 1, count);
    } else if (o.page >= 0 || o.format == "svg") {
        // An SVG export without --stage or --page takes page 0, because one sheet shows one page.
        // With 100 stages, page 1 is the range from 80 up to but not including 100.
        const long page = std::max(o.page, 0L);
        first = static_cast<int>(std::min<long>(page * kPageSize, count));
        last = std::min(first + kPageSize, count);
    }
    if (first >= last) {
        std::fprintf(err, "stagetool: %s holds %d stages; nothing to export there\n", o.file.c_str(), count);
        return 2;
    }
    const puzzle::StageData* stages = c.stages.data() + first;
    const int n = last - first;
    bool ok = true;
    // XML and SVG put any number of stages into one output. The other two formats hold one puzzle
    // each, so more than one stage needs a folder.
    if (o.format == "xml") {
        ok = writeOutput(o.outPath, puzzle::writeXml(stages, n), out, err);
    } else if (o.format == "svg") {
        ok = writeOutput(o.outPath, puzzle::writeSvgSheet(stages, n, first), out, err);
    } else if (n == 1) {
        ok = writeOutput(
            o.outPath, o.format == "non" ? puzzle::writeNon(*stages) : puzzle::writeGrid(*stages), out, err);
    } else {
        // One puzzle a file: a folder of them.
        if (o.outPath.empty()) {
            std::fprintf(err, "stagetool: %d stages in the %s format need --out DIR (one file each)\n", n,
                         o.format.c_str());
            return 2;
        }
        if (!tv::FileUtils::getInstance()->createDirectory(o.outPath)) {
            std::fprintf(err, "stagetool: cannot make the folder %s\n", o.outPath.c_str());
            return 2;
        }
        const std::string ext = o.format == "non" ? ".non" : ".txt";
        // Stops at the first file that cannot be written; the files before it stay in the folder.
        for (int i = 0; i < n && ok; ++i) {
            char name[32];
            // The number is the stage's index in the whole file, not in the page, so the first
            // file of page 1 is stage-0080. Four digits keep the names in stage order when sorted.
            std::snprintf(name, sizeof name, "/stage-%04d", first + i);
            ok = writeOutput(o.outPath + name + ext,
                             o.format == "non" ? puzzle::writeNon(stages[i]) : puzzle::writeGrid(stages[i]),
                             out, err);
        }
        if (ok) std::fprintf(err, "stagetool: %d files written to %s\n", n, o.outPath.c_str());
    }
    if (!ok) return 2;
    return c.problems > 0 ? 1 : 0;
}

int runGrade(const std::vector<std::string>& files, long maxNodes, FILE* out, FILE* err) {
    // An unreadable file does not stop the others from being graded. It is remembered here, and at
    // the end it outweighs mere problems in the exit code.
    bool unreadable = false, problems = false;
    for (const std::string& path : files) {
        Catalogue c;
        if (!readCatalogue(path, c, err)) {
            unreadable = true;
            continue;
        }
        problems |= c.problems > 0;
        std::fprintf(out, "%s: %zu stages\n%5s  %-31s  %-5s  %5s  %-18s  %6s  %10s\n", path.c_str(),
                     c.stages.size(), "index", "name", "size", "grade", "verdict", "rounds", "difficulty");
        // Per page: how many stages of each grade (0 = not graded).
        std::map<int, std::array<int, 6>> pages;
        for (std::size_t i = 0; i < c.stages.size(); ++i) {
            const puzzle::StageData& s = c.stages[i];
            const puzzle::GradeReport g = puzzle::gradeStage(s, maxNodes);
            // The map creates a page's counters as zeros on first use and later yields the pages
            // in ascending order. Stage 79 falls on page 0 and stage 80 on page 1.
            auto& page = pages[static_cast<int>(i) / kPageSize];
            // The grade is used directly as an index, so it has to lie between 0 and 5.
            ++page[static_cast<std::size_t>(g.grade)];
            char size[16];
            std::snprintf(size, sizeof size, "%dx%d", s.width, s.height);
            char grade[8];
            // An ungraded stage prints "-". The format then has no use for the grade argument,
            // which printf permits.
            std::snprintf(grade, sizeof grade, g.grade ? "%d" : "-", g.grade);
            std::fprintf(out, "%5zu  %-31s  %-5s  %5s  %-18s  %6d  %10.2f\n", i, s.name, size, grade,
                         g.gaveUp ? "gave-up" : puzzle::verdictName(g.solve.verdict), g.rounds,
                         g.solve.difficulty);
        }
        std::fprintf(out, "\n%4s  %6s  %4s  %4s  %4s  %4s  %4s  %8s  %5s\n", "page", "stages", "1", "2", "3",
                     "4", "5", "ungraded", "mean");
        for (const auto& [page, n] : pages) {
            // The mean leaves out ungraded stages, while the stage total includes them. Two stages
            // of grade 1, one of grade 4 and three ungraded give 6 stages and a mean of 6 / 3 =
            // 2.00. A page with nothing graded shows "-" and avoids a division by zero.
            int graded = 0, sum = 0, all = 0;
            for (int g = 0; g <= 5; ++g) {
                all += n[static_cast<std::size_t>(g)];
                if (g > 0)
                    graded += n[static_cast<std::size_t>(g)], sum += g * n[static_cast<std::size_t>(g)];
            }
            char mean[16];
            std::snprintf(mean, sizeof mean, graded ? "%.2f" : "-",
                          graded ? static_cast<double>(sum) / graded : 0.0);
            std::fprintf(out, "%4d  %6d  %4d  %4d  %4d  %4d  %4d  %8d  %5s\n", page, all, n[1], n[2], n[3],
                         n[4], n[5], n[0], mean);
        }
        std::fprintf(out, "\n");
    }
    if (unreadable) return 2;
    return problems ? 1 : 0;
}

}  // namespace

// Makes a text fit the name field of a stage header, whose fields are separated by commas: commas
// and control characters become spaces, and each UTF-8 character outside ASCII becomes one '?',
// however many bytes it has.
std::string stageName(const std::string& text, const std::string& fallback) {
    std::string name;
    for (unsigned char c : text) {
        if (c >= 0x80 && c < 0xC0) continue;  // the rest of a character already written as '?'
        if (c >= 0xC0)
            name += '?';
        else if (c == ',' || c < 32 || c == 127)
            name += ' ';
        else
            name += static_cast<char>(c);
    }
    const std::size_t a = name.find_first_not_of(' ');
    // Returns the fallback exactly as given, without cleaning or shortening it, so the caller must
    // pass one that already fits.
    if (a == std::string::npos) return fallback;
    name = name.substr(a, name.find_last_not_of(' ') - a + 1);
    // One byte is left for the terminating zero. The cut can fall right after a space inside the
    // text, so trailing spaces are removed once more below.
    if (name.size() >= static_cast<std::size_t>(puzzle::kNameSize)) name.resize(puzzle::kNameSize - 1);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// args starts with the command, without the program's name. The result is the exit code; nothing
// here ends the process, and all output goes to the two streams passed in.
int run(const std::vector<std::string>& args, FILE* out, FILE* err) {
    // Asking for help is a success and prints to out. Giving no arguments is an error, so the same
    // text goes to err with code 2.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        usage(args.empty() ? err : out);
        return args.empty() ? 2 : 0;
    }
    const std::string& command = args[0];
    // Takes the argument after an option and moves the caller's index onto it, so the loop does
    // not see it again as a file. The value is taken as it stands, even if it begins with a dash.
    const auto value = [&](std::size_t& i, std::string& v) {
        if (i + 1 >= args.size()) return false;
        v = args[++i];
        return true;
    };
    // Returns the usage exit code, so each caller can report and leave in a single return
    // statement.
    const auto bad = [&](const std::string& why) {
        std::fprintf(err, "stagetool: %s\n", why.c_str());
        usage(err);
        return 2;
    };
    if (command == "import") {
        ImportOptions o;
        for (std::size_t i = 1; i < args.size(); ++i) {
            std::string v;
            if (args[i] == "--into") {
                if (!value(i, o.into)) return bad("--into needs a stage file");
            } else if (args[i] == "--name") {
                if (!value(i, o.name)) return bad("--name needs a name");
                o.haveName = true;
            } else if (args[i] == "--max-nodes") {
                if (!value(i, v) || !parseCount(v, o.maxNodes)) return bad("--max-nodes needs a number");
            } else if (!args[i].empty() && args[i][0] == '-') {
                return bad("unknown option " + args[i]);
            } else {
                o.files.push_back(args[i]);
            }
        }
        // Checked after the loop, so options and files may come in any order.
        if (o.files.empty() || o.into.empty()) return bad("import needs files and --into");
        return runImport(o, out, err);
    }
    if (command == "export") {
        ExportOptions o;
        for (std::size_t i = 1; i < args.size(); ++i) {
            std::string v;
            if (args[i] == "--stage" || args[i] == "--page") {
                // The reference picks the field to fill, so both options share one parse and one
                // message.
                long& n = args[i] == "--stage" ? o.stage : o.page;
                if (!value(i, v) || !parseCount(v, n)) return bad(args[i] + " needs a number from 0");
            } else if (args[i] == "--format") {
                if (!value(i, o.format)) return bad("--format needs non, xml, grid or svg");
            } else if (args[i] == "--out") {
                if (!value(i, o.outPath)) return bad("--out needs a path");
            } else if (!args[i].empty() && args[i][0] == '-') {
                return bad("unknown option " + args[i]);
            } else if (o.file.empty()) {
                o.file = args[i];
            } else {
                return bad("export takes one stage file");
            }
        }
        if (o.file.empty()) return bad("export needs a stage file");
        if (o.format != "non" && o.format != "xml" && o.format != "grid" && o.format != "svg")
            return bad("--format must be non, xml, grid or svg");
        // Works because both fields start at -1 and parseCount yields no negative number, so a
        // value from 0 up means the option was given.
        if (o.stage >= 0 && o.page >= 0) return bad("--stage and --page exclude each other");
        return runExport(o, out, err);
    }
    if (command == "grade") {
        std::vector<std::string> files;
        long maxNodes = kDefaultMaxNodes;
        for (std::size_t i = 1; i < args.size(); ++i) {
            std::string v;
            if (args[i] == "--max-nodes") {
                if (!value(i, v) || !parseCount(v, maxNodes)) return bad("--max-nodes needs a number");
            } else if (!args[i].empty() && args[i][0] == '-') {
                return bad("unknown option " + args[i]);
            } else {
                files.push_back(args[i]);
            }
        }
        if (files.empty()) return bad("grade needs stage files");
        return runGrade(files, maxNodes, out, err);
    }
    return bad("unknown command " + command);
}

}  // namespace stagetool
