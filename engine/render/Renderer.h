// The renderer the scene graph draws through: a command queue executed at the end of each frame.
// The core only needs the few entry points declared here; the backend provides the rest.
#pragma once

#include "engine/base/Types.h"

namespace tv {

class Renderer {
public:
    virtual ~Renderer() = default;
    // Starts a frame on the window or the off-screen surface (clears it).
    virtual void beginFrame() = 0;
    // Executes the queued commands in order and presents the frame.
    virtual void endFrame() = 0;
    // A filled quad in world (design) coordinates, corners in order bl, br, tr, tl.
    virtual void drawSolidQuad(const Vec2 corners[4], const Color4B& color, float globalZ = 0) = 0;
};

}  // namespace tv
