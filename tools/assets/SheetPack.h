// Packs named frame pictures into one sprite-sheet texture and describes it as a frame plist.
#pragma once

#include <string>
#include <vector>

#include "PngIo.h"

namespace assets {

struct SheetFrame {
    std::string name;  // the name the game asks the frame cache for, e.g. "dot_05.png"
    Image image;
    int x = 0;  // place in the sheet, set by packFrames
    int y = 0;
};

struct SheetLayout {
    int width = 0;
    int height = 0;
};

// Gap left around every frame. The frame's edge pixels are repeated into it, so a frame drawn
// stretched (the row and column bars are one tile scaled up to 50 times) never samples its
// neighbour under linear filtering.
constexpr int kSheetPadding = 2;

// Places every frame without overlap inside the smallest power-of-two sheet (up to 4096 a side)
// that holds them all. Fails on no frames, duplicate or empty names, or frames too large.
bool packFrames(std::vector<SheetFrame>& frames, SheetLayout& layout, std::string& error);

// The sheet texture: frames copied to their places, edges extruded into the padding.
Image composeSheet(const std::vector<SheetFrame>& frames, const SheetLayout& layout);

// The same sheet at `factor` times the pixels, from each frame's copy drawn at `factor` times its
// size (copies[i] for frames[i]): every copy at `factor` times its frame's place, its edges
// extruded into `factor` times the padding. A frame's rectangle in the plist, times the factor,
// is then its rectangle here, so one plist serves both sheets. Fails, naming the frame, when a
// copy is missing or not exactly that size.
bool composeScaledSheet(const std::vector<SheetFrame>& frames, const std::vector<Image>& copies,
                        const SheetLayout& layout, int factor, Image& out, std::string& error);

// The frame list in the texture-packer XML plist form (format 2), frames sorted by name.
std::string sheetPlist(const std::vector<SheetFrame>& frames, const SheetLayout& layout,
                       const std::string& textureFileName);

}  // namespace assets
