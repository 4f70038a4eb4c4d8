// Fuzz target: the editor's slicing of a stage page out of a picture. The first byte picks the
// board size; the rest is either a picture file, decoded as the editor decodes one (low bit 0),
// or raw pixels with a made-up width, height and pixel size (low bit 1), which reaches the size
// checks with lengths that do not match. Whatever comes back must hold together.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "MapEditor.h"
#include "engine/render/Image.h"
#include "puzzle/PageSlice.h"

namespace {

using puzzle::SlicedBlock;
using puzzle::slicePage;
using puzzle::SliceStatus;

void check(bool ok) {
    if (!ok) std::abort();
}

void checkBlocks(SliceStatus status, int side, const std::vector<SlicedBlock>& blocks) {
    if (status != SliceStatus::Ok) return;
    check(blocks.size() == 80);
    for (const SlicedBlock& b : blocks) {
        int dark = 0;
        for (int r = 0; r < puzzle::kMaxSide; ++r)
            for (int c = 0; c < puzzle::kMaxSide; ++c) {
                check(b.dark[r][c] <= 1);
                check(b.dark[r][c] == 0 || (r < side && c < side));  // nothing outside the block
                dark += b.dark[r][c];
            }
        check(dark == b.darkCount);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int side = data[0] >> 1;  // 0..127: mostly no board size, which must be refused
    std::vector<SlicedBlock> blocks;
    if ((data[0] & 1) == 0) {
        tv::Image picture;
        if (!decodePagePicture(data + 1, size - 1, picture)) return 0;
        const SliceStatus status = slicePage(picture.rgba.data(), picture.rgba.size(), picture.width,
                                             picture.height, 4, side, blocks);
        checkBlocks(status, side, blocks);
        return 0;
    }
    if (size < 5) return 0;
    const int width = data[1] | (data[2] & 0x0f) << 8;  // up to 4095
    const int height = data[3] | (data[4] & 0x0f) << 8;
    const int bytesPerPixel = data[2] >> 4;  // 0..15: only 3 and 4 are pixels
    const SliceStatus status = slicePage(data + 5, size - 5, width, height, bytesPerPixel, side, blocks);
    checkBlocks(status, side, blocks);
    return 0;
}
