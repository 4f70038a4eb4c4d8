// What the renderer needs from a graphics backend: textures, clipping, render targets and the
// primitive draws, all in pixels of the current target (y down from its top).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "engine/base/Types.h"

namespace tv {

class Texture2D;
struct Image;

enum class BlendMode : uint8_t { Normal, Additive };

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool isEmpty() const { return w <= 0 || h <= 0; }
    PixelRect intersect(const PixelRect& o) const;
};

// One corner of a primitive: its position in target pixels and, for textures, the texel it shows.
struct DeviceVertex {
    Vec2 pos;
    Vec2 texel;
};

class RenderDevice {
public:
    virtual ~RenderDevice();

    // Size of the frame the device draws into, in pixels.
    virtual int getOutputWidth() const = 0;
    virtual int getOutputHeight() const = 0;

    // Starts a frame on the output: selects it as the target and fills it with the colour.
    virtual void beginFrame(const Color4B& clear) = 0;
    // Shows the frame (a window) or keeps it for reading (off screen).
    virtual void endFrame() = 0;

    // Render targets nest; push selects the texture (creating it on the device when needed), pop
    // returns to the previous target. Clipping is reset to the whole target on each switch.
    virtual bool pushTarget(Texture2D* target) = 0;
    virtual void popTarget() = 0;
    virtual void clearTarget(const Color4B& color) = 0;
    virtual void setClip(const PixelRect& rect) = 0;

    // A quad (corners bl, br, tr, tl); a null texture fills it with the colour, otherwise the
    // texture is modulated by the colour.
    virtual void drawQuad(Texture2D* texture, const DeviceVertex corners[4], const Color4B& color,
                          BlendMode blend) = 0;
    // A convex polygon filled with one colour, as a fan from its first vertex.
    virtual void drawPolygon(const DeviceVertex* points, int count, const Color4B& color,
                             BlendMode blend) = 0;

    // True when a texture drawn scaled is filtered (blended between texels), false when each
    // pixel shows the nearest texel (the software renderer).
    virtual bool scalesSmoothly() const { return false; }

    // Reads the frame last drawn as RGBA rows from the top.
    virtual bool readFrame(Image& out) = 0;

    // The first graphics error since the last call, 0 when none.
    virtual int takeError() = 0;

    // Texture storage on the device, used by Texture2D.
    virtual void* createTexture(const Image& image) = 0;
    // A device whose texture memory the decoder can write makes a picture file's storage by
    // decoding the file straight into it, with no decoded copy in between (a full-screen picture's
    // is 3.7 MB): true here, and createTextureFromFile gives the storage, null (logged) when the
    // file cannot be decoded at that size.
    virtual bool decodesFiles() const { return false; }
    virtual void* createTextureFromFile(const std::string& path, int width, int height) {
        (void)path;
        (void)width;
        (void)height;
        return nullptr;
    }
    virtual void* createTargetTexture(int width, int height) = 0;
    virtual void destroyTexture(void* handle) = 0;

    void registerTexture(Texture2D* texture) { _textures.insert(texture); }
    void unregisterTexture(Texture2D* texture) { _textures.erase(texture); }

protected:
    // Tells every texture that its device copy is gone; call before the device's storage dies.
    void dropAllTextures();

private:
    std::unordered_set<Texture2D*> _textures;
};

}  // namespace tv
