// The device scenes: each one exercises one rule of the device contract where two backends could
// differ (blend equations, alpha in render targets, target orientation, clip resets, snapping).
#include "DeviceScenes.h"

#include <cmath>
#include <cstdint>

#include "engine/base/Ref.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"

namespace tvtest {
namespace {

using tv::BlendMode;
using tv::Color4B;
using tv::DeviceVertex;
using tv::RenderDevice;
using tv::Texture2D;
using tv::Vec2;

// A picture of w x h with a pattern of colours and alphas from 0 to 255 (every fourth texel
// fully transparent, every fourth opaque).
Texture2D* picture(int w, int h, uint32_t seed) {
    tv::Image img;
    img.resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.at(x, y);
            uint32_t v =
                seed ^ (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u);
            v ^= v >> 13;
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v >> 16);
            const int k = (x + 2 * y) % 4;
            p[3] = k == 0 ? 0 : k == 1 ? 255 : static_cast<uint8_t>(v >> 24);
        }
    return Texture2D::createWithImage(std::move(img));
}

// Textures live for one scene: a texture outliving its device would hold a dead handle.
struct Keep {
    std::vector<Texture2D*> textures;
    Texture2D* operator()(Texture2D* t) {
        t->retain();
        textures.push_back(t);
        return t;
    }
    ~Keep() {
        for (Texture2D* t : textures) t->release();
        tv::AutoreleasePool::getInstance()->clear();  // no director drains it here
    }
};

// Corners bl, br, tr, tl of an upright quad at (x, y) (top left, y down) showing texels from
// (u0, v0) to (u1, v1): reversed coordinates flip the picture.
void quad(RenderDevice& d, Texture2D* t, float x, float y, float w, float h, Color4B c,
          BlendMode blend = BlendMode::Normal, float u0 = 0, float v0 = 0, float u1 = -1, float v1 = -1) {
    if (t && u1 < 0) u1 = static_cast<float>(t->getPixelsWide());
    if (t && v1 < 0) v1 = static_cast<float>(t->getPixelsHigh());
    const DeviceVertex corners[4] = {{Vec2(x, y + h), Vec2(u0, v1)},
                                     {Vec2(x + w, y + h), Vec2(u1, v1)},
                                     {Vec2(x + w, y), Vec2(u1, v0)},
                                     {Vec2(x, y), Vec2(u0, v0)}};
    d.drawQuad(t, corners, c, blend);
}

void fill(RenderDevice& d, float x, float y, float w, float h, Color4B c,
          BlendMode blend = BlendMode::Normal) {
    quad(d, nullptr, x, y, w, h, c, blend);
}

void polygon(RenderDevice& d, std::vector<Vec2> points, Color4B c, BlendMode blend) {
    std::vector<DeviceVertex> v;
    for (const Vec2& p : points) v.push_back({p, Vec2()});
    d.drawPolygon(v.data(), static_cast<int>(v.size()), c, blend);
}

std::vector<Vec2> hexagon(float cx, float cy, float r) {
    std::vector<Vec2> out;
    for (int i = 0; i < 6; ++i) {
        const float a = static_cast<float>(i) * 3.14159265f / 3.0f + 0.2f;
        out.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return out;
}

}  // namespace

std::vector<DeviceScene> deviceScenes() {
    std::vector<DeviceScene> out;
    out.push_back({"fills", 64, 48, Color4B(20, 30, 60, 255), 0.005, [](RenderDevice& d) {
                       fill(d, 4, 4, 20, 12, Color4B(200, 40, 40, 255));
                       fill(d, 14, 8, 24, 16, Color4B(40, 200, 90, 128));
                       fill(d, 30, 20, 20, 16, Color4B(90, 60, 200, 200), BlendMode::Additive);
                       fill(d, 34, 2, 26, 10, Color4B(255, 255, 255, 30), BlendMode::Additive);
                       // Off the pixel grid: both devices put it on whole pixels.
                       fill(d, 40.4f, 30.6f, 15.1f, 13.6f, Color4B(250, 250, 0, 255));
                       fill(d, 3.2f, 30.2f, 20.6f, 0.4f,
                            Color4B(255, 0, 255, 255));  // thinner than half a pixel
                   }});
    out.push_back({"pictures", 64, 48, Color4B(60, 60, 60, 255), 0.005, [](RenderDevice& d) {
                       Keep keep;
                       Texture2D* p = keep(picture(8, 6, 7));
                       quad(d, p, 2, 2, 8, 6, Color4B(255, 255, 255, 255));
                       quad(d, p, 12, 2, 8, 6, Color4B(200, 120, 60, 160));
                       quad(d, p, 22, 2, 16, 12, Color4B(255, 255, 255, 255));
                       quad(d, p, 2, 16, 8, 6, Color4B(255, 255, 255, 255), BlendMode::Normal, 8, 0, 0, 6);
                       quad(d, p, 12, 16, 8, 6, Color4B(255, 255, 255, 255), BlendMode::Normal, 0, 6, 8, 0);
                       quad(d, p, 40, 2, 8, 6, Color4B(255, 255, 255, 200), BlendMode::Additive);
                       // A part of the picture, three times as large.
                       quad(d, p, 24, 20, 12, 9, Color4B(255, 255, 255, 255), BlendMode::Normal, 2, 1, 6, 4);
                   }});
    out.push_back({"target", 64, 48, Color4B(30, 30, 30, 255), 0.005, [](RenderDevice& d) {
                       Keep keep;
                       Texture2D* p = keep(picture(8, 6, 99));
                       Texture2D* t = keep(Texture2D::createRenderTarget(24, 16));
                       if (!d.pushTarget(t)) return;
                       d.clearTarget(Color4B(0, 0, 0, 0));
                       fill(d, 2, 2, 10, 6, Color4B(255, 0, 0, 255));
                       fill(d, 8, 4, 12, 10, Color4B(0, 0, 255, 128));
                       fill(d, 0, 12, 6, 4, Color4B(0, 255, 0, 255), BlendMode::Additive);
                       quad(d, p, 14, 8, 8, 6, Color4B(255, 255, 255, 255));
                       d.popTarget();
                       // The target's top row is at its top, and its alpha blends as a picture's.
                       quad(d, t, 4, 4, 24, 16, Color4B(255, 255, 255, 255));
                       quad(d, t, 32, 22, 24, 16, Color4B(255, 255, 255, 128));
                       quad(d, t, 4, 26, 24, 16, Color4B(255, 255, 255, 255), BlendMode::Additive);
                   }});
    out.push_back({"clip", 64, 48, Color4B(10, 40, 10, 255), 0.03, [](RenderDevice& d) {
                       Keep keep;
                       // A target's clip starts as the whole target.
                       Texture2D* t = keep(Texture2D::createRenderTarget(16, 12));
                       if (!d.pushTarget(t)) return;
                       d.clearTarget(Color4B(0, 0, 0, 255));
                       d.setClip(tv::PixelRect{2, 2, 6, 4});
                       fill(d, 0, 0, 16, 12, Color4B(255, 255, 0, 255));
                       d.popTarget();
                       quad(d, t, 2, 34, 16, 12, Color4B(255, 255, 255, 255));
                       d.setClip(tv::PixelRect{10, 8, 30, 20});
                       fill(d, 0, 0, 64, 48, Color4B(255, 128, 0, 255));
                       polygon(d, hexagon(40, 28, 14), Color4B(0, 0, 255, 255), BlendMode::Normal);
                       quad(d, t, 30, 20, 16, 12, Color4B(255, 255, 255, 255));  // cut at the clip
                       d.setClip(tv::PixelRect{5, 5, 0, 10});                    // empty: nothing is drawn
                       fill(d, 0, 0, 64, 48, Color4B(0, 0, 255, 255));
                       polygon(d, hexagon(20, 20, 10), Color4B(0, 255, 255, 255), BlendMode::Additive);
                       d.setClip(tv::PixelRect{44, 30, 16, 14});
                       fill(d, 40, 26, 30, 30, Color4B(200, 200, 255, 128), BlendMode::Additive);
                   }});
    out.push_back({"clear", 32, 24, Color4B(10, 10, 10, 255), 0.005, [](RenderDevice& d) {
                       fill(d, 0, 0, 32, 24, Color4B(255, 0, 0, 255));
                       // A clear takes the whole target, as SDL's does; the clip holds for what follows.
                       d.setClip(tv::PixelRect{4, 4, 10, 8});
                       d.clearTarget(Color4B(0, 90, 200, 255));
                       fill(d, 0, 0, 32, 24, Color4B(255, 255, 0, 128));
                   }});
    out.push_back({"polygons", 64, 48, Color4B(0, 0, 0, 255), 0.06, [](RenderDevice& d) {
                       polygon(d, {Vec2(5, 5), Vec2(40, 10), Vec2(15, 40)}, Color4B(255, 255, 255, 180),
                               BlendMode::Normal);
                       polygon(d, hexagon(44, 26, 16), Color4B(100, 50, 20, 255), BlendMode::Additive);
                       polygon(d, hexagon(30, 30, 10), Color4B(20, 120, 250, 100), BlendMode::Normal);
                       // A fill turned a little: drawn as triangles, not as a rectangle.
                       const float c = std::cos(0.3f), s = std::sin(0.3f);
                       const Vec2 o(50, 8);
                       const DeviceVertex v[4] = {{Vec2(o.x - 8 * c + 4 * s, o.y + 8 * s + 4 * c), Vec2()},
                                                  {Vec2(o.x + 8 * c + 4 * s, o.y - 8 * s + 4 * c), Vec2()},
                                                  {Vec2(o.x + 8 * c - 4 * s, o.y - 8 * s - 4 * c), Vec2()},
                                                  {Vec2(o.x - 8 * c - 4 * s, o.y + 8 * s - 4 * c), Vec2()}};
                       d.drawQuad(nullptr, v, Color4B(255, 60, 60, 220), BlendMode::Normal);
                   }});
    return out;
}

}  // namespace tvtest
