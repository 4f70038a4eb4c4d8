// stagegen: turns the pixel-art page sources into the stage sheets and stage files, checks that
// the shipped files are what the sources give, and reports how each stage solves.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/stagegen/Catalogue.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: stagegen build  [RESOURCES] [--out DIR]  write sheets and stage files\n"
                 "       stagegen check  [RESOURCES]              compare the shipped files with the sources\n");
    return 2;
}

void printErrors(const std::vector<std::string>& errors) {
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    std::string root = TILVANE_RESOURCES_DIR;
    std::string out;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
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
    return usage();
}
