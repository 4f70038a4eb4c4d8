// Fuzz target: a picture file on the texture path, as a screen loads its background or a sheet
// its texture. The bytes go to a file and through the texture cache and the decoding straight into
// a device's memory; whatever the header claims, nothing may crash, and a texture that loads has
// the size its header gives, within the limit.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/backend/sdl/SdlImage.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/render/Image.h"
#include "engine/render/PictureHeader.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

const std::string& picturePath() {
    static const std::string path = [] {
        tv::Log::setQuiet(true);
        char dir[] = "/tmp/tilvane-fuzz-texture-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        return std::string(dir) + "/picture.png";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = picturePath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    tv::PictureSize header;
    const tv::PictureHeader status = tv::readPngSize(data, size, header);
    tv::TextureCache* cache = tv::TextureCache::getInstance();
    if (tv::Texture2D* texture = cache->addImage(path)) {
        check(status == tv::PictureHeader::Ok);
        check(texture->getPixelsWide() == header.width && texture->getPixelsHigh() == header.height);
        // The pixels come back from the file on the first draw: that path too.
        check(texture->getImage() == nullptr || texture->getImage()->isValid());
    }
    cache->removeAllTextures();
    tv::AutoreleasePool::getInstance()->clear();  // what the end of a frame does

    // As the software device does: memory asked for only once the header is sound, with rows
    // wider than the picture.
    std::vector<uint8_t> rows;
    bool asked = false;
    const bool intoRows = tv::decodeImageFileInto(
        path, tv::PixelOrder::Bgra, [&](int w, int h, bool, size_t& pitch) -> uint8_t* {
            check(!asked && status == tv::PictureHeader::Ok && w == header.width && h == header.height);
            asked = true;
            pitch = static_cast<size_t>(w) * 4 + 8;
            rows.resize(pitch * static_cast<size_t>(h));
            return rows.data();
        });
    check(!intoRows || asked);

    tv::Image image;
    if (tv::decodeImageData(data, size, image)) {
        check(status == tv::PictureHeader::Ok);
        check(image.isValid() && image.width == header.width && image.height == header.height);
    }
    return 0;
}
