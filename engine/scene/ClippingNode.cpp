// ClippingNode: one clip push around the children's commands.
#include "engine/scene/ClippingNode.h"

#include "engine/base/Log.h"
#include "engine/render/Renderer.h"
#include "engine/scene/DrawNode.h"

namespace tv {

ClippingNode* ClippingNode::create() {
    return create(nullptr);
}

ClippingNode* ClippingNode::create(Node* stencil) {
    auto* c = new ClippingNode();
    if (c->initWithStencil(stencil)) {
        c->autorelease();
        return c;
    }
    // An object that failed to initialise was never autoreleased, so it is deleted directly.
    delete c;
    return nullptr;
}

bool ClippingNode::initWithStencil(Node* stencil) {
    if (!Node::init()) return false;
    setStencil(stencil);
    return true;
}

ClippingNode::~ClippingNode() {
    if (_stencil) {
        if (_stencil->isRunning()) _stencil->onExit();
        _stencil->release();
    }
}

void ClippingNode::setStencil(Node* stencil) {
    if (stencil == _stencil) return;
    // The new stencil is retained before the old one is released, in case the old one is what
    // keeps it alive.
    if (stencil) stencil->retain();
    if (_stencil) {
        if (_stencil->isRunning()) _stencil->onExit();
        _stencil->release();
    }
    _stencil = stencil;
    // The stencil is held apart from the children, so this class passes enter and exit on to it,
    // here and in onEnter and onExit.
    if (_stencil && _running) _stencil->onEnter();
}

void ClippingNode::setInverted(bool inverted) {
    if (inverted) tv::log("ClippingNode: inverted clipping is not supported; clipping stays plain");
}

Rect ClippingNode::getClipRectInNodeSpace() const {
    if (!_stencil) return Rect::ZERO;
    Rect local;
    if (auto* d = dynamic_cast<DrawNode*>(_stencil))
        local = d->getShapeBounds();
    else
        local = Rect(0, 0, _stencil->getContentSize().width, _stencil->getContentSize().height);
    // A 100 x 50 stencil whose transform only moves it by (20, 10) gives the rectangle from (20,
    // 10) to (120, 60).
    return transformRect(local, _stencil->getNodeToParentTransform());
}

void ClippingNode::visit(Renderer* renderer, const Transform& parentTransform) {
    if (!_visible) return;
    if (!_stencil || !renderer) {
        Node::visit(renderer, parentTransform);
        return;
    }
    // Used for the clip rectangle only. Node::visit gets the parent's transform, not this one,
    // which would apply the node's own transform twice.
    Transform world = parentTransform * getNodeToParentTransform();
    renderer->pushClip(transformRect(getClipRectInNodeSpace(), world));
    Node::visit(renderer, parentTransform);
    // Must pair with the push above, or the clip would go on cutting what is queued after this
    // node.
    renderer->popClip();
}

void ClippingNode::onEnter() {
    Node::onEnter();
    // The stencil may already be running if setStencil was called while the node was entering; the
    // check prevents a second onEnter.
    if (_stencil && !_stencil->isRunning()) _stencil->onEnter();
}

// Reverses onEnter: the stencil leaves before the node does.
void ClippingNode::onExit() {
    if (_stencil && _stencil->isRunning()) _stencil->onExit();
    Node::onExit();
}

}  // namespace tv
