// A picture the renderer can draw: decoded pixels uploaded lazily to whichever device draws it,
// or a render target. A picture read from a file is decoded when it is first needed, drops its
// CPU copy once the device has it, and decodes the file again when it is needed once more (a new
// device, a rotated sheet frame).
#pragma once

#include <memory>
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/render/Image.h"

namespace tv {

class RenderDevice;

class Texture2D : public Ref {
public:
    // Takes the pixels; null when the image is empty.
    static Texture2D* createWithImage(Image&& image);
    // A picture file of the given size (read from its header), decoded on its first use; null
    // for a non-positive or absurd size.
    static Texture2D* createForFile(const std::string& path, int width, int height);
    // An empty target of w x h pixels for render textures; null for a non-positive or absurd size.
    static Texture2D* createRenderTarget(int width, int height);
    ~Texture2D() override;

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    Size getContentSize() const { return Size(static_cast<float>(_width), static_cast<float>(_height)); }
    bool isRenderTarget() const { return _renderTarget; }
    // The decoded pixels (decoded again from the file when they were dropped); null for
    // render targets.
    const Image* getImage() const;
    // Drops the CPU copy of a picture read from a file; getImage() decodes it again.
    void releaseImage() {
        if (!_path.empty()) _image.reset();
    }
    const std::string& getPath() const { return _path; }
    void setPath(const std::string& path) { _path = path; }

    // The same picture at kDetailFactor times the pixels on each axis, for frames that show
    // more pixels than a point has texels: the file beside this one named "<name>@2x.png".
    // Looked for on the first ask (a frame at scale 1 never asks, so never reads it), decoded
    // on its first draw; null when there is none or it is not exactly that size (logged).
    static constexpr int kDetailFactor = 2;
    Texture2D* getDetail();
    // Whether the detail was looked for, and found (for tests and memory figures).
    bool wasDetailLookedFor() const { return _detailLooked; }

    // The device's copy, made on first use on that device; null when the device refuses it.
    void* getDeviceHandle(RenderDevice* device);
    // The device is going away: forget its copy without touching it.
    void deviceLost();
    bool hasDeviceCopy(const RenderDevice* device) const { return _device == device && _handle; }

private:
    Texture2D() = default;
    int _width = 0, _height = 0;
    bool _renderTarget = false;
    mutable std::unique_ptr<Image> _image;
    std::string _path;
    RenderDevice* _device = nullptr;
    void* _handle = nullptr;
    Texture2D* _detail = nullptr;  // retained
    bool _detailLooked = false;
};

}  // namespace tv
