// Texture2D: CPU pixels plus one lazily made device copy.
#include "engine/render/Texture2D.h"

#include <filesystem>
#include <system_error>

#include "engine/base/Log.h"
#include "engine/render/PictureHeader.h"
#include "engine/render/PictureRuns.h"
#include "engine/render/RenderDevice.h"

namespace tv {
namespace {
// Larger than any sheet or render texture the game makes; keeps a bad request from allocating
// gigabytes.
constexpr int kMaxTextureSide = 8192;
}  // namespace

// A refused image is left untouched, because the move happens only after the checks. No path is
// set here, so the pixels cannot be read back from a file and getDeviceHandle keeps the CPU copy
// after the upload.
Texture2D* Texture2D::createWithImage(Image&& image) {
    if (!image.isValid() || image.width > kMaxTextureSide || image.height > kMaxTextureSide) return nullptr;
    auto* t = new Texture2D();
    // The size is copied out before the image is moved from.
    t->_width = image.width;
    t->_height = image.height;
    t->_image = std::make_unique<Image>(std::move(image));
    t->autorelease();
    return t;
}

// Opens nothing: the given size is taken on trust here, and getImage compares it with the decoded
// picture later. A side of 8192 is accepted, 8193 is not.
Texture2D* Texture2D::createForFile(const std::string& path, int width, int height) {
    if (path.empty() || width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide)
        return nullptr;
    auto* t = new Texture2D();
    t->_width = width;
    t->_height = height;
    t->_path = path;
    t->autorelease();
    return t;
}

Texture2D* Texture2D::createRenderTarget(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide) {
        tv::log("Texture2D: render target of %d x %d pixels refused", width, height);
        return nullptr;
    }
    auto* t = new Texture2D();
    t->_width = width;
    t->_height = height;
    t->_renderTarget = true;
    t->autorelease();
    return t;
}

// After deviceLost the device pointer is null, so neither call reaches a device that is gone.
Texture2D::~Texture2D() {
    if (_detail) _detail->release();
    if (_device) {
        _device->unregisterTexture(this);
        if (_handle) _device->destroyTexture(_handle);
    }
}

// Decodes into a local image and stores it only when the size matches. A failure leaves the member
// empty, so each later call tries the file again and logs again.
const Image* Texture2D::getImage() const {
    if (!_image && !_renderTarget && !_path.empty()) {
        auto image = std::make_unique<Image>();
        if (decodePictureFile(_path, *image) && image->width == _width && image->height == _height)
            _image = std::move(image);
        else
            tv::log("Texture2D: cannot decode %s (or not at the size its header gave)",
                    tv::logText(_path).c_str());
    }
    return _image.get();
}

void* Texture2D::getDeviceHandle(RenderDevice* device) {
    if (!device) return nullptr;
    if (_device == device && _handle) return _handle;
    // A texture holds one device copy at a time: the one on the previous device is destroyed
    // before another is made.
    if (_device) {
        _device->unregisterTexture(this);
        if (_handle) _device->destroyTexture(_handle);
        _device = nullptr;
        _handle = nullptr;
    }
    // Pixels already in memory are preferred to the file. A device that decodes files itself gets
    // the path, and only otherwise does getImage decode on the CPU.
    if (_renderTarget)
        _handle = device->createTargetTexture(_width, _height);
    else if (!_image && !_path.empty() && device->decodesFiles())
        _handle = device->createTextureFromFile(_path, _width, _height);
    else if (const Image* image = getImage())
        _handle = device->createTexture(*image);
    // On failure the device stays unset, so nothing is registered and the next call tries again.
    if (_handle) {
        _device = device;
        device->registerTexture(this);
        // Full-screen pictures are 3.7 MB each: keep one copy, the device's, when the file can
        // give the pixels back.
        if (!_renderTarget && !_path.empty()) _image.reset();
    }
    return _handle;
}

Texture2D* Texture2D::getDetail() {
    if (_detailLooked) return _detail;
    // Set before the checks so that a failed search is remembered too; a detail file added later
    // is not noticed by this texture.
    _detailLooked = true;
    static constexpr char kExt[] = ".png";
    constexpr size_t kExtLen = sizeof kExt - 1;
    // The ending is compared with its case, and a path that is nothing but the ending is refused.
    if (_renderTarget || _path.size() <= kExtLen || _path.compare(_path.size() - kExtLen, kExtLen, kExt) != 0)
        return nullptr;
    const std::string path = _path.substr(0, _path.size() - kExtLen) + "@2x" + kExt;
    // With an error code the file check returns false on a failure instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;  // most pictures have none
    PictureSize size;
    const PictureHeader header = readPngFileSize(path, size);
    if (header != PictureHeader::Ok) {
        tv::log("Texture2D: detail picture %s refused: %s", tv::logText(path).c_str(),
                pictureHeaderText(header, size).c_str());
        return nullptr;
    }
    // A 100 x 50 picture accepts only a 200 x 100 detail.
    if (size.width != _width * kDetailFactor || size.height != _height * kDetailFactor) {
        tv::log("Texture2D: detail picture %s is %d x %d, not twice %d x %d; the picture is drawn as it is",
                tv::logText(path).c_str(), size.width, size.height, _width, _height);
        return nullptr;
    }
    // This can still return null: a side of 4097 doubles to 8194, past the 8192 limit. The retain
    // keeps the autoreleased detail alive until the destructor releases it.
    _detail = createForFile(path, size.width, size.height);
    if (_detail) _detail->retain();
    return _detail;
}

void Texture2D::deviceLost() {
    _device = nullptr;
    _handle = nullptr;
}

}  // namespace tv
