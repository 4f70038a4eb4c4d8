// An off-screen picture that nodes are drawn into: begin (optionally clearing), visit nodes,
// end; the texture is complete when end() returns. Inside, world coordinates are the
// texture's pixels with y up from its lower-left corner. Its sprite shows the picture the
// right way up: what is drawn at the top-left is at the sprite's top-left.
#pragma once

#include "engine/scene/Node.h"

namespace tv {

class Sprite;
class Texture2D;

class RenderTexture : public Node {
public:
    // w x h pixels (also the sprite's size in points); null (logged) for a bad size.
    static RenderTexture* create(int width, int height);
    bool initWithSize(int width, int height);
    ~RenderTexture() override;

    // Colour components 0..1.
    void beginWithClear(float r, float g, float b, float a);
    void begin();
    void end();
    void clear(float r, float g, float b, float a);
    // Visits a node into the picture (between begin and end) as if it were at the root.
    void drawNode(Node* node);
    bool isDrawing() const { return _drawing; }

    Sprite* getSprite() const { return _sprite; }
    Texture2D* getTexture() const { return _texture; }

    // Draws its sprite where the render texture is.
    void visit(Renderer* renderer, const Transform& parentTransform) override;

public:
    RenderTexture() = default;

private:
    bool start(const Color4B* clear);

    Texture2D* _texture = nullptr;  // retained
    Sprite* _sprite = nullptr;      // retained
    bool _drawing = false;
};

}  // namespace tv
