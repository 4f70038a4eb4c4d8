// Cuts its children (and its own drawing) to the stencil's shape. Our stencils are axis-aligned
// rectangles, so the cut is the stencil's bounding box in the world, in whole pixels.
#pragma once

#include "engine/scene/Node.h"

namespace tv {

class ClippingNode : public Node {
public:
    static ClippingNode* create();
    // The stencil is not drawn; a DrawNode clips to its shapes' bounds, any other node to its
    // content rectangle. Without a stencil nothing is cut.
    static ClippingNode* create(Node* stencil);
    bool initWithStencil(Node* stencil);
    ~ClippingNode() override;

    void setStencil(Node* stencil);
    Node* getStencil() const { return _stencil; }
    // Only the plain (not inverted) clip exists; asking for an inverted one is logged.
    void setInverted(bool inverted);
    bool isInverted() const { return false; }
    void setAlphaThreshold(float threshold) { _alphaThreshold = threshold; }
    float getAlphaThreshold() const { return _alphaThreshold; }
    // The stencil's bounds in this node's space.
    Rect getClipRectInNodeSpace() const;

    void visit(Renderer* renderer, const Transform& parentTransform) override;
    void onEnter() override;
    void onExit() override;

public:
    ClippingNode() = default;

private:
    Node* _stencil = nullptr;  // retained
    float _alphaThreshold = 1;
};

}  // namespace tv
