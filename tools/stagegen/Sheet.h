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

// One block sliced by the editor's rule: a pixel is dark (a filled cell) when its red byte is at
// most 99. Returns the number of dark cells. The caller has checked the sheet is 8 x size wide
// and 10 x size high.
int sliceBlock(const Sheet& sheet, int size, int block, int (&grid)[puzzle::kMaxSide][puzzle::kMaxSide]);

// The open flag the editor gives a sliced block: nearly empty or nearly full.
bool blockIsOpen(int darkCells, int size);

}  // namespace stagegen
