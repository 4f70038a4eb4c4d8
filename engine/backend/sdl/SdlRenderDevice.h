// The renderer's device on SDL2's 2D renderer: window or off-screen surface alike.
#pragma once

#include <SDL.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/render/RenderDevice.h"

namespace tv {

class SdlRenderDevice : public RenderDevice {
public:
    // `frame` is the texture each frame is drawn into before it is shown (windows, so the
    // last frame can be read back after presenting); null draws straight into the renderer's
    // output (the off-screen surface). Neither is owned.
    SdlRenderDevice(SDL_Renderer* renderer, SDL_Texture* frame, int width, int height, bool smoothScaling);
    ~SdlRenderDevice() override;

    void setFrame(SDL_Texture* frame, int width, int height);
    // Where a window shows the frame texture, in the window's pixels (letterboxed); an empty
    // rectangle stretches it over the whole window.
    void setPresentRect(const SDL_Rect& rect) { _present = rect; }
    // The software renderer's shortcuts (opaque pictures and colours without blending, a
    // translucent fill of a frame of one colour done as one opaque fill, transparent borders of
    // pictures left out, kept copies of pictures drawn scaled) give the same pixels as SDL's
    // general paths; tests switch them off to prove it.
    void setShortcuts(bool on) { _shortcuts = on; }
    // Textures made from now on are filtered when drawn scaled (a window's accelerated renderer
    // is); tests set it on the software renderer, which filters the same way, to draw as a
    // window does and read the bytes back.
    void setSmoothScaling(bool on) { _smooth = on; }
    SDL_Renderer* getSdlRenderer() const { return _r; }

    int getOutputWidth() const override { return _width; }
    int getOutputHeight() const override { return _height; }
    void beginFrame(const Color4B& clear) override;
    void endFrame() override;
    bool pushTarget(Texture2D* target) override;
    void popTarget() override;
    void clearTarget(const Color4B& color) override;
    void setClip(const PixelRect& rect) override;
    void drawQuad(Texture2D* texture, const DeviceVertex corners[4], const Color4B& color,
                  BlendMode blend) override;
    void drawPolygon(const DeviceVertex* points, int count, const Color4B& color, BlendMode blend) override;
    bool scalesSmoothly() const override { return _smooth; }
    bool readFrame(Image& out) override;
    int takeError() override;
    void* createTexture(const Image& image) override;
    bool decodesFiles() const override { return _software; }
    void* createTextureFromFile(const std::string& path, int width, int height) override;
    void* createTargetTexture(int width, int height) override;
    void destroyTexture(void* handle) override;

private:
    void fail(const char* what);
    void drawGeometry(SDL_Texture* texture, int texW, int texH, const DeviceVertex* points, int count,
                      const Color4B& color);
    SDL_Texture* currentTarget() const { return _targets.empty() ? _frame : _targets.back(); }
    bool fillClearedFrame(const SDL_Rect& dst, const Color4B& color, BlendMode blend);
    void markOpaque(SDL_Texture* t, bool opaque);
    void notePicture(SDL_Texture* t, const uint8_t* pixels, size_t pitch, int width, int height,
                     bool mayBeTranslucent);
    bool clipCoversFrame() const;
    bool trimToInk(SDL_Texture* t, SDL_Rect& src, SDL_Rect& dst) const;
    bool drawScaledCopy(SDL_Texture* t, const SDL_Rect& src, const SDL_Rect& dst, const Color4B& color);
    SDL_Texture* makeScaledCopy(SDL_Texture* t, const SDL_Rect& src, int width, int height, bool& opaque);
    void dropScaledCopies(SDL_Texture* source);

    SDL_Renderer* _r;
    SDL_Texture* _frame;
    int _width, _height;
    SDL_Rect _present{0, 0, 0, 0};
    bool _smooth;
    bool _clipEmpty = false;
    bool _clipSet = false;
    SDL_Rect _clip{0, 0, 0, 0};
    int _error = 0;
    std::vector<SDL_Texture*> _targets;
    std::vector<SDL_Vertex> _verts;
    std::vector<int> _indices;
    std::vector<uint8_t> _convert;
    bool _software = false;
    bool _shortcuts = true;
    // Textures every pixel of which has alpha 255: pictures so loaded, and render targets last
    // cleared to an opaque colour (blending and adding onto them never lowers their alpha).
    std::unordered_set<SDL_Texture*> _opaque;
    // Pictures with a fully transparent border: the rectangle inside it (empty: nothing shows).
    std::unordered_map<SDL_Texture*, SDL_Rect> _inked;
    // The frame holds one colour, `_uniform`, all over: nothing is drawn since it was cleared.
    bool _frameUniform = false;
    Color4B _uniform;
    // Pictures drawn scaled, kept at the size they are shown at (a board's cells: hundreds of
    // the same tile at the same size every frame). The software renderer samples and blends every
    // pixel of a scaled copy anew each time; a kept copy is one plain copy. Made with the very
    // draw it replaces, onto transparency, and kept only when every pixel came out opaque or
    // fully transparent, so that copying it gives the bytes the scaled draw gives.
    struct ScaledKey {
        SDL_Texture* source;
        int sx, sy, sw, sh, w, h;
        uint32_t color;
        bool copyOnly;
        bool operator==(const ScaledKey& o) const {
            return source == o.source && sx == o.sx && sy == o.sy && sw == o.sw && sh == o.sh && w == o.w &&
                   h == o.h && color == o.color && copyOnly == o.copyOnly;
        }
    };
    struct ScaledKeyHash {
        size_t operator()(const ScaledKey& k) const;
    };
    struct ScaledCopy {
        SDL_Texture* texture = nullptr;
        int uses = 0;
        bool refused = false;  // some pixel came out translucent: always drawn scaled
        bool opaque = false;
    };
    std::unordered_map<ScaledKey, ScaledCopy, ScaledKeyHash> _scaled;
    size_t _scaledPixels = 0;
    SDL_Surface* _probeSurface = nullptr;
    SDL_Renderer* _probe = nullptr;
};

}  // namespace tv
