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

bool decodePictureFile(const std::string& path, Image& out) {
    const std::string beside = runs::besidePath(path);
    std::vector<uint8_t> bytes;
    if (!beside.empty() && readWhole(beside, bytes)) {
        Image img;
        std::string error;
        PictureSize png;
        if (!runs::decode(bytes.data(), bytes.size(), img, error)) {
            tv::log("Image: %s refused (%s); decoding the picture itself", logText(beside).c_str(),
                    error.c_str());
        } else if (readPngFileSize(path, png) == PictureHeader::Ok &&
                   (png.width != img.width || png.height != img.height)) {
            // Left from another build of the picture: the picture wins.
            tv::log("Image: %s is %d x %d, its picture %d x %d; decoding the picture",
                    logText(beside).c_str(), img.width, img.height, png.width, png.height);
        } else {
            out = std::move(img);
            return true;
        }
    }
    return decodeImageFile(path, out);
}

}  // namespace tv
