// stagecheck: proves that every stage of the given stage files has exactly one solution.
//
//   stagecheck [--strict] [--quiet] [--max-nodes N] FILE...
//
// Prints, for each stage: index, name, size, verdict and difficulty, then a table of verdict
// counts per file. Exit status:
//   0  every stage has exactly one solution (and, with --strict, every 5x5 and 10x10 stage is
//      solvable line by line without guessing), and every file read cleanly;
//   1  some stage has no solution or several (or, with --strict, a small stage needs guessing),
//      or a file broke a limit of the stage-file format (see the reader's log on stderr);
//   2  bad command line, or a file that cannot be read.
// --quiet prints only the stages that fail and the summary. --max-nodes caps the search per stage;
// a stage whose search hits the cap counts as failing ("gave up").
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "puzzle/Solver.h"
#include "puzzle/StageFile.h"

namespace {

struct Options {
    bool strict = false;
    bool quiet = false;
    long maxNodes = 0;
    std::vector<std::string> files;
};

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: stagecheck [--strict] [--quiet] [--max-nodes N] FILE...\n"
                 "  checks that every stage of each stage file has exactly one solution\n"
                 "  --strict       also require 5x5 and 10x10 stages to be solvable line by line\n"
                 "  --quiet        print only failing stages and the summary\n"
                 "  --max-nodes N  give up on a stage after N search boards (counts as a failure)\n");
}

bool parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--strict") {
            o.strict = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--max-nodes" && i + 1 < argc) {
            char* end = nullptr;
            o.maxNodes = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || o.maxNodes < 0) return false;
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            std::exit(0);
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else {
            o.files.push_back(a);
        }
    }
    return !o.files.empty();
}

bool readWhole(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

struct Counts {
    int verdicts[4] = {};
    int gaveUp = 0;
    int strictFailures = 0;
    int readProblems = 0;
    int stages = 0;
    double seconds = 0;
};

struct Table {
    puzzle::StageData stages[puzzle::kMaxStages];
    uint8_t open[puzzle::kMaxStages];
};

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parseArgs(argc, argv, opt)) {
        usage(stderr);
        return 2;
    }
    auto table = std::make_unique<Table>();
    std::vector<std::pair<std::string, Counts>> perFile;
    bool unreadable = false;

    for (const std::string& path : opt.files) {
        std::string text;
        if (!readWhole(path, text)) {
            std::fprintf(stderr, "stagecheck: cannot read %s\n", path.c_str());
            unreadable = true;
            continue;
        }
        Counts counts;
        const puzzle::StageFileReport report = puzzle::readStageFile(
            text, path, table->stages, table->open,
            [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
        counts.readProblems = report.problems;
        counts.stages = report.count;
        std::printf("%s: %d stages\n", path.c_str(), report.count);
        if (!opt.quiet)
            std::printf("%5s  %-31s  %-5s  %-18s  %10s\n", "index", "name", "size", "verdict", "difficulty");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < report.count; ++i) {
            const puzzle::StageData& s = table->stages[i];
            puzzle::SolveDetail detail;
            const puzzle::SolveReport r = puzzle::analyseStage(s, &detail, opt.maxNodes);
            ++counts.verdicts[static_cast<int>(r.verdict)];
            const bool small = s.width <= 10 && s.height <= 10;
            const bool strictFail = opt.strict && small && r.verdict == puzzle::Verdict::UniqueWithSearch;
            if (strictFail) ++counts.strictFailures;
            if (detail.gaveUp) ++counts.gaveUp;
            const bool failed = r.verdict == puzzle::Verdict::Multiple ||
                                r.verdict == puzzle::Verdict::NoSolution || strictFail;
            if (opt.quiet && !failed) continue;
            char size[32];
            std::snprintf(size, sizeof size, "%dx%d", s.width, s.height);
            std::printf("%5d  %-31s  %-5s  %-18s  %10.2f%s%s\n", i, s.name, size,
                        detail.gaveUp ? "gave-up" : puzzle::verdictName(r.verdict), r.difficulty,
                        strictFail ? "  (needs guessing)" : "", table->open[i] ? "  open" : "");
        }
        counts.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        perFile.emplace_back(path, counts);
    }

    int w = 5;
    for (const auto& entry : perFile) w = std::max(w, static_cast<int>(entry.first.size()));
    std::printf("\n%-*s %7s %14s %18s %9s %12s %8s %9s\n", w, "file", "stages", "line-solvable",
                "unique-with-search", "multiple", "no-solution", "read", "seconds");
    Counts total;
    for (const auto& [path, c] : perFile) {
        std::printf("%-*s %7d %14d %18d %9d %12d %8s %9.3f\n", w, path.c_str(), c.stages, c.verdicts[0],
                    c.verdicts[1], c.verdicts[2], c.verdicts[3], c.readProblems ? "PROBLEMS" : "ok",
                    c.seconds);
        total.stages += c.stages;
        for (int v = 0; v < 4; ++v) total.verdicts[v] += c.verdicts[v];
        total.gaveUp += c.gaveUp;
        total.strictFailures += c.strictFailures;
        total.readProblems += c.readProblems;
        total.seconds += c.seconds;
    }
    std::printf("%-*s %7d %14d %18d %9d %12d %8s %9.3f\n", w, "total", total.stages, total.verdicts[0],
                total.verdicts[1], total.verdicts[2], total.verdicts[3],
                total.readProblems ? "PROBLEMS" : "ok", total.seconds);
    if (total.gaveUp)
        std::printf("%d stages gave up at the search cap (counted as multiple)\n", total.gaveUp);
    if (opt.strict) std::printf("%d small stages need guessing\n", total.strictFailures);

    if (unreadable) return 2;
    const bool failed = total.verdicts[static_cast<int>(puzzle::Verdict::Multiple)] > 0 ||
                        total.verdicts[static_cast<int>(puzzle::Verdict::NoSolution)] > 0 ||
                        total.strictFailures > 0 || total.readProblems > 0;
    return failed ? 1 : 0;
}
