// RenderDevice: the texture registry shared by every backend.
#include "engine/render/RenderDevice.h"

#include <algorithm>
#include <vector>

#include "engine/render/Texture2D.h"

namespace tv {

// Intersects pixel rectangles, clamping the size to zero when they do not overlap, and tells
// registered textures when device storage goes.
PixelRect PixelRect::intersect(const PixelRect& o) const {
    int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    int x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
    PixelRect r;
    r.x = x0;
    r.y = y0;
    r.w = std::max(0, x1 - x0);
    r.h = std::max(0, y1 - y0);
    return r;
}

RenderDevice::~RenderDevice() {
    dropAllTextures();
}

void RenderDevice::dropAllTextures() {
    // Copied and cleared first, so a texture unregistering itself during deviceLost cannot disturb
    // the loop.
    std::vector<Texture2D*> all(_textures.begin(), _textures.end());
    _textures.clear();
    for (Texture2D* t : all) t->deviceLost();
}

}  // namespace tv
