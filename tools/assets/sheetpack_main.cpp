// sheetpack: packs frame PNGs into the game's sprite sheet texture and its frame plist.
//
//   sheetpack --png OUT.png --plist OUT.plist [--scaled-png OUT@2x.png --scaled-dir DIR] FRAME.png...
//
// Each frame is named after its file's base name ("dot_05.png"), which is the name the game
// asks the frame cache for. The plist names the texture by OUT.png's base name. With
// --scaled-png, DIR holds every frame again under the same name at twice the size, and they are
// laid out as the frames are, at twice the place, so the one plist describes both sheets.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "PngIo.h"
#include "SheetPack.h"

namespace {

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int usage() {
    std::fprintf(
        stderr,
        "usage: sheetpack --png OUT.png --plist OUT.plist [--scaled-png OUT@2x.png --scaled-dir DIR] "
        "FRAME.png...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string pngPath, plistPath, scaledPath, scaledDir;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--png" || arg == "--plist") && i + 1 < argc) {
            (arg == "--png" ? pngPath : plistPath) = argv[++i];
        } else if ((arg == "--scaled-png" || arg == "--scaled-dir") && i + 1 < argc) {
            (arg == "--scaled-png" ? scaledPath : scaledDir) = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            inputs.push_back(arg);
        }
    }
    if (pngPath.empty() || plistPath.empty() || inputs.empty()) return usage();
    if (scaledPath.empty() != scaledDir.empty()) return usage();

    std::vector<assets::SheetFrame> frames;
    std::string error;
    for (const std::string& path : inputs) {
        assets::SheetFrame frame;
        frame.name = baseName(path);
        if (!assets::readPng(path, frame.image, error)) {
            std::fprintf(stderr, "sheetpack: %s\n", error.c_str());
            return 1;
        }
        frames.push_back(std::move(frame));
    }

    assets::SheetLayout layout;
    if (!assets::packFrames(frames, layout, error)) {
        std::fprintf(stderr, "sheetpack: %s\n", error.c_str());
        return 1;
    }
    if (!assets::writePngForLoading(pngPath, assets::composeSheet(frames, layout), error)) {
        std::fprintf(stderr, "sheetpack: %s\n", error.c_str());
        return 1;
    }
    if (!scaledPath.empty()) {
        constexpr int kFactor = 2;
        std::vector<assets::Image> copies;
        for (const std::string& path : inputs) {
            assets::Image copy;
            if (!assets::readPng(scaledDir + "/" + baseName(path), copy, error)) {
                std::fprintf(stderr, "sheetpack: %s\n", error.c_str());
                return 1;
            }
            copies.push_back(std::move(copy));
        }
        assets::Image scaled;
        if (!assets::composeScaledSheet(frames, copies, layout, kFactor, scaled, error) ||
            !assets::writePng(scaledPath, scaled, error)) {
            std::fprintf(stderr, "sheetpack: %s\n", error.c_str());
            return 1;
        }
    }
    std::ofstream plist(plistPath, std::ios::binary | std::ios::trunc);
    plist << assets::sheetPlist(frames, layout, baseName(pngPath));
    plist.close();
    if (!plist) {
        std::fprintf(stderr, "sheetpack: cannot write %s\n", plistPath.c_str());
        return 1;
    }
    std::printf("sheetpack: %zu frames in a %dx%d sheet\n", frames.size(), layout.width, layout.height);
    return 0;
}
