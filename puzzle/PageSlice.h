// Cutting a page picture into the stages of one stage page: the block layout, which pixel is a
// filled cell, and which block is an open stage. The editor and tools/stagegen both cut by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "puzzle/StageData.h"

namespace puzzle {

// A page picture is 8 blocks wide and 10 high, one block a stage, as a stage page shows them.
inline constexpr int kPageColumns = 8;
inline constexpr int kPageRows = 10;
inline constexpr int kPageBlocks = kPageColumns * kPageRows;
// A pixel is a filled cell when its red byte is at most this.
inline constexpr int kDarkRedLimit = 99;

constexpr bool isDarkPixel(uint8_t red) {
    return red <= kDarkRedLimit;
}

// One block of a sliced picture: which cells of the side x side block are dark.
struct SlicedBlock {
    uint8_t dark[kMaxSide][kMaxSide] = {};  // [row][column]
    int darkCount = 0;
};

enum class SliceStatus {
    Ok,
    BadSide,    // the side is not one of the board sizes 5..25
    BadPixels,  // not 3 or 4 bytes a pixel, or fewer bytes than width x height pixels
    WrongSize,  // the picture is not 8 x side by 10 x side pixels
};

// Cuts a page picture into its 80 blocks, returned in the order row x 8 + column (top to bottom,
// left to right). `pixels` are rows from the top, red first, 3 or 4 bytes a pixel. Pure, so it
// can be fed any bytes.
SliceStatus slicePage(const uint8_t* pixels, size_t length, int width, int height, int bytesPerPixel,
                      int side, std::vector<SlicedBlock>& out);

// The open flag of a sliced block: nearly empty or nearly full, that is fewer dark cells than
// 10 % of side x side or more than 90 % of it (strict, in floating point).
bool slicedBlockIsOpen(int darkCells, int side);

}  // namespace puzzle
