// RenderTexture: a render-target pass of the renderer around the nodes drawn into it.
#include "engine/scene/RenderTexture.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Sprite.h"

namespace tv {
namespace {
// Draws nodes into an off-screen texture and shows that texture through a sprite of its own. A
// picture is made by begin or beginWithClear, then drawNode calls, then end; _drawing is true only
// while the renderer has accepted the pass, and drawNode does nothing outside it. Colour
// components are clamped and rounded to bytes on the way, so 0.5 becomes 128 and a non-finite
// value 0.
uint8_t channel(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(std::isfinite(v) ? v : 0.f, 0.f, 1.f) * 255));
}
Renderer* currentRenderer() {
    Director* d = Director::peekInstance();
    return d ? d->getRenderer() : nullptr;
}
}  // namespace

RenderTexture* RenderTexture::create(int width, int height) {
    auto* r = new RenderTexture();
    if (r->initWithSize(width, height)) {
        r->autorelease();
        return r;
    }
    delete r;
    return nullptr;
}

// On failure, whatever was already retained is left for the destructor, which create reaches by
// deleting the object.
bool RenderTexture::initWithSize(int width, int height) {
    if (!Node::init()) return false;
    _texture = Texture2D::createRenderTarget(width, height);
    if (!_texture) return false;
    _texture->retain();
    _sprite = Sprite::createWithTexture(_texture);
    if (!_sprite) return false;
    _sprite->retain();
    return true;
}

RenderTexture::~RenderTexture() {
    // An open pass must be closed before its target texture is released.
    if (_drawing) end();
    if (_sprite) _sprite->release();
    if (_texture) _texture->release();
}

bool RenderTexture::start(const Color4B* clear) {
    if (_drawing) {
        tv::log("RenderTexture: begin while already drawing; ignored");
        return false;
    }
    Renderer* r = currentRenderer();
    if (!r) return false;  // no renderer (logic-only runs): the picture stays empty
    _drawing = r->beginRenderTarget(_texture, clear);
    return _drawing;
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    Color4B c(channel(r), channel(g), channel(b), channel(a));
    start(&c);
}

void RenderTexture::begin() {
    start(nullptr);
}

void RenderTexture::end() {
    if (!_drawing) return;
    // Lowered first, so a repeated end cannot close a pass twice.
    _drawing = false;
    if (Renderer* r = currentRenderer()) r->endRenderTarget();
}

// Clearing happens only when a pass starts, so an open pass is ended and restarted, and stays open
// afterwards.
void RenderTexture::clear(float r, float g, float b, float a) {
    if (_drawing) {
        end();
        beginWithClear(r, g, b, a);
        return;
    }
    beginWithClear(r, g, b, a);
    end();
}

void RenderTexture::drawNode(Node* node) {
    Renderer* r = currentRenderer();
    if (!node || !r || !_drawing) return;
    node->visit(r, Transform::identity());
}

void RenderTexture::visit(Renderer* renderer, const Transform& parentTransform) {
    if (!_visible) return;
    Node::visit(renderer, parentTransform);
    // The sprite is not a child, so it is visited by hand with this node's transform.
    if (_sprite) _sprite->visit(renderer, parentTransform * getNodeToParentTransform());
}

}  // namespace tv
