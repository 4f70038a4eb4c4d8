// Page pictures into stage blocks, and the open rule of a block.
#include "puzzle/PageSlice.h"

namespace puzzle {

// Rejects a bad side, pixel layout, picture size or short buffer in turn, then copies the dark
// pixels into one zeroed block per stage and counts them. slicedBlockIsOpen later judges a block
// from that count alone. Since out is resized only after the last check, a failed call leaves it
// empty.
SliceStatus slicePage(const uint8_t* pixels, size_t length, int width, int height, int bytesPerPixel,
                      int side, std::vector<SlicedBlock>& out) {
    out.clear();
    if (typeForSide(side) < 0) return SliceStatus::BadSide;
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return SliceStatus::BadPixels;
    if (width != kPageColumns * side || height != kPageRows * side) return SliceStatus::WrongSize;
    const size_t need =
        static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytesPerPixel);
    if (!pixels || length < need) return SliceStatus::BadPixels;
    out.resize(kPageBlocks);
    for (int i = 0; i < kPageRows; ++i)
        for (int j = 0; j < kPageColumns; ++j) {
            SlicedBlock& block = out[static_cast<size_t>(i * kPageColumns + j)];
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    // With side 5, i = 1, j = 2, y = 3 and x = 4 this is row 8, column 14 of a
                    // page 40 pixels wide: pixel 334.
                    const size_t px = static_cast<size_t>(i * side + y) * static_cast<size_t>(width) +
                                      static_cast<size_t>(j * side + x);
                    if (!isDarkPixel(pixels[px * static_cast<size_t>(bytesPerPixel)])) continue;
                    block.dark[y][x] = 1;
                    ++block.darkCount;
                }
        }
    return SliceStatus::Ok;
}

bool slicedBlockIsOpen(int darkCells, int side) {
    // For side 5 the limits are 2.5 and 22.5: 2 or 23 dark cells make an open block, 3 or 22 do
    // not.
    const double cells = static_cast<double>(side) * side;
    return darkCells < cells * 0.1 || darkCells > cells * 0.9;
}

}  // namespace puzzle
