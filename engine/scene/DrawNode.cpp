// DrawNode: shapes in node space, turned into world polygons at draw time.
#include "engine/scene/DrawNode.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Renderer.h"

namespace tv {
namespace {
constexpr int kMaxPolygonVertices = 4096;
// One step is 360 / 24 = 15 degrees.
constexpr int kDotSegments = 24;

// Clamps each channel to 0..1 and rounds it to a byte, then scales alpha by the node's opacity,
// rounding down. Alpha 0.5 gives 128, and with opacity 128 it becomes 128 * 128 / 255 = 64.
Color4B toBytes(const Color4F& c, uint8_t opacity) {
    auto ch = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
    Color4B b(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
    b.a = static_cast<uint8_t>(b.a * opacity / 255);
    return b;
}
bool finite(const Vec2& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
}  // namespace

DrawNode* DrawNode::create(float lineWidth) {
    auto* d = new DrawNode();
    if (d->initWithLineWidth(lineWidth)) {
        d->autorelease();
        return d;
    }
    delete d;
    return nullptr;
}

bool DrawNode::initWithLineWidth(float lineWidth) {
    _lineWidth = lineWidth;
    return Node::init();
}

void DrawNode::extend(const Vec2& p) {
    // The first point sets both ends of the range; otherwise the initial zeros would pull the
    // origin into the bounds.
    if (!_hasBounds) {
        _minX = _maxX = p.x;
        _minY = _maxY = p.y;
        _hasBounds = true;
        return;
    }
    _minX = std::min(_minX, p.x);
    _maxX = std::max(_maxX, p.x);
    _minY = std::min(_minY, p.y);
    _maxY = std::max(_maxY, p.y);
}

void DrawNode::addFill(const Vec2* pts, size_t n, const Color4F& color) {
    // The shape records the current end of the point list as its start, so it must be pushed
    // before the points are appended.
    _shapes.push_back({Kind::Fill, color, 0, _points.size(), n});
    _points.insert(_points.end(), pts, pts + n);
}

void DrawNode::drawPolygon(const Vec2* verts, int count, const Color4F& fill, float borderWidth,
                           const Color4F& border) {
    if (!verts || count < 3 || count > kMaxPolygonVertices) return;
    // Every vertex is checked before anything is stored, so a refused polygon changes neither the
    // shapes nor the bounds.
    for (int i = 0; i < count; ++i)
        if (!finite(verts[i])) return;
    for (int i = 0; i < count; ++i) extend(verts[i]);
    addFill(verts, static_cast<size_t>(count), fill);
    if (borderWidth <= 0 || !std::isfinite(borderWidth)) return;
    float h = borderWidth / 2;
    // Each edge gets its own four-cornered band, stored after the fill and so drawn over it. The
    // modulo joins the last vertex to the first.
    for (int i = 0; i < count; ++i) {
        Vec2 a = verts[i], b = verts[(i + 1) % count];
        Vec2 d = b - a;
        float len = d.length();
        // Two equal neighbouring vertices have no direction, and the next line would divide by
        // zero.
        if (len <= 0) continue;
        // The edge's normal, scaled to half the border width. For an edge from (0, 0) to (10, 0)
        // and width 4 it is (0, 2), so the band runs from y = -2 to y = 2.
        Vec2 n = Vec2(-d.y, d.x) * (h / len);
        Vec2 band[4] = {a - n, b - n, b + n, a + n};
        addFill(band, 4, border);
    }
}

// The two points are opposite corners.
void DrawNode::drawSolidRect(const Vec2& o, const Vec2& d, const Color4F& color) {
    Vec2 v[4] = {o, Vec2(d.x, o.y), d, Vec2(o.x, d.y)};
    drawPolygon(v, 4, color, 0, color);
}

void DrawNode::drawRect(const Vec2& o, const Vec2& d, const Color4F& color) {
    drawLine(o, Vec2(d.x, o.y), color);
    drawLine(Vec2(d.x, o.y), d, color);
    drawLine(d, Vec2(o.x, d.y), color);
    drawLine(Vec2(o.x, d.y), o, color);
}

void DrawNode::drawLine(const Vec2& from, const Vec2& to, const Color4F& color) {
    if (!finite(from) || !finite(to)) return;
    extend(from);
    extend(to);
    // The width is stored with the shape, so setLineWidth affects only lines added afterwards.
    _shapes.push_back({Kind::Line, color, _lineWidth, _points.size(), 2});
    _points.push_back(from);
    _points.push_back(to);
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color) {
    Vec2 d = to - from;
    float len = d.length();
    // Writing the radius test as a negation also refuses NaN, which would pass a plain "radius <=
    // 0".
    if (len <= 0 || !(radius > 0) || !finite(from) || !finite(to)) return;
    Vec2 n = Vec2(-d.y, d.x) * (radius / len);
    Vec2 band[4] = {from - n, to - n, to + n, from + n};
    drawPolygon(band, 4, color, 0, color);
}

void DrawNode::drawDot(const Vec2& p, float radius, const Color4F& color) {
    if (!(radius > 0) || !finite(p)) return;
    Vec2 v[kDotSegments];
    for (int i = 0; i < kDotSegments; ++i) {
        // The last vertex stops one step short of the full circle, since the polygon closes
        // itself.
        float a = 6.2831853f * static_cast<float>(i) / kDotSegments;
        v[i] = Vec2(p.x + radius * std::cos(a), p.y + radius * std::sin(a));
    }
    drawPolygon(v, kDotSegments, color, 0, color);
}

// The old minimum and maximum may stay, because the next point overwrites them once the flag is
// down.
void DrawNode::clear() {
    _shapes.clear();
    _points.clear();
    _hasBounds = false;
}

Rect DrawNode::getShapeBounds() const {
    if (!_hasBounds) return Rect::ZERO;
    return Rect(_minX, _minY, _maxX - _minX, _maxY - _minY);
}

void DrawNode::draw(Renderer* renderer, const Transform& t) {
    if (!renderer || _opacity == 0) return;
    std::vector<Vec2> world;
    for (const Shape& s : _shapes) {
        Color4B c = toBytes(s.color, _opacity);
        // Faint shapes can reach zero here through the rounding down: alpha 1 at opacity 254 gives
        // 0.
        if (c.a == 0) continue;
        if (s.kind == Kind::Line) {
            // The renderer applies its current matrix to line points, so they are passed in node
            // space with this node's transform loaded, and the caller's matrix is restored
            // afterwards. The width is in pixels and is not transformed.
            renderer->pushMatrix();
            renderer->loadMatrix(t);
            renderer->drawLine(_points[s.first], _points[s.first + 1], s.width, c);
            renderer->popMatrix();
            continue;
        }
        world.resize(s.count);
        // Polygons are queued in world points, so the transform is applied here. The buffer is
        // reused from shape to shape.
        for (size_t i = 0; i < s.count; ++i) world[i] = t.apply(_points[s.first + i]);
        renderer->drawSolidPolygon(world.data(), world.size(), c);
    }
}

}  // namespace tv
