// stagefill SRC_DATA_DIR OUT_ROOT: five stage files of 1500 records each under OUT_ROOT/data/,
// made by repeating the shipped stages of each size, so load times can be measured at capacity.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "puzzle/StageFile.h"

// Fills every stage file to capacity for load tests. For each size it reads the shipped file,
// tiles its stages over all kMaxStages slots and writes the result under the same file name. The
// loop stops with code 1 at the first size that gives no stages or cannot be written, so output
// for earlier sizes may already exist by then.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: stagefill SRC_DATA_DIR OUT_ROOT\n");
        return 2;
    }
    namespace fs = std::filesystem;
    fs::path outDir = fs::path(argv[2]) / "data";
    fs::create_directories(outDir);
    static puzzle::StageData src[puzzle::kMaxStages];
    static puzzle::StageData full[puzzle::kMaxStages];
    static uint8_t srcOpen[puzzle::kMaxStages];
    static uint8_t fullOpen[puzzle::kMaxStages];
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        std::string name = fs::path(puzzle::stageFileName(t)).filename().string();
        std::ifstream in(fs::path(argv[1]) / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto report = puzzle::readStageFile(text.str(), name, src, srcOpen, [](const std::string& line) {
            std::fprintf(stderr, "%s\n", line.c_str());
        });
        // A count of zero must stop here, because the fill below takes the slot number modulo the
        // count.
        if (report.count <= 0) {
            std::fprintf(stderr, "stagefill: no stages in %s\n", name.c_str());
            return 1;
        }
        for (int i = 0; i < puzzle::kMaxStages; ++i) {
            // The index wraps: with 80 stages read, slot 80 takes stage 0 again. The id is set
            // after the copy, which would otherwise leave the source's id in the slot.
            full[i] = src[i % report.count];
            full[i].id = i;
            fullOpen[i] = 0;
        }
        std::ofstream out(outDir / name, std::ios::binary);
        out << puzzle::writeStageFile(full, fullOpen, puzzle::kMaxStages);
        if (!out) {
            std::fprintf(stderr, "stagefill: cannot write %s\n", (outDir / name).c_str());
            return 1;
        }
    }
    return 0;
}
