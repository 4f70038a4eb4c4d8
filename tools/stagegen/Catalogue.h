// From page sources to shipped content: the sheets and the five stage files, and the comparison
// of a fresh build with the files in the resource tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "puzzle/StageData.h"
#include "tools/stagegen/PictureSource.h"
#include "tools/stagegen/Sheet.h"

namespace stagegen {

struct BuiltPage {
    Page page;
    Sheet sheet;
    std::string sheetPath;  // relative to the resource root: "map/<size>/<sheet>.png"
};

struct Build {
    std::vector<BuiltPage> pages;
    std::vector<puzzle::StageData> stages[puzzle::kStageTypes];
    std::vector<uint8_t> open[puzzle::kStageTypes];
    std::string fileText[puzzle::kStageTypes];  // the content of "data/map_<size>.dat"
};

// Reads "<root>/map/pages.txt" and every page source "<root>/map/<size>/<sheet>.txt" it names,
// draws the sheets and slices them into stages in page-list order. False, with `errors` filled,
// when any source is missing or malformed.
bool buildFromSources(const std::string& root, Build& out, std::vector<std::string>& errors);

// The stage file exactly as the editor's slicing leaves it when it appends the stages one by one
// to an empty file: "%03d" count, then per stage "\n---------------\n", the header, the rows.
std::string stageFileText(const std::vector<puzzle::StageData>& stages, const std::vector<uint8_t>& open);

// Writes the sheets and the stage files of `build` under `root` (map/<size>/ and data/ must exist
// or are created).
bool writeBuild(const std::string& root, const Build& build, std::vector<std::string>& errors);

// Compares a fresh build with what is under `root`: each sheet's pixels and each stage file's
// bytes. Each difference is added to `errors`.
bool compareBuild(const std::string& root, const Build& build, std::vector<std::string>& errors);

}  // namespace stagegen
