// The renderer's device on WebGL 1 (GLES2): the canvas's drawing buffer is the frame, render
// targets are framebuffers, every primitive is a batch of coloured, textured triangles.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/render/RenderDevice.h"

namespace tv {

class WebRenderDevice : public RenderDevice {
public:
    // Needs the context current; `smoothScaling` samples scaled pictures linearly (the desktop's
    // accelerated window does) instead of the nearest texel.
    WebRenderDevice(int width, int height, bool smoothScaling);
    ~WebRenderDevice() override;
    // The canvas's drawing buffer changed size.
    void setFrameSize(int width, int height);
    bool isReady() const { return _program != 0; }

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
    bool readFrame(Image& out) override;
    int takeError() override;
    void* createTexture(const Image& image) override;
    void* createTargetTexture(int width, int height) override;
    void destroyTexture(void* handle) override;

    struct DeviceTexture {
        GLuint texture = 0;
        GLuint framebuffer = 0;  // render targets only
        int width = 0, height = 0;
    };

private:
    struct Vertex {
        float x, y, u, v;
        uint8_t r, g, b, a;
    };
    void fail(const char* what);
    void checkGl(const char* what);
    void flush();
    void bindTarget();
    void applyClip();
    void setBatch(GLuint texture, BlendMode blend);
    void addFan(const DeviceVertex* points, int count, float texW, float texH, const Color4B& color);
    int targetWidth() const { return _targets.empty() ? _width : _targets.back()->width; }
    int targetHeight() const { return _targets.empty() ? _height : _targets.back()->height; }

    int _width, _height;
    bool _smooth;
    int _error = 0;
    GLuint _program = 0;
    GLuint _buffer = 0;
    GLuint _white = 0;  // untextured draws sample this one white texel
    GLint _uTarget = -1, _uFlipY = -1, _uTexture = -1;
    std::vector<DeviceTexture*> _targets;
    std::unordered_set<DeviceTexture*> _owned;  // every texture made here and not destroyed
    bool _clipOn = false;
    bool _clipEmpty = false;
    PixelRect _clip;
    // The batch being gathered: one texture, one blend mode.
    std::vector<Vertex> _batch;
    GLuint _batchTexture = 0;
    BlendMode _batchBlend = BlendMode::Normal;
    bool _blendSet = false;
    BlendMode _blendState = BlendMode::Normal;
};

}  // namespace tv
