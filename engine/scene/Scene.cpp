// Scene, Layer and LayerColor.
#include "engine/scene/Scene.h"

#include "engine/core/Director.h"
#include "engine/render/Renderer.h"

namespace tv {

// Provides screen-sized containers and a layer that fills itself with one colour. Scene and Layer
// take their size from the Director's visible size in init, and ignore the anchor when placed. The
// LayerColor initialisers pass through to the one taking a width and height, which stores the
// colour for draw.
Scene::Scene() {
    _ignoreAnchorPointForPosition = true;
    _anchorPoint = Vec2(0.5f, 0.5f);
}

Scene* Scene::create() {
    return createAndInit<Scene>();
}

bool Scene::init() {
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

Layer::Layer() {
    _ignoreAnchorPointForPosition = true;
    _anchorPoint = Vec2(0.5f, 0.5f);
}

Layer* Layer::create() {
    return createAndInit<Layer>();
}

bool Layer::init() {
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

LayerColor* LayerColor::create() {
    return createAndInit<LayerColor>();
}

LayerColor* LayerColor::create(const Color4B& color) {
    auto* l = new LayerColor();
    if (l->initWithColor(color)) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* l = new LayerColor();
    if (l->initWithColor(color, width, height)) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

// Starts fully transparent, so nothing is drawn until the opacity is raised.
bool LayerColor::init() {
    return initWithColor(Color4B(0, 0, 0, 0));
}

bool LayerColor::initWithColor(const Color4B& color) {
    Size s = Director::getInstance()->getVisibleSize();
    return initWithColor(color, s.width, s.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    // Must run before setContentSize below, because it sets the visible size, which would
    // overwrite the requested one.
    if (!Layer::init()) return false;
    // The colour is split: its alpha becomes the node's opacity, and draw joins the two again.
    _color = Color3B(color.r, color.g, color.b);
    _opacity = color.a;
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::draw(Renderer* renderer, const Transform& t) {
    if (!renderer || _opacity == 0) return;
    // The corners are transformed one by one, so a rotated or scaled layer is filled correctly.
    Vec2 corners[4] = {t.apply({0, 0}), t.apply({_contentSize.width, 0}),
                       t.apply({_contentSize.width, _contentSize.height}), t.apply({0, _contentSize.height})};
    renderer->drawSolidQuad(corners, Color4B(_color, _opacity));
}

}  // namespace tv
