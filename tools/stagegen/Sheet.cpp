// Drawing, reading and writing the stage source sheets, and cutting them by the editor's rule.
#include "tools/stagegen/Sheet.h"

#include <png.h>

#include <cstring>

#include "puzzle/PageSlice.h"

namespace stagegen {

// Carries a page between pictures, pixels, PNG files and stage grids. drawPage paints a page into
// a packed RGB buffer, the PNG functions store and load that buffer through libpng's simplified
// API, and slicePage cuts it into grids with the shared slicing rule. Drawing and slicing must
// agree on the block order, since callers match the cut stages to picture names by index.
Sheet drawPage(const Page& page) {
    Sheet s;
    s.width = kBlockColumns * page.size;
    s.height = kBlockRows * page.size;
    s.rgb.assign(static_cast<size_t>(s.width) * s.height * 3, 255);
    for (size_t k = 0; k < page.pictures.size() && k < static_cast<size_t>(kPageStages); ++k) {
        const Picture& p = page.pictures[k];
        // Block 10 of a page of size 5 lands at column 2, row 1, so its top left pixel is x 10, y
        // 5.
        int bx = static_cast<int>(k % kBlockColumns) * page.size;
        int by = static_cast<int>(k / kBlockColumns) * page.size;
        // The limits on rows and cells matter because buildFromSources also draws pages whose
        // parsing reported short rows or pictures.
        for (int y = 0; y < page.size && y < static_cast<int>(p.rows.size()); ++y) {
            for (int x = 0; x < page.size && x < static_cast<int>(p.rows[y].size()); ++x) {
                if (p.rows[y][x] != '#') continue;
                size_t at = (static_cast<size_t>(by + y) * s.width + bx + x) * 3;
                s.rgb[at] = s.rgb[at + 1] = s.rgb[at + 2] = 0;
            }
        }
    }
    return s;
}

bool writePng(const std::string& path, const Sheet& sheet, std::string& error) {
    png_image image;
    // libpng expects a zeroed structure with only the version set before its first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(sheet.width);
    image.height = static_cast<png_uint_32>(sheet.height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, sheet.rgb.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        return false;
    }
    return true;
}

bool readPng(const std::string& path, Sheet& sheet, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": " + image.message;
        return false;
    }
    // Must be set between the two read calls: it makes libpng convert the file's own format to
    // RGB, and PNG_IMAGE_SIZE below depends on it.
    image.format = PNG_FORMAT_RGB;
    sheet.width = static_cast<int>(image.width);
    sheet.height = static_cast<int>(image.height);
    sheet.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, sheet.rgb.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool slicePage(const Sheet& sheet, int size, std::vector<SlicedStage>& out, std::string& error) {
    out.clear();
    std::vector<puzzle::SlicedBlock> blocks;
    const puzzle::SliceStatus status =
        puzzle::slicePage(sheet.rgb.data(), sheet.rgb.size(), sheet.width, sheet.height, 3, size, blocks);
    if (status != puzzle::SliceStatus::Ok) {
        error = "a " + std::to_string(sheet.width) + " x " + std::to_string(sheet.height) +
                " sheet is no page of " + std::to_string(size) + " x " + std::to_string(size) + " stages";
        return false;
    }
    // The list was cleared first, so each element is new and zeroed, and cells outside size x size
    // stay empty.
    out.resize(blocks.size());
    for (size_t k = 0; k < blocks.size(); ++k) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) out[k].grid[y][x] = blocks[k].dark[y][x] ? puzzle::kCellFilled : 0;
        out[k].open = puzzle::slicedBlockIsOpen(blocks[k].darkCount, size);
    }
    return true;
}

}  // namespace stagegen
