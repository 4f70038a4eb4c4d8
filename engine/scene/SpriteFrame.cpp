// SpriteFrame: texel corners of plain, trimmed and rotated sheet frames.
#include "engine/scene/SpriteFrame.h"

#include <cstring>

#include "engine/render/Texture2D.h"

namespace tv {

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                            const Vec2& offset, const Size& originalSize) {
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
    if (_upright) _upright->release();
    if (_texture) _texture->release();
}

Texture2D* SpriteFrame::getUprightTexture() const {
    if (!_rotated || _uprightTried) return _upright;
    _uprightTried = true;
    const Image* sheet = _texture->getImage();
    int x0 = static_cast<int>(_rect.origin.x), y0 = static_cast<int>(_rect.origin.y);
    int w = static_cast<int>(_rect.size.width), h = static_cast<int>(_rect.size.height);
    // The region is h wide and w high; the cache checked that it lies inside the texture.
    if (!sheet || w <= 0 || h <= 0 || x0 < 0 || y0 < 0 || x0 + h > sheet->width || y0 + w > sheet->height)
        return nullptr;
    Image up;
    up.resize(w, h);
    // Picture pixel (u, v) sits at region pixel (h - 1 - v, u).
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) std::memcpy(up.at(u, v), sheet->at(x0 + h - 1 - v, y0 + u), 4);
    _upright = Texture2D::createWithImage(std::move(up));
    if (_upright) _upright->retain();
    return _upright;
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
