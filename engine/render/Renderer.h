// The renderer the scene graph draws through: a command queue per frame, ordered by global z
// and executed at the end of the frame on a RenderDevice (the SDL backend). World coordinates
// are design points with y up; the view maps them to pixels (letterboxed under show-all).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/Types.h"
#include "engine/render/RenderDevice.h"

namespace tv {

class Renderer;
class Texture2D;
class View;
struct Image;

// Graphics error codes of Renderer::getError(); the numbers are the GL ones the game logs.
constexpr int kRenderNoError = 0;
constexpr int kRenderInvalidValue = 0x0501;      // a non-finite coordinate or a negative width
constexpr int kRenderInvalidOperation = 0x0502;  // unbalanced push/pop, a target begun while executing
constexpr int kRenderDeviceError = 0x0505;       // the backend failed a call

// Above this many pixels per point the frame draws pictures from their sharper copies (see
// Texture2D::getDetail): past a quarter more, a stretched picture looks soft, while a copy of
// twice the pixels shrunk by linear filtering still keeps its edges.
constexpr float kDetailFromScale = 1.25f;

// A draw callback with a global z. It runs when the queue executes, with the transform of the
// node that queued it loaded as the model-view matrix.
struct CustomCommand {
    using Func = std::function<void(Renderer* renderer, const Transform& transform)>;
    void init(float globalZ, const Transform& transform) {
        _globalZ = globalZ;
        _transform = transform;
    }
    float getGlobalZOrder() const { return _globalZ; }
    const Transform& getTransform() const { return _transform; }
    Func func;

private:
    float _globalZ = 0;
    Transform _transform;
};

class Renderer {
public:
    Renderer();
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The backend that executes the commands (not owned); without one frames draw nothing.
    void setDevice(RenderDevice* device) { _device = device; }
    RenderDevice* getDevice() const { return _device; }
    // The view that maps design points to pixels when there is no director (not owned); the
    // director's view wins when there is one.
    void setView(const View* view) { _view = view; }

    // Starts a frame on the window or the off-screen surface (clears it).
    virtual void beginFrame();
    // Executes the queued commands in order and presents the frame.
    virtual void endFrame();
    // A filled quad in world (design) coordinates, corners in order bl, br, tr, tl.
    virtual void drawSolidQuad(const Vec2 corners[4], const Color4B& color, float globalZ = 0);

    // A textured quad: corners in world points (bl, br, tr, tl) and the texel, measured from the
    // texture's top-left, that each corner shows. The colour modulates the texture.
    void drawTexturedQuad(Texture2D* texture, const Vec2 corners[4], const Vec2 texels[4],
                          const Color4B& color, BlendMode blend = BlendMode::Normal, float globalZ = 0);
    // A convex polygon in world points filled with one colour.
    void drawSolidPolygon(const Vec2* points, size_t count, const Color4B& color, float globalZ = 0);
    // A line `widthPixels` wide between two points of the current model-view space. Inside a
    // custom command that is the node space of the command and the line is drawn at once;
    // elsewhere it is queued in tree order.
    void drawLine(const Vec2& from, const Vec2& to, float widthPixels, const Color4B& color);
    // Queues a copy of the command (the caller may reuse its command object next frame).
    void addCommand(const CustomCommand& command);

    // The model-view matrix that drawLine applies. Each custom command starts with its own
    // transform loaded; the push/pop pair lets drawing code save and restore it.
    void pushMatrix();
    void popMatrix();
    void loadMatrix(const Transform& t) { _matrix = t; }
    const Transform& getMatrix() const { return _matrix; }

    // Everything queued until the matching popClip is cut to the pixels of this world
    // rectangle (its axis-aligned bounds); nested clips intersect.
    void pushClip(const Rect& worldRect);
    void popClip();

    // Draws into the texture until endRenderTarget, which executes what was queued at once, so
    // the texture is complete when it returns. Inside, world coordinates are the target's
    // pixels with y up from its lower-left corner. A null clear colour keeps the content.
    bool beginRenderTarget(Texture2D* target, const Color4B* clear);
    void endRenderTarget();
    bool isDrawingToTarget() const { return _passes.size() > 1; }

    // Target pixels per world point on each axis where drawing goes now (labels rasterise at
    // the size they are shown at).
    float getPixelScaleX() const;
    float getPixelScaleY() const;
    Vec2 worldToPixel(const Vec2& world) const;
    // Whether the device filters textures it draws scaled (false without a device).
    bool scalesSmoothly() const { return _device && _device->scalesSmoothly(); }

    // The first graphics error since the last call, 0 when none.
    int getError();
    // The last frame drawn, RGBA rows from the top; false without a device.
    bool readFrame(Image& out);
    // Primitives executed in the last frame (render targets included), for tests and stats.
    size_t getDrawnPrimitiveCount() const { return _drawnPrimitives; }

private:
    struct Mapping {
        float sx = 1, sy = -1, ox = 0, oy = 0;  // pixel = (x * sx + ox, y * sy + oy)
        Vec2 apply(const Vec2& p) const { return {p.x * sx + ox, p.y * sy + oy}; }
    };
    enum class CmdType : uint8_t { Quad, Polygon, Group, Custom };
    struct Command {
        CmdType type;
        BlendMode blend;
        Color4B color;
        float z;
        Texture2D* texture;  // retained while queued
        uint32_t first;      // vertices (quad, polygon), group or custom index
        uint32_t count;
    };
    struct Group {
        std::vector<Command> commands;
        bool clipped = false;
        PixelRect clip;
    };
    struct Pass {
        Mapping map;
        Texture2D* target = nullptr;  // null: the frame
        bool clear = false;
        Color4B clearColor;
        PixelRect bounds;
        std::vector<Group> groups;
        size_t groupCount = 0;
        std::vector<uint32_t> openGroups;
        std::vector<DeviceVertex> vertices;
        std::vector<CustomCommand> customs;
    };

    Pass& collecting() { return *_passes.back(); }
    const Pass& collecting() const { return *_passes.back(); }
    void resetPass(Pass& pass);
    uint32_t newGroup(Pass& pass);
    void queue(Pass& pass, const Command& cmd);
    Mapping frameMapping(PixelRect& bounds) const;
    void executePass(Pass& pass);
    void executeGroup(Pass& pass, uint32_t group, const PixelRect& clip);
    void releaseQueued(Pass& pass);
    bool checkFinite(const Vec2* points, size_t count);
    void setError(int code) {
        if (_error == kRenderNoError) _error = code;
    }

    RenderDevice* _device = nullptr;
    const View* _view = nullptr;
    std::vector<std::unique_ptr<Pass>> _passes;  // [0] the frame, then nested render targets
    std::vector<std::unique_ptr<Pass>> _spare;   // finished target passes kept for their storage
    Pass* _executing = nullptr;                  // the pass whose commands run now
    Transform _matrix;
    std::vector<Transform> _matrixStack;
    int _error = kRenderNoError;
    size_t _drawnPrimitives = 0;
};

}  // namespace tv
