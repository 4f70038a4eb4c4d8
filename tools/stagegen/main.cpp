// stagegen: turns the pixel-art page sources into the stage sheets and stage files, checks that
// the shipped files are what the sources give, and reports how each stage solves.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "puzzle/Runs.h"
#include "puzzle/Solver.h"
#include "tools/stagegen/Catalogue.h"

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: stagegen build  [RESOURCES] [--out DIR]  write sheets and stage files\n"
        "       stagegen check  [RESOURCES]              compare the shipped files with the sources\n"
        "       stagegen report [RESOURCES] [--all]      verdict of every stage built from the sources\n");
    return 2;
}

void printErrors(const std::vector<std::string>& errors) {
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
}

// Prints the stages that fall short of what we ship (every stage unique, the two small sizes
// solvable line by line, fill between 10 % and 90 %, at most ten runs a line), or all of them with
// --all, then a verdict table per size. Non-zero when any stage falls short.
int report(const stagegen::Build& build, bool listAll) {
    int shortfalls = 0;
    std::printf("%-6s %6s %6s %6s %6s %6s  %s\n", "size", "stages", "line", "search", "multi", "none",
                "max difficulty");
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        int counts[4] = {0, 0, 0, 0};
        double maxDifficulty = 0;
        for (size_t i = 0; i < build.stages[t].size(); ++i) {
            const puzzle::StageData& s = build.stages[t][i];
            puzzle::SolveReport r = puzzle::analyseStage(s);
            counts[static_cast<int>(r.verdict)]++;
            if (r.difficulty > maxDifficulty) maxDifficulty = r.difficulty;
            bool needLine = t <= 1;
            bool ok = r.verdict == puzzle::Verdict::LineSolvable ||
                      (!needLine && r.verdict == puzzle::Verdict::UniqueWithSearch);
            // A clue list holds ten numbers; the run rule flags a line with more.
            bool tooManyRuns = false;
            for (int k = 0; k < s.width; ++k) {
                tooManyRuns =
                    tooManyRuns ||
                    puzzle::rowRuns(s.grid, k, s.width, puzzle::FillRule::Solution, puzzle::EmptyLine::None)
                        .overflow ||
                    puzzle::columnRuns(s.grid, k, s.height, puzzle::FillRule::Solution,
                                       puzzle::EmptyLine::None)
                        .overflow;
            }
            bool open = build.open[t][i] != 0;
            bool fault = !ok || tooManyRuns || open;
            if (fault) ++shortfalls;
            if (fault || listAll)
                std::printf("%s #%zu %-31s %-16s difficulty %.2f%s%s\n", puzzle::stageFileName(t), i, s.name,
                            puzzle::verdictName(r.verdict), r.difficulty, open ? " OPEN" : "",
                            tooManyRuns ? " TOO MANY RUNS" : "");
        }
        std::printf("%-6d %6zu %6d %6d %6d %6d  %.2f\n", (t + 1) * 5, build.stages[t].size(), counts[0],
                    counts[1], counts[2], counts[3], maxDifficulty);
    }
    return shortfalls ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    std::string root = TILVANE_RESOURCES_DIR;
    std::string out;
    bool listAll = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--all") == 0) {
            listAll = true;
        } else if (argv[i][0] != '-') {
            root = argv[i];
        } else {
            return usage();
        }
    }
    if (out.empty()) out = root;

    std::vector<std::string> errors;
    stagegen::Build build;
    if (!stagegen::buildFromSources(root, build, errors)) {
        printErrors(errors);
        return 1;
    }
    if (cmd == "build") {
        if (!stagegen::writeBuild(out, build, errors)) {
            printErrors(errors);
            return 1;
        }
        for (int t = 0; t < puzzle::kStageTypes; ++t)
            std::printf("%s: %zu stages\n", puzzle::stageFileName(t), build.stages[t].size());
        return 0;
    }
    if (cmd == "check") {
        if (!stagegen::compareBuild(root, build, errors)) {
            printErrors(errors);
            return 1;
        }
        std::printf("stagegen: %zu sheets and 5 stage files match their sources\n", build.pages.size());
        return 0;
    }
    if (cmd == "report") return report(build, listAll);
    return usage();
}
