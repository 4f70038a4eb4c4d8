// Building the shipped stage content from the page sources, and checking it against the tree.
#include "tools/stagegen/Catalogue.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace stagegen {
namespace {

// Builds all sheets and stage texts in memory, then either writes them out or compares them with a
// tree. Each page is parsed, drawn and sliced again from its drawn pixels, so the stages pass
// through the same cutting rule as a sheet would. buildFromSources must have succeeded before its
// Build goes to writeBuild or compareBuild. All three judge success by whether the error list
// grew, so a caller may pass a list that already has entries.
constexpr int kValueB[puzzle::kStageTypes] = {800, 420, 600, 800, 800};

std::string sidePath(int size) {
    return std::to_string(size);
}

}  // namespace

bool buildFromSources(const std::string& root, Build& out, std::vector<std::string>& errors) {
    size_t before = errors.size();
    std::string listPath = root + "/map/pages.txt";
    std::string listText;
    if (!readWholeFile(listPath, listText)) {
        errors.push_back(listPath + ": cannot read the page list");
        return false;
    }
    std::vector<PageRef> refs = parsePageList(listText, listPath, errors);
    for (const PageRef& ref : refs) {
        std::string rel = "map/" + sidePath(ref.size) + "/" + ref.sheet;
        std::string srcPath = root + "/" + rel + ".txt";
        std::string text;
        if (!readWholeFile(srcPath, text)) {
            errors.push_back(srcPath + ": cannot read the page source");
            continue;
        }
        BuiltPage bp;
        bp.page = parsePage(text, srcPath, ref.size, ref.sheet, errors);
        bp.sheet = drawPage(bp.page);
        bp.sheetPath = rel + ".png";
        out.pages.push_back(std::move(bp));
    }
    // All pages are parsed before this test, so one run reports the faults of all of them. Passing
    // it also means each page has exactly kPageStages pictures, which the picture lookup by k
    // below relies on.
    if (errors.size() != before) return false;

    for (const BuiltPage& bp : out.pages) {
        int type = puzzle::typeForSide(bp.page.size);
        std::vector<SlicedStage> sliced;
        std::string error;
        if (!slicePage(bp.sheet, bp.page.size, sliced, error)) {
            errors.push_back(bp.sheetPath + ": " + error);
            return false;
        }
        for (int k = 0; k < kPageStages; ++k) {
            puzzle::StageData s;
            std::memset(&s, 0, sizeof s);
            // Copies raw bytes, so SlicedStage::grid must keep the same element type and
            // dimensions as the grid of StageData.
            std::memcpy(s.grid, sliced[k].grid, sizeof s.grid);
            // Read before the push, the list size is the new stage's own index: the second page of
            // a size starts at id 80.
            s.id = static_cast<int>(out.stages[type].size());
            s.width = s.height = bp.page.size;
            s.valueB = kValueB[type];
            // Type 0 gives 1, type 1 gives 2, and types 2, 3 and 4 all give 3.
            s.valueA = type + 1 < 3 ? type + 1 : 3;
            std::snprintf(s.name, sizeof s.name, "%s", bp.page.pictures[k].name.c_str());
            out.stages[type].push_back(s);
            out.open[type].push_back(sliced[k].open ? 1 : 0);
        }
    }
    for (int t = 0; t < puzzle::kStageTypes; ++t) out.fileText[t] = stageFileText(out.stages[t], out.open[t]);
    return true;
}

std::string stageFileText(const std::vector<puzzle::StageData>& stages, const std::vector<uint8_t>& open) {
    char buf[128];
    int n = static_cast<int>(stages.size());
    // Pads to three digits only below 1000: 80 stages give "080", 1500 give "1500".
    std::snprintf(buf, sizeof buf, n < 1000 ? "%03d" : "%04d", n);
    std::string text = buf;
    for (int i = 0; i < n; ++i) {
        const puzzle::StageData& s = stages[i];
        std::snprintf(buf, sizeof buf, "\n---------------\n%d,%d,%d,%d,%d,%d,%s\n", s.id, s.width, s.height,
                      s.valueB, s.valueA, open[i] ? 1 : 0, s.name);
        text += buf;
        for (int r = 0; r < s.height; ++r) {
            // The newline goes between rows only. The separator of the next stage brings the one
            // that ends the last row, so the text ends without a newline.
            if (r) text += '\n';
            for (int c = 0; c < s.width; ++c) text += static_cast<char>('0' + s.grid[r][c]);
        }
    }
    return text;
}

bool writeBuild(const std::string& root, const Build& build, std::vector<std::string>& errors) {
    namespace fs = std::filesystem;
    // With an error code the folder calls do not throw. The code itself is not looked at, because
    // a folder that could not be made shows up as a failed write just after.
    std::error_code ec;
    size_t before = errors.size();
    for (const BuiltPage& bp : build.pages) {
        fs::path p = fs::path(root) / bp.sheetPath;
        fs::create_directories(p.parent_path(), ec);
        std::string err;
        if (!writePng(p.string(), bp.sheet, err)) errors.push_back(err);
    }
    fs::create_directories(fs::path(root) / "data", ec);
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        std::string p = root + "/" + puzzle::stageFileName(t);
        if (!writeWholeFile(p, build.fileText[t])) errors.push_back(p + ": cannot write");
    }
    return errors.size() == before;
}

bool compareBuild(const std::string& root, const Build& build, std::vector<std::string>& errors) {
    size_t before = errors.size();
    for (const BuiltPage& bp : build.pages) {
        std::string p = root + "/" + bp.sheetPath;
        Sheet have;
        std::string err;
        if (!readPng(p, have, err)) {
            errors.push_back(err);
            continue;
        }
        // Dimensions are compared before pixels because the byte count alone does not tell shapes
        // apart: blank sheets of 40 x 50 and 50 x 40 hold identical rgb data.
        if (have.width != bp.sheet.width || have.height != bp.sheet.height) {
            errors.push_back(p + ": size differs from its source");
            continue;
        }
        if (have.rgb != bp.sheet.rgb) errors.push_back(p + ": pixels differ from its source");
    }
    for (int t = 0; t < puzzle::kStageTypes; ++t) {
        std::string p = root + "/" + puzzle::stageFileName(t);
        std::string have;
        if (!readWholeFile(p, have)) {
            errors.push_back(p + ": cannot read");
            continue;
        }
        if (have != build.fileText[t]) errors.push_back(p + ": differs from what the sources give");
    }
    return errors.size() == before;
}

}  // namespace stagegen
