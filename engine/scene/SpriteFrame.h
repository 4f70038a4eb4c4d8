// A region of a texture shown by a sprite: where it sits in the texture (possibly rotated by
// the sheet packer), and where its trimmed pixels sit inside the picture's original size.
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace tv {

class Texture2D;

class SpriteFrame : public Ref {
public:
    // rect: in texels from the texture's top-left, with the picture's unrotated width and
    // height (a rotated frame occupies rect.height x rect.width in the texture, turned 90
    // degrees clockwise). offset: from the centre of the original picture to the centre of the
    // trimmed rect, y up. originalSize: the picture before trimming.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                          const Vec2& offset, const Size& originalSize);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    ~SpriteFrame() override;

    Texture2D* getTexture() const { return _texture; }
    const Rect& getRect() const { return _rect; }
    bool isRotated() const { return _rotated; }
    const Vec2& getOffset() const { return _offset; }
    const Size& getOriginalSize() const { return _originalSize; }
    // The trimmed picture inside the original size, in points from its lower-left corner.
    Rect getTrimmedRectInPicture() const;
    // The texel (from the texture's top-left) under each corner of the trimmed picture, in
    // order bl, br, tr, tl.
    void getCornerTexels(Vec2 out[4]) const;
    // For a rotated frame of a decoded picture: its region turned upright into a texture of its
    // own (made on first use), so drawing it is a plain copy. Null otherwise.
    Texture2D* getUprightTexture() const;

    // The name it was registered under in the sprite-frame cache (tree dumps show it).
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }

private:
    SpriteFrame() = default;
    Texture2D* _texture = nullptr;          // retained
    mutable Texture2D* _upright = nullptr;  // retained
    mutable bool _uprightTried = false;
    Rect _rect;
    bool _rotated = false;
    Vec2 _offset;
    Size _originalSize;
    std::string _name;
};

}  // namespace tv
