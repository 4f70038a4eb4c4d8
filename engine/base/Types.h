// Value types shared by the whole engine: points, sizes, rectangles, colours and 2D transforms.
#pragma once

#include <cmath>
#include <cstdint>

namespace tv {

// Defines the small value types that carry geometry and colour, all copied freely and owning
// nothing. Rect is built from a Vec2 origin and a Size, and derives its far edges from them.
// Transform maps points and combines with other transforms, and transformRect applies one to a
// whole Rect. Colours come in byte and float forms, with conversions between the two.
struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(const Vec2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    // Exact comparison with no tolerance: values that differ by a rounding error are unequal, and
    // a NaN coordinate equals nothing.
    constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vec2& o) const { return !(*this == o); }
    float length() const { return std::sqrt(x * x + y * y); }
    // Vec2 is still incomplete here, so the constants can only be declared; Types.cpp defines
    // them. Their constexpr constructors let them be set before any dynamic initialiser runs.
    static const Vec2 ZERO;
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_BOTTOM_LEFT;
};
using Point = Vec2;

struct Size {
    float width = 0, height = 0;
    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    constexpr bool operator!=(const Size& o) const { return !(*this == o); }
    static const Size ZERO;
};

struct Rect {
    Vec2 origin;
    Size size;
    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr float getMinX() const { return origin.x; }
    // Derived from the size, so a negative width puts the maximum below the minimum and
    // containsPoint then rejects every point.
    constexpr float getMaxX() const { return origin.x + size.width; }
    constexpr float getMinY() const { return origin.y; }
    constexpr float getMaxY() const { return origin.y + size.height; }
    constexpr float getMidX() const { return origin.x + size.width / 2; }
    constexpr float getMidY() const { return origin.y + size.height / 2; }
    // Edges count as inside: the game's button areas rely on it.
    constexpr bool containsPoint(const Vec2& p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    bool intersectsRect(const Rect& r) const {
        // The comparisons are strict, so rectangles that merely touch do intersect: x ranges 0..10
        // and 10..20 share the edge at 10.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    constexpr bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }
    static const Rect ZERO;
};

struct Color3B {
    // A default colour is white, not black; Color4B and Color4F also default to opaque white.
    uint8_t r = 255, g = 255, b = 255;
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t r_, uint8_t g_, uint8_t b_) : r(r_), g(g_), b(b_) {}
    constexpr bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    constexpr bool operator!=(const Color3B& o) const { return !(*this == o); }
    static const Color3B WHITE, BLACK, RED, GREEN, BLUE, YELLOW;
};

struct Color4B {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr Color4B(const Color3B& c, uint8_t a_) : r(c.r), g(c.g), b(c.b), a(a_) {}
    constexpr bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    static const Color4B WHITE, BLACK;
};

struct Color4F {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color4F() = default;
    constexpr Color4F(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    // Maps 0..255 onto 0..1. toColor4B rounds to nearest, so a byte colour survives the round trip
    // unchanged. It is explicit so that the change of range shows at the call.
    explicit Color4F(const Color4B& c) : r(c.r / 255.f), g(c.g / 255.f), b(c.b / 255.f), a(c.a / 255.f) {}
    Color4B toColor4B() const;
};

// A 2D affine transform: p' = (a*x + c*y + tx, b*x + d*y + ty).
struct Transform {
    // The defaults are the identity, which identity(), translation() and scaling() rely on by
    // setting only the fields that differ. a and b are the image of the x axis, c and d that of
    // the y axis.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static constexpr Transform identity() { return {}; }
    static Transform translation(float x, float y) {
        Transform t;
        t.tx = x;
        t.ty = y;
        return t;
    }
    static Transform scaling(float sx, float sy) {
        Transform t;
        t.a = sx;
        t.d = sy;
        return t;
    }
    Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // this * o: apply o first, then this.
    Transform operator*(const Transform& o) const {
        // Order matters. translation(10, 0) * scaling(2, 2) takes x = 3 to 16, while scaling(2, 2)
        // * translation(10, 0) takes it to 26.
        Transform r;
        r.a = a * o.a + c * o.b;
        r.b = b * o.a + d * o.b;
        r.c = a * o.c + c * o.d;
        r.d = b * o.c + d * o.d;
        // The translation of o goes through this transform's linear part before tx is added, which
        // is why the two orders differ.
        r.tx = a * o.tx + c * o.ty + tx;
        r.ty = b * o.tx + d * o.ty + ty;
        return r;
    }
    Transform inverse() const;
    // The length of the transformed x axis, so rotation does not change it. The sign is lost:
    // scaling(-2, 1) reports 2.
    float scaleX() const { return std::sqrt(a * a + b * b); }
    float scaleY() const { return std::sqrt(c * c + d * d); }
};

// The result is the upright box around the transformed corners, so for a rotated rectangle it
// covers more than the shape itself.
Rect transformRect(const Rect& r, const Transform& t);

}  // namespace tv
