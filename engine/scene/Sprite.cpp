// Sprite: builds its quad from the frame's trimmed rectangle and texel corners.
#include "engine/scene/Sprite.h"

#include <utility>

#include "engine/base/Json.h"
#include "engine/base/Log.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

namespace tv {

// Shows a sprite frame as one textured quad. Files, textures and rectangles are first wrapped in a
// SpriteFrame, so the ways of giving a sprite its picture meet in useFrame, which handles
// ownership and content size. At draw time the frame supplies the trimmed rectangle and texels,
// flips rearrange them, and the node's transform places the corners. The image name is kept beside
// the frame for dumps only.
Sprite::Sprite() {
    _anchorPoint = Vec2(0.5f, 0.5f);
}

Sprite::~Sprite() {
    if (_frame) _frame->release();
}

Sprite* Sprite::create() {
    return createAndInit<Sprite>();
}

Sprite* Sprite::create(const std::string& file) {
    auto* s = new Sprite();
    if (s->initWithFile(file)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

Sprite* Sprite::create(const std::string& file, const Rect& rect) {
    auto* s = new Sprite();
    if (s->initWithFile(file, rect)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    // Checked here because the content size is read before initWithTexture can reject a null
    // texture.
    if (!texture) return nullptr;
    return createWithTexture(texture,
                             Rect(0, 0, texture->getContentSize().width, texture->getContentSize().height));
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    auto* s = new Sprite();
    if (s->initWithTexture(texture, rect, rotated)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    auto* s = new Sprite();
    if (s->initWithSpriteFrame(frame)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!f) {
        tv::log("Sprite: no sprite frame \"%s\"", tv::logText(name).c_str());
        return nullptr;
    }
    return createWithSpriteFrame(f);
}

bool Sprite::init() {
    return Node::init();
}

// The whole picture is used as the rectangle. The name is recorded only after the load succeeds.
bool Sprite::initWithFile(const std::string& file) {
    Texture2D* t = TextureCache::getInstance()->addImage(file);
    if (!t) return false;
    _imageName = file;
    return initWithTexture(t, Rect(0, 0, t->getContentSize().width, t->getContentSize().height));
}

bool Sprite::initWithFile(const std::string& file, const Rect& rect) {
    Texture2D* t = TextureCache::getInstance()->addImage(file);
    if (!t) return false;
    _imageName = file;
    return initWithTexture(t, rect);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    if (!texture || !Node::init()) return false;
    // The frame has no trimming: its offset is zero and its original size equals the rectangle, so
    // the content size becomes rect.size.
    SpriteFrame* f = SpriteFrame::createWithTexture(texture, rect, rotated, Vec2::ZERO, rect.size);
    useFrame(f, true);
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame || !Node::init()) return false;
    useFrame(frame, true);
    return true;
}

// Swaps the retained frame. The new one is retained before the old one is released, and passing
// the current frame changes nothing, not even the size. A null frame leaves the content size
// alone.
void Sprite::useFrame(SpriteFrame* frame, bool resize) {
    if (frame == _frame) return;
    if (frame) frame->retain();
    if (_frame) _frame->release();
    _frame = frame;
    if (frame && resize) setContentSize(frame->getOriginalSize());
}

void Sprite::setSpriteFrame(const std::string& name) {
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!f) {
        tv::log("Sprite: no sprite frame \"%s\"; the sprite keeps its picture", tv::logText(name).c_str());
        return;
    }
    setSpriteFrame(f);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    // The sprite no longer shows its file, so dumps should report the frame's name instead.
    _imageName.clear();
    useFrame(frame, true);
}

Texture2D* Sprite::getTexture() const {
    return _frame ? _frame->getTexture() : nullptr;
}

void Sprite::setTextureRect(const Rect& rect) {
    if (!_frame) return;
    SpriteFrame* f = SpriteFrame::createWithTexture(_frame->getTexture(), rect, false, Vec2::ZERO, rect.size);
    // Copied before useFrame, which may release the old frame and its name with it. The image name
    // is kept, since the texture is still the same.
    std::string name = _frame->getName();
    useFrame(f, true);
    f->setName(name);
}

Rect Sprite::getTextureRect() const {
    return _frame ? _frame->getRect() : Rect::ZERO;
}

// Builds corners from the lower left, counter-clockwise, with texels in matching order. The
// trimmed rectangle sits inside the content size, so transparent borders cut from a sheet still
// count in the layout.
void Sprite::draw(Renderer* renderer, const Transform& t) {
    if (!renderer || !_frame || _opacity == 0) return;
    Rect r = _frame->getTrimmedRectInPicture();
    Texture2D* texture = _frame->getTexture();
    Vec2 texels[4];
    // An upright texture holds just the trimmed picture, so its texels start at 0 instead of at a
    // place in the sheet.
    if (Texture2D* upright = _frame->getUprightTexture()) {
        texture = upright;
        float w = r.size.width, h = r.size.height;
        texels[0] = Vec2(0, h);
        texels[1] = Vec2(w, h);
        texels[2] = Vec2(w, 0);
        texels[3] = Vec2(0, 0);
    } else {
        _frame->getCornerTexels(texels);
    }
    float x0 = r.getMinX(), x1 = r.getMaxX(), y0 = r.getMinY(), y1 = r.getMaxY();
    // Mirrors within the full content width, not within the trimmed rectangle: in a width of 100,
    // a span of 10 to 30 moves to 70 to 90. Swapping left and right texels then mirrors the
    // picture itself.
    if (_flippedX) {
        float w = _contentSize.width;
        x0 = w - r.getMaxX();
        x1 = w - r.getMinX();
        std::swap(texels[0], texels[1]);
        std::swap(texels[3], texels[2]);
    }
    // The same mirroring in height, swapping lower and upper texels; with both flips set, the
    // result is a half turn.
    if (_flippedY) {
        float h = _contentSize.height;
        y0 = h - r.getMaxY();
        y1 = h - r.getMinY();
        std::swap(texels[0], texels[3]);
        std::swap(texels[1], texels[2]);
    }
    Vec2 corners[4] = {t.apply({x0, y0}), t.apply({x1, y0}), t.apply({x1, y1}), t.apply({x0, y1})};
    renderer->drawTexturedQuad(texture, corners, texels, Color4B(_color, _opacity), _blend);
}

void Sprite::dumpProperties(std::vector<std::pair<std::string, std::string>>& out) const {
    Node::dumpProperties(out);
    // The file name wins over the frame name, and a sprite with neither adds no entry.
    if (!_imageName.empty())
        out.emplace_back("image", Json(_imageName).dump());
    else if (_frame && !_frame->getName().empty())
        out.emplace_back("frame", Json(_frame->getName()).dump());
}

}  // namespace tv
