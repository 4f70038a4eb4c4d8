// A textured rectangle: a whole picture, a rectangle of one, or a sprite frame of a sheet.
// Its content size is the picture's original (untrimmed) size; colour and opacity modulate it.
#pragma once

#include <string>

#include "engine/render/RenderDevice.h"
#include "engine/scene/Node.h"

namespace tv {

class SpriteFrame;
class Texture2D;

class Sprite : public Node {
public:
    // An empty sprite: no texture, draws nothing until given a frame.
    static Sprite* create();
    // Null (logged) when the picture cannot be loaded.
    static Sprite* create(const std::string& file);
    // A rectangle of the picture in its pixels, measured from its top-left corner.
    static Sprite* create(const std::string& file, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // Null (logged) when the sprite-frame cache has no frame of that name.
    static Sprite* createWithSpriteFrameName(const std::string& name);

    bool init() override;
    bool initWithFile(const std::string& file);
    bool initWithFile(const std::string& file, const Rect& rect);
    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    bool initWithSpriteFrame(SpriteFrame* frame);
    ~Sprite() override;

    // A missing frame name is logged and leaves the sprite as it was.
    void setSpriteFrame(const std::string& name);
    void setSpriteFrame(SpriteFrame* frame);
    SpriteFrame* getSpriteFrame() const { return _frame; }
    Texture2D* getTexture() const;
    // Shows another rectangle (texels from the top-left) of the current texture.
    void setTextureRect(const Rect& rect);
    Rect getTextureRect() const;

    void setFlippedX(bool flipped) { _flippedX = flipped; }
    void setFlippedY(bool flipped) { _flippedY = flipped; }
    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }
    void setBlendMode(BlendMode blend) { _blend = blend; }
    BlendMode getBlendMode() const { return _blend; }

    void draw(Renderer* renderer, const Transform& transform) override;
    void dumpProperties(std::vector<std::pair<std::string, std::string>>& out) const override;

public:
    Sprite();

private:
    void useFrame(SpriteFrame* frame, bool resize);

    SpriteFrame* _frame = nullptr;  // retained
    std::string _imageName;         // the file it was made from, for dumps
    bool _flippedX = false, _flippedY = false;
    BlendMode _blend = BlendMode::Normal;
};

}  // namespace tv
