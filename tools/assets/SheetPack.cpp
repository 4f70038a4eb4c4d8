// Shelf packing of sprite-sheet frames, the sheet texture and its frame plist.
#include "SheetPack.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

namespace assets {

namespace {

// Places frames in rows on a sheet with power-of-two sides, then draws the sheet and writes its
// plist from the stored positions. packFrames has to succeed first: it writes x and y into each
// frame and the size into the layout, and the other functions only read them. A scaled sheet
// multiplies that same layout by a factor. Each frame is surrounded by a margin filled with its
// own edge pixels, and x and y point at the frame itself, inside the margin.
constexpr int kMaxSheetSide = 4096;

// Smallest power of two not below v: 100 gives 128, 128 stays 128, and zero gives 1.
int nextPow2(int v) {
    int p = 1;
    while (p < v) p *= 2;
    return p;
}

// Shelves of cells of (frame + padding on each side), filled left to right in the given order.
// Returns the used height, or -1 when a frame is wider than the sheet.
int shelfPack(std::vector<SheetFrame*>& order, int sheetWidth, bool apply) {
    int shelfX = 0, shelfY = 0, shelfH = 0;
    for (SheetFrame* f : order) {
        const int cw = f->image.width + 2 * kSheetPadding;
        const int ch = f->image.height + 2 * kSheetPadding;
        if (cw > sheetWidth) return -1;
        // A cell that ends exactly at the sheet's edge still fits. On a sheet 64 wide, cells of
        // 30, 30 and 10 put the third on a new shelf, since it would end at 70; a third cell of 4
        // would stay.
        if (shelfX + cw > sheetWidth) {
            shelfY += shelfH;
            shelfX = 0;
            shelfH = 0;
        }
        // With apply false the frames are left untouched and only the height is measured. The same
        // order and width give the same shelves in both modes, so a measured height holds for the
        // later placement.
        if (apply) {
            f->x = shelfX + kSheetPadding;
            f->y = shelfY + kSheetPadding;
        }
        shelfX += cw;
        shelfH = std::max(shelfH, ch);
    }
    // The last shelf is still open here, so its height is not yet part of shelfY.
    return shelfY + shelfH;
}

}  // namespace

bool packFrames(std::vector<SheetFrame>& frames, SheetLayout& layout, std::string& error) {
    if (frames.empty()) {
        error = "no frames to pack";
        return false;
    }
    std::set<std::string> names;
    for (const SheetFrame& f : frames) {
        if (f.name.empty()) {
            error = "a frame has no name";
            return false;
        }
        // Names are the keys of the plist's frame dictionary, and they also settle the last tie in
        // the sort below, so two equal ones cannot be allowed.
        if (!names.insert(f.name).second) {
            error = "frame name used twice: " + f.name;
            return false;
        }
        if (f.image.width <= 0 || f.image.height <= 0) {
            error = "frame has no pixels: " + f.name;
            return false;
        }
    }

    // Tallest first keeps shelves even; the name breaks ties so the sheet is the same every build.
    std::vector<SheetFrame*> order;
    // Pointers are sorted instead of the frames, so the caller's order stays as it was;
    // composeScaledSheet relies on that order to match copies to frames by index.
    for (SheetFrame& f : frames) order.push_back(&f);
    std::sort(order.begin(), order.end(), [](const SheetFrame* a, const SheetFrame* b) {
        if (a->image.height != b->image.height) return a->image.height > b->image.height;
        if (a->image.width != b->image.width) return a->image.width > b->image.width;
        return a->name < b->name;
    });

    int bestW = 0, bestH = 0;
    for (int w = 16; w <= kMaxSheetSide; w *= 2) {
        const int used = shelfPack(order, w, false);
        if (used < 0) continue;
        const int h = nextPow2(used);
        if (h > kMaxSheetSide) continue;
        const long area = static_cast<long>(w) * h;
        const long bestArea = static_cast<long>(bestW) * bestH;
        // The smallest area wins, and on equal areas the sheet with the shorter long side. For
        // example 128x128 replaces 64x256, and 256x64 does not replace 128x128. If both are equal,
        // as with 64x128 and 128x64, the narrower one stays because it was tried first.
        if (bestW == 0 || area < bestArea || (area == bestArea && std::max(w, h) < std::max(bestW, bestH))) {
            bestW = w;
            bestH = h;
        }
    }
    if (bestW == 0) {
        error = "frames do not fit in a " + std::to_string(kMaxSheetSide) + " pixel sheet";
        return false;
    }
    // Only this second pass writes positions, so when packing fails both the frames and the layout
    // keep their old values.
    shelfPack(order, bestW, true);
    layout.width = bestW;
    layout.height = bestH;
    return true;
}

namespace {

// Copies `img` to (x, y) of the sheet and repeats its edge pixels `pad` pixels outwards.
void placeExtruded(Image& sheet, const Image& img, int x, int y, int pad) {
    const int w = img.width, h = img.height;
    for (int dy = -pad; dy < h + pad; ++dy) {
        // Clamping makes rows outside the picture read its nearest edge row. With a height of 10
        // and a pad of 2, dy runs from -2 to 11: -2 and -1 read row 0, 10 and 11 read row 9.
        // Columns work the same way, so corners repeat the corner pixel.
        const int sy = std::clamp(dy, 0, h - 1);
        const int ty = y + dy;
        if (ty < 0 || ty >= sheet.height) continue;
        for (int dx = -pad; dx < w + pad; ++dx) {
            const int sx = std::clamp(dx, 0, w - 1);
            const int tx = x + dx;
            if (tx < 0 || tx >= sheet.width) continue;
            std::memcpy(sheet.at(tx, ty), img.at(sx, sy), 4);
        }
    }
}

}  // namespace

Image composeSheet(const std::vector<SheetFrame>& frames, const SheetLayout& layout) {
    // The sheet starts as all zero bytes, so whatever no cell covers stays fully transparent.
    Image sheet(layout.width, layout.height);
    for (const SheetFrame& f : frames) placeExtruded(sheet, f.image, f.x, f.y, kSheetPadding);
    return sheet;
}

bool composeScaledSheet(const std::vector<SheetFrame>& frames, const std::vector<Image>& copies,
                        const SheetLayout& layout, int factor, Image& out, std::string& error) {
    if (factor < 1 || copies.size() != frames.size()) {
        error = "need one copy per frame and a factor of at least 1";
        return false;
    }
    // Only the longer side needs checking. A 4096 sheet at factor 2 gives 8192 and is accepted; at
    // factor 3 it gives 12288 and is refused.
    const long side = static_cast<long>(std::max(layout.width, layout.height)) * factor;
    if (side > kMaxSheetSide * 2L) {
        error = "the scaled sheet would be larger than " + std::to_string(kMaxSheetSide * 2) + " pixels";
        return false;
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        const Image& c = copies[i];
        if (c.width != frames[i].image.width * factor || c.height != frames[i].image.height * factor) {
            error = "copy of " + frames[i].name + " is " + std::to_string(c.width) + "x" +
                    std::to_string(c.height) + ", not " + std::to_string(factor) + " times " +
                    std::to_string(frames[i].image.width) + "x" + std::to_string(frames[i].image.height);
            return false;
        }
    }
    // Assigned only after every check has passed, so a refused call leaves the caller's image
    // unchanged.
    out = Image(layout.width * factor, layout.height * factor);
    // Position and margin grow by the same factor as the picture, so scaled cells touch but never
    // overlap, just as in the unscaled sheet. At factor 2 a frame at x 10 lands at 20.
    for (size_t i = 0; i < frames.size(); ++i)
        placeExtruded(out, copies[i], frames[i].x * factor, frames[i].y * factor, kSheetPadding * factor);
    return true;
}

std::string sheetPlist(const std::vector<SheetFrame>& frames, const SheetLayout& layout,
                       const std::string& textureFileName) {
    std::vector<const SheetFrame*> sorted;
    for (const SheetFrame& f : frames) sorted.push_back(&f);
    // Sorting by name makes the text independent of the order in which the frames were passed.
    std::sort(sorted.begin(), sorted.end(),
              [](const SheetFrame* a, const SheetFrame* b) { return a->name < b->name; });

    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           "    <dict>\n"
           "        <key>frames</key>\n"
           "        <dict>\n";
    for (const SheetFrame* f : sorted) {
        // Frames are packed whole and upright, so the offset is zero, rotated is false, and the
        // source size equals the frame size.
        const int w = f->image.width, h = f->image.height;
        out << "            <key>" << f->name << "</key>\n"
            << "            <dict>\n"
            << "                <key>frame</key>\n"
            << "                <string>{{" << f->x << "," << f->y << "},{" << w << "," << h
            << "}}</string>\n"
            << "                <key>offset</key>\n"
            << "                <string>{0,0}</string>\n"
            << "                <key>rotated</key>\n"
            << "                <false/>\n"
            << "                <key>sourceColorRect</key>\n"
            << "                <string>{{0,0},{" << w << "," << h << "}}</string>\n"
            << "                <key>sourceSize</key>\n"
            << "                <string>{" << w << "," << h << "}</string>\n"
            << "            </dict>\n";
    }
    out << "        </dict>\n"
           "        <key>metadata</key>\n"
           "        <dict>\n"
           "            <key>format</key>\n"
           "            <integer>2</integer>\n"
           "            <key>size</key>\n"
           "            <string>{"
        << layout.width << "," << layout.height
        << "}</string>\n"
           "            <key>textureFileName</key>\n"
           "            <string>"
        << textureFileName
        << "</string>\n"
           "        </dict>\n"
           "    </dict>\n"
           "</plist>\n";
    return out.str();
}

}  // namespace assets
