// Constants and the few non-inline operations of the engine's value types.
#include "engine/base/Types.h"

#include <algorithm>

namespace tv {

// Defines the value types' shared constants and their larger operations: colour quantising,
// transform inversion and the bounds of a transformed rectangle.
const Vec2 Vec2::ZERO{0, 0};
const Vec2 Vec2::ANCHOR_MIDDLE{0.5f, 0.5f};
const Vec2 Vec2::ANCHOR_BOTTOM_LEFT{0, 0};
const Size Size::ZERO{0, 0};
const Rect Rect::ZERO{0, 0, 0, 0};
const Color3B Color3B::WHITE{255, 255, 255};
const Color3B Color3B::BLACK{0, 0, 0};
const Color3B Color3B::RED{255, 0, 0};
const Color3B Color3B::GREEN{0, 255, 0};
const Color3B Color3B::BLUE{0, 0, 255};
const Color3B Color3B::YELLOW{255, 255, 0};
const Color4B Color4B::WHITE{255, 255, 255, 255};
const Color4B Color4B::BLACK{0, 0, 0, 255};

Color4B Color4F::toColor4B() const {
    // Clamping first keeps the cast within 0..255, and adding 0.5 rounds to nearest: 0.5 becomes
    // 128.
    auto q = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    return {q(r), q(g), q(b), q(a)};
}

Transform Transform::inverse() const {
    float det = a * d - b * c;
    // A transform that flattens the plane, such as a scale of 0, has no inverse; the result is
    // then the identity.
    if (det == 0) return Transform{};
    float id = 1.0f / det;
    Transform r;
    r.a = d * id;
    r.b = -b * id;
    r.c = -c * id;
    r.d = a * id;
    // Uses the inverted r.a to r.d, so they must be set first. Scale 2 with tx 10 gives r.a 0.5
    // and r.tx -5.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
}

Rect transformRect(const Rect& r, const Transform& t) {
    // Rotation or mirroring can make any corner the extreme one, so all four are needed.
    Vec2 p[4] = {t.apply({r.getMinX(), r.getMinY()}), t.apply({r.getMaxX(), r.getMinY()}),
                 t.apply({r.getMinX(), r.getMaxY()}), t.apply({r.getMaxX(), r.getMaxY()})};
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (auto& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace tv
