// The software device's shortcuts (opaque pictures and colours unblended, fills of a frame that
// holds one colour, new targets left as SDL hands them out) against SDL's general paths: the same
// draws must give the same bytes, alpha included.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/base/Ref.h"
#include "engine/render/Image.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Texture2D.h"

using namespace tv;

namespace {

constexpr int kW = 96, kH = 80;

// A picture with a pattern of colours; `alpha` is every pixel's alpha, or -1 for a varied one.
Texture2D* picture(int w, int h, int alpha, uint32_t seed) {
    Image img;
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
            p[3] = alpha >= 0 ? static_cast<uint8_t>(alpha) : static_cast<uint8_t>(v >> 24);
        }
    Texture2D* t = Texture2D::createWithImage(std::move(img));
    t->retain();
    return t;
}

Texture2D* target(int w, int h) {
    Texture2D* t = Texture2D::createRenderTarget(w, h);
    t->retain();
    return t;
}

// Corners bl, br, tr, tl of an upright quad at (x, y) (top left, y down) showing texels (u, v).
void quad(RenderDevice& d, Texture2D* t, int x, int y, int w, int h, int u, int v, int tw, int th, Color4B c,
          BlendMode blend = BlendMode::Normal) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y), fw = static_cast<float>(w),
                fh = static_cast<float>(h);
    const float fu = static_cast<float>(u), fv = static_cast<float>(v), ftw = static_cast<float>(tw),
                fth = static_cast<float>(th);
    const DeviceVertex corners[4] = {{Vec2(fx, fy + fh), Vec2(fu, fv + fth)},
                                     {Vec2(fx + fw, fy + fh), Vec2(fu + ftw, fv + fth)},
                                     {Vec2(fx + fw, fy), Vec2(fu + ftw, fv)},
                                     {Vec2(fx, fy), Vec2(fu, fv)}};
    d.drawQuad(t, corners, c, blend);
}
void fill(RenderDevice& d, int x, int y, int w, int h, Color4B c, BlendMode blend = BlendMode::Normal) {
    quad(d, nullptr, x, y, w, h, 0, 0, 0, 0, c, blend);
}

const Color4B kPlain(255, 255, 255, 255), kWhite(255, 255, 255, 255);

// Draws one scene on a fresh software renderer and reads it back.
Image drawWith(bool shortcuts, const std::function<void(RenderDevice&)>& scene) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    Image out;
    if (!r) {
        ADD_FAILURE() << "no software renderer: " << SDL_GetError();
        if (surface) SDL_FreeSurface(surface);
        return out;
    }
    {
        SdlRenderDevice device(r, nullptr, kW, kH, false);
        device.setShortcuts(shortcuts);
        scene(device);
        EXPECT_TRUE(device.readFrame(out));
        EXPECT_EQ(device.takeError(), 0);
    }
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
    return out;
}

void expectSameBytes(const std::function<void(RenderDevice&)>& scene) {
    const Image general = drawWith(false, scene), fast = drawWith(true, scene);
    ASSERT_EQ(general.rgba.size(), fast.rgba.size());
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < general.rgba.size(); ++i)
        if (general.rgba[i] != fast.rgba[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first at pixel " << (first / 4) % kW << "," << (first / 4) / kW;
}

TEST(SoftwareDevice, ShortcutsGiveTheBytesOfTheGeneralPaths) {
    Texture2D* opaque = picture(40, 30, 255, 7);
    Texture2D* varied = picture(24, 24, -1, 99);
    Texture2D* half = picture(16, 16, 128, 3);
    // A label's kind of picture: ink inside a wide transparent border.
    Texture2D* label = picture(50, 20, -1, 5);
    {
        Image img = *label->getImage();
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                if (x < 7 || x >= 41 || y < 3 || y >= 15) img.at(x, y)[3] = 0;
        label->release();
        label = Texture2D::createWithImage(std::move(img));
        label->retain();
    }
    // Ragged ink: each row's span its own (the widest left edge and the widest right edge on
    // different rows), a transparent row between, an edge of alpha 1.
    Texture2D* ragged = picture(40, 24, -1, 11);
    {
        Image img = *ragged->getImage();
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const int from = y < 12 ? 20 - y : 4 + y, to = y < 12 ? 22 + y / 2 : 37 - (y - 12);
                uint8_t& a = img.at(x, y)[3];
                if (y == 12 || y < 2 || x < from || x > to)
                    a = 0;
                else if (x == from)
                    a = 1;
            }
        ragged->release();
        ragged = Texture2D::createWithImage(std::move(img));
        ragged->retain();
    }
    Texture2D* fresh = target(30, 30);
    Texture2D* thumb = target(36, 36);

    struct Case {
        const char* what;
        std::function<void(RenderDevice&)> scene;
    };
    const Case cases[] = {
        {"a translucent tint over the cleared frame, then part of it again",
         [&](RenderDevice& d) {
             d.beginFrame(Color4B(0, 0, 0, 255));
             fill(d, 0, 0, kW, kH, Color4B(79, 73, 73, 180));
             fill(d, -5, -10, 60, 50, Color4B(200, 40, 10, 90));
             fill(d, 20, 20, 40, 40, Color4B(10, 200, 90, 60), BlendMode::Additive);
         }},
        {"a tint over part of the frame only, under a clip",
         [&](RenderDevice& d) {
             d.beginFrame(Color4B(12, 34, 56, 255));
             d.setClip(PixelRect{10, 5, 50, 40});
             fill(d, 0, -20, kW, kH, Color4B(79, 73, 73, 180));
             d.setClip(PixelRect{0, 0, kW, kH});
             fill(d, 30, 30, 50, 40, Color4B(255, 0, 0, 255));
         }},
        {"opaque and translucent pictures, scaled, tinted, faded, added",
         [&](RenderDevice& d) {
             d.beginFrame(Color4B(0, 0, 0, 255));
             fill(d, 0, 0, kW, kH, Color4B(30, 60, 90, 200));
             quad(d, opaque, 2, 2, 40, 30, 0, 0, 40, 30, kPlain);
             quad(d, opaque, 44, 4, 47, 23, 3, 2, 31, 26, kPlain);
             quad(d, opaque, 5, 40, 30, 30, 0, 0, 40, 30, Color4B(107, 28, 0, 255));
             quad(d, opaque, 30, 35, 40, 30, 0, 0, 40, 30, Color4B(255, 255, 255, 128));
             quad(d, opaque, 50, 45, 20, 20, 0, 0, 40, 30, kPlain, BlendMode::Additive);
             quad(d, varied, 60, 30, 36, 36, 0, 0, 24, 24, kPlain);
             quad(d, half, 70, 60, 16, 16, 0, 0, 16, 16, kPlain);
             fill(d, 80, 0, 10, 70, Color4B(9, 99, 199, 255));
         }},
        {"a picture with a transparent border: whole, in part, tinted, added, flipped, scaled",
         [&](RenderDevice& d) {
             d.beginFrame(Color4B(200, 200, 200, 255));
             fill(d, 0, 0, kW, kH, Color4B(255, 255, 255, 120));
             quad(d, label, -3, 2, 50, 20, 0, 0, 50, 20, kPlain);
             quad(d, label, 40, 2, 30, 12, 10, 5, 30, 12, Color4B(0, 0, 0, 200));
             quad(d, label, 5, 30, 5, 5, 0, 0, 5, 5, kPlain);  // border only: nothing shows
             quad(d, label, 50, 30, 50, 20, 0, 0, 50, 20, Color4B(255, 104, 0, 255), BlendMode::Additive);
             quad(d, label, 20, 60, 50, 20, 50, 0, -50, 20, kPlain);
             quad(d, label, 0, 45, 25, 10, 0, 0, 50, 20, kPlain);
         }},
        {"a picture of ragged ink: whole, in part, tinted",
         [&](RenderDevice& d) {
             d.beginFrame(Color4B(90, 200, 20, 255));
             quad(d, ragged, 1, 1, 40, 24, 0, 0, 40, 24, kPlain);
             quad(d, ragged, 45, 3, 30, 20, 5, 2, 30, 20, Color4B(255, 104, 0, 255));
             quad(d, ragged, 10, 40, 40, 24, 0, 0, 40, 24, Color4B(0, 0, 0, 160));
         }},
        {"render targets: new, cleared, drawn, cleared again, to another colour",
         [&](RenderDevice& d) {
             d.beginFrame(Color4B(0, 0, 0, 255));
             // A new target is transparent: what is drawn on it alone shows.
             ASSERT_TRUE(d.pushTarget(fresh));
             quad(d, half, 4, 4, 16, 16, 0, 0, 16, 16, kPlain);
             d.popTarget();
             quad(d, fresh, 0, 0, 30, 30, 0, 0, 30, 30, kPlain);
             // A thumbnail cleared white and inked, drawn; then cleared and inked anew, twice.
             const int inks[3][4] = {{0, 0, 18, 18}, {9, 18, 27, 9}, {3, 3, 30, 30}};
             for (int round = 0; round < 3; ++round) {
                 ASSERT_TRUE(d.pushTarget(thumb));
                 if (round == 1) d.setClip(PixelRect{0, 0, 10, 10});  // the clear ignores it
                 d.clearTarget(round == 2 ? Color4B(250, 240, 230, 255) : kWhite);
                 d.setClip(PixelRect{0, 0, 36, 36});
                 const int* k = inks[round];
                 quad(d, opaque, k[0], k[1], k[2], k[3], 0, 0, k[2], k[3], Color4B(0, 0, 0, 255));
                 fill(d, k[1], k[0], 6, 6, Color4B(0, 0, 0, 255));
                 fill(d, 20, 20, 10, 10, Color4B(255, 0, 0, 100));
                 d.popTarget();
                 quad(d, thumb, 32 + 21 * round, 10, 21, 21, 0, 0, 36, 36, Color4B(255, 255, 255, 255));
                 quad(d, thumb, 32 + 21 * round, 40, 21, 21, 0, 0, 36, 36, Color4B(107, 28, 0, 255));
             }
             // Cleared translucent: no longer opaque, so it must blend again.
             ASSERT_TRUE(d.pushTarget(thumb));
             d.clearTarget(Color4B(0, 0, 255, 100));
             d.popTarget();
             quad(d, thumb, 0, 40, 36, 36, 0, 0, 36, 36, kPlain);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectSameBytes(c.scene);
    }
    for (Texture2D* t : {opaque, varied, half, label, ragged, fresh, thumb}) t->release();
    AutoreleasePool::getInstance()->clear();
}

// The frames of a board-like scene, drawn with or without the shortcuts, every frame's bytes in turn.
std::vector<uint8_t> scaledFrames(bool shortcuts) {
    std::vector<uint8_t> all;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!r) {
        ADD_FAILURE() << "no software renderer: " << SDL_GetError();
        if (surface) SDL_FreeSurface(surface);
        return all;
    }
    Texture2D* tile = picture(90, 90, 255, 11);
    // A mark: opaque ink on full transparency, the kind a kept copy can stand for.
    Image ring = *tile->getImage();
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 90; ++x)
            if ((x - 45) * (x - 45) + (y - 45) * (y - 45) > 35 * 35) ring.at(x, y)[3] = 0;
    Texture2D* mark = Texture2D::createWithImage(std::move(ring));
    mark->retain();
    Texture2D* soft = picture(40, 40, -1, 13);  // translucent pixels: never stood for by a copy
    Texture2D* into = target(40, 40);
    {
        SdlRenderDevice d(r, nullptr, kW, kH, false);
        d.setShortcuts(shortcuts);
        Image shown;
        const auto keep = [&] {
            d.endFrame();
            EXPECT_TRUE(d.readFrame(shown));
            all.insert(all.end(), shown.rgba.begin(), shown.rgba.end());
        };
        for (int frame = 0; frame < 3; ++frame) {
            // Grounds above and below the pictures' colours, so blending both ways shows.
            d.beginFrame(frame == 1 ? Color4B(250, 250, 250, 255) : Color4B(5, 10, 20, 255));
            fill(d, 0, 40, kW, 40, Color4B(128, 60, 200, 255));
            for (int i = 0; i < 6; ++i) {
                quad(d, tile, 2 + 15 * i, 2, 13, 13, 0, 0, 90, 90, kPlain);
                quad(d, tile, 2 + 15 * i, 17, 13, 13, 0, 0, 90, 90, Color4B(107, 28, 0, 255));
                quad(d, mark, 2 + 15 * i, 32, 13, 13, 0, 0, 90, 90, kPlain);
                quad(d, mark, 2 + 15 * i, 47, 13, 13, 0, 0, 90, 90, Color4B(255, 0, 0, 255));
                quad(d, mark, 2 + 15 * i, 62, 13, 13, 0, 0, 90, 90, Color4B(255, 255, 255, 128));
                quad(d, soft, 50 + 7 * i, 20, 9, 9, 0, 0, 40, 40, kPlain);
            }
            // Part of a picture, twice; then cut by a clip and by the frame's edge.
            quad(d, tile, 60, 60, 17, 11, 10, 20, 50, 30, kPlain);
            quad(d, tile, 60, 60, 17, 11, 10, 20, 50, 30, kPlain);
            d.setClip(PixelRect{0, 0, 50, 70});
            quad(d, tile, 44, 50, 13, 13, 0, 0, 90, 90, kPlain);
            d.setClip(PixelRect{0, 0, kW, kH});
            quad(d, tile, kW - 6, kH - 7, 13, 13, 0, 0, 90, 90, kPlain);
            quad(d, mark, -4, kH - 9, 13, 13, 0, 0, 90, 90, kPlain);
            // Into a target, then the target shown.
            EXPECT_TRUE(d.pushTarget(into));
            d.clearTarget(Color4B(0, 0, 0, 0));
            for (int i = 0; i < 3; ++i) quad(d, mark, 13 * i, 13 * i, 13, 13, 0, 0, 90, 90, kPlain);
            d.popTarget();
            quad(d, into, 56, 0, 40, 40, 0, 0, 40, 40, kPlain);
            keep();
        }
        // The tile goes; a new picture may get its handle, and must show itself.
        tile->release();
        tile = picture(90, 90, 255, 21);
        d.beginFrame(Color4B(5, 10, 20, 255));
        for (int i = 0; i < 4; ++i) quad(d, tile, 2 + 15 * i, 2, 13, 13, 0, 0, 90, 90, kPlain);
        keep();
        EXPECT_EQ(d.takeError(), 0);
    }
    for (Texture2D* t : {tile, mark, soft, into}) t->release();
    AutoreleasePool::getInstance()->clear();
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
    return all;
}

// Pictures drawn scaled at one size again and again are kept at that size and copied from then on
// (a board's cells). Frame after frame, over light and dark grounds, the copies must give the
// bytes of the scaled draws: tinted, faded, cut by a clip or the frame's edge, into a target, and
// after the picture they were made from has gone and another took its place.
TEST(SoftwareDevice, KeptScaledCopiesGiveTheBytesOfScaledDraws) {
    const std::vector<uint8_t> general = scaledFrames(false), fast = scaledFrames(true);
    ASSERT_EQ(general.size(), fast.size());
    ASSERT_EQ(general.size(), static_cast<size_t>(4 * kW * kH * 4));
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < general.size(); ++i)
        if (general[i] != fast[i] && differ++ == 0) first = i;
    const size_t pixel = first / 4, frame = pixel / (kW * kH);
    EXPECT_EQ(differ, 0u) << "first in frame " << frame << " at pixel " << (pixel % (kW * kH)) % kW << ","
                          << (pixel % (kW * kH)) / kW;
}

}  // namespace
