// Filled polygons, rectangles and lines kept as a list and drawn every frame; also the shape
// of a clipping node's stencil.
#pragma once

#include <vector>

#include "engine/scene/Node.h"

namespace tv {

class DrawNode : public Node {
public:
    // lineWidth: the pixel width of drawLine.
    static DrawNode* create(float lineWidth = 2);
    bool initWithLineWidth(float lineWidth);

    // A convex polygon; the border is borderWidth points wide, centred on the edges.
    void drawPolygon(const Vec2* verts, int count, const Color4F& fill, float borderWidth,
                     const Color4F& border);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    // A line lineWidth pixels wide.
    void drawLine(const Vec2& from, const Vec2& to, const Color4F& color);
    // A band `radius` points either side of the segment.
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    void drawDot(const Vec2& position, float radius, const Color4F& color);
    void clear();

    void setLineWidth(float width) { _lineWidth = width; }
    float getLineWidth() const { return _lineWidth; }
    // The bounds of every shape's vertices (borders and line widths not included), in node
    // space; Rect::ZERO when empty. A clipping node cuts its children to this.
    Rect getShapeBounds() const;
    bool isEmpty() const { return _shapes.empty(); }

    void draw(Renderer* renderer, const Transform& transform) override;

public:
    DrawNode() = default;

private:
    enum class Kind { Fill, Line };
    struct Shape {
        Kind kind;
        Color4F color;
        float width;  // line: pixels
        size_t first, count;
    };
    void addFill(const Vec2* pts, size_t n, const Color4F& color);
    void extend(const Vec2& p);

    float _lineWidth = 2;
    std::vector<Shape> _shapes;
    std::vector<Vec2> _points;
    bool _hasBounds = false;
    float _minX = 0, _minY = 0, _maxX = 0, _maxY = 0;
};

}  // namespace tv
