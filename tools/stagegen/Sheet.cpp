// Drawing, reading and writing the stage source sheets, and the editor's slicing rule.
#include "tools/stagegen/Sheet.h"

#include <png.h>

#include <cstring>

namespace stagegen {

Sheet drawPage(const Page& page) {
    Sheet s;
    s.width = kBlockColumns * page.size;
    s.height = kBlockRows * page.size;
    s.rgb.assign(static_cast<size_t>(s.width) * s.height * 3, 255);
    for (size_t k = 0; k < page.pictures.size() && k < static_cast<size_t>(kPageStages); ++k) {
        const Picture& p = page.pictures[k];
        int bx = static_cast<int>(k % kBlockColumns) * page.size;
        int by = static_cast<int>(k / kBlockColumns) * page.size;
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

int sliceBlock(const Sheet& sheet, int size, int block, int (&grid)[puzzle::kMaxSide][puzzle::kMaxSide]) {
    std::memset(grid, 0, sizeof grid);
    int i = block / kBlockColumns;
    int j = block % kBlockColumns;
    int dark = 0;
    for (int y = 0; y < size && y < puzzle::kMaxSide; ++y) {
        for (int x = 0; x < size && x < puzzle::kMaxSide; ++x) {
            size_t at = (static_cast<size_t>(i * size + y) * sheet.width + j * size + x) * 3;
            if (at >= sheet.rgb.size()) continue;
            if (sheet.rgb[at] <= 99) {
                grid[y][x] = puzzle::kCellFilled;
                ++dark;
            }
        }
    }
    return dark;
}

bool blockIsOpen(int darkCells, int size) {
    double area = static_cast<double>(size) * size;
    return darkCells < area * 0.1 || darkCells > area * 0.9;
}

}  // namespace stagegen
