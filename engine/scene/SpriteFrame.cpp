// SpriteFrame: texel corners of plain, trimmed and rotated sheet frames.
#include "engine/scene/SpriteFrame.h"

#include "engine/render/Texture2D.h"

namespace tv {

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                            const Size& originalSize) {
    if (!texture) return nullptr;
    auto* f = new SpriteFrame();
    f->_texture = texture;
    texture->retain();
    f->_rect = rect;
    f->_rotated = rotated;
    f->_offset = offset;
    f->_originalSize = originalSize;
    f->autorelease();
    return f;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
    return createWithTexture(texture, rect, false, Vec2::ZERO, rect.size);
}

SpriteFrame::~SpriteFrame() {
    if (_texture) _texture->release();
}

Rect SpriteFrame::getTrimmedRectInPicture() const {
    float w = _rect.size.width, h = _rect.size.height;
    return Rect((_originalSize.width - w) / 2 + _offset.x, (_originalSize.height - h) / 2 + _offset.y, w, h);
}

void SpriteFrame::getCornerTexels(Vec2 out[4]) const {
    float x = _rect.origin.x, y = _rect.origin.y, w = _rect.size.width, h = _rect.size.height;
    if (!_rotated) {
        out[0] = Vec2(x, y + h);      // bl
        out[1] = Vec2(x + w, y + h);  // br
        out[2] = Vec2(x + w, y);      // tr
        out[3] = Vec2(x, y);          // tl
        return;
    }
    // Turned clockwise in the texture: the picture's top-left sits at the region's top-right,
    // its bottom-left at the region's top-left (the region is h wide and w high).
    out[0] = Vec2(x, y);          // bl
    out[1] = Vec2(x, y + w);      // br
    out[2] = Vec2(x + h, y + w);  // tr
    out[3] = Vec2(x + h, y);      // tl
}

}  // namespace tv
