// Scene, Layer and LayerColor: full-screen containers whose position is their lower-left corner.
#pragma once

#include "engine/scene/Node.h"

namespace tv {

class Scene : public Node {
public:
    static Scene* create();
    bool init() override;

public:
    Scene();
};

class Layer : public Node {
public:
    static Layer* create();
    bool init() override;

public:
    Layer();
};

// A layer filled with one colour at its opacity over its whole content size.
class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    virtual bool initWithColor(const Color4B& color);
    virtual bool initWithColor(const Color4B& color, float width, float height);
    void draw(Renderer* renderer, const Transform& transform) override;

public:
    LayerColor() = default;
};

}  // namespace tv
