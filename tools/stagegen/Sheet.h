// Source sheets of stage pictures: drawing a page into a sheet, PNG files, and slicing a sheet the
// way the editor does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "puzzle/StageData.h"
#include "tools/stagegen/PictureSource.h"

namespace stagegen {

// An RGB picture, 3 bytes a pixel, rows from the top.
struct Sheet {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// The page laid out as the editor slices it: 8 x 10 blocks of size x size pixels, block k at block
// row k / 8 and column k % 8; filled cells black, empty cells white.
Sheet drawPage(const Page& page);

bool writePng(const std::string& path, const Sheet& sheet, std::string& error);
bool readPng(const std::string& path, Sheet& sheet, std::string& error);

// The sheet cut into its 80 stages by the editor's rule (puzzle/PageSlice), in stage order: each
// stage's grid (filled cells 1) and its open flag. False, with `error` set, when the sheet is not
// 8 x size by 10 x size pixels.
struct SlicedStage {
    int grid[puzzle::kMaxSide][puzzle::kMaxSide] = {};
    bool open = false;
};
bool slicePage(const Sheet& sheet, int size, std::vector<SlicedStage>& out, std::string& error);

}  // namespace stagegen
