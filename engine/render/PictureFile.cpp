// Loading a picture file: its runs file when the build wrote one beside it, else the file itself.
#include <cstdio>
#include <vector>

#include "engine/base/Log.h"
#include "engine/render/Image.h"
#include "engine/render/PictureHeader.h"
#include "engine/render/PictureRuns.h"

namespace tv {
namespace {

// The whole file, or false when it cannot be opened or read (an absent file is no error here).
bool readWhole(const std::string& path, std::vector<uint8_t>& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t chunk[1 << 16];
    size_t got = 0;
    bool ok = true;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (out.size() + got > static_cast<size_t>(kMaxPicturePixels) * 8) {  // no picture is this long
            ok = false;
            break;
        }
        out.insert(out.end(), chunk, chunk + got);
    }
    ok = ok && !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

bool decodeRunsBeside(const std::string& path, bool bgra, const runs::RowsTarget& target) {
    const std::string beside = runs::besidePath(path);
    std::vector<uint8_t> bytes;
    if (beside.empty() || !readWhole(beside, bytes)) return false;
    // Left from another build of the picture, its size may differ: the picture wins.
    PictureSize png;
    bool sizeDiffers = false;
    const runs::RowsTarget checked = [&](int w, int h, bool translucent, size_t& pitch) -> uint8_t* {
        if (readPngFileSize(path, png) == PictureHeader::Ok && (png.width != w || png.height != h)) {
            sizeDiffers = true;
            return nullptr;
        }
        return target(w, h, translucent, pitch);
    };
    std::string error;
    if (runs::decodeInto(bytes.data(), bytes.size(), bgra, checked, error)) return true;
    if (sizeDiffers)
        tv::log("Image: %s is not of the size of its picture (%d x %d); decoding the picture",
                logText(beside).c_str(), png.width, png.height);
    else
        tv::log("Image: %s refused (%s); decoding the picture itself", logText(beside).c_str(),
                error.c_str());
    return false;
}

bool decodePictureFile(const std::string& path, Image& out) {
    Image img;
    const bool fromRuns = decodeRunsBeside(path, false, [&img](int w, int h, bool, size_t& pitch) {
        img.resize(w, h);
        pitch = static_cast<size_t>(w) * 4;
        return img.rgba.data();
    });
    if (fromRuns) {
        out = std::move(img);
        return true;
    }
    return decodeImageFile(path, out);
}

}  // namespace tv
