// SpriteBatchNode: a texture holder whose sprite children draw themselves.
#include "engine/scene/SpriteBatchNode.h"

#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace tv {

// Creates a node that holds a shared texture and a capacity, loading the texture through the cache
// when given a file. A failed load arrives as a null texture, which createWithTexture turns into a
// null result.
SpriteBatchNode* SpriteBatchNode::create(const std::string& file, int capacity) {
    return createWithTexture(TextureCache::getInstance()->addImage(file), capacity);
}

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, int capacity) {
    if (!texture) return nullptr;
    auto* b = new SpriteBatchNode();
    if (b->initWithTexture(texture, capacity)) {
        b->autorelease();
        return b;
    }
    delete b;
    return nullptr;
}

bool SpriteBatchNode::initWithTexture(Texture2D* texture, int capacity) {
    if (!texture || !Node::init()) return false;
    // Retained before the old one is released, in case both are the same texture.
    texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
    // Zero or a negative capacity selects the default.
    _capacity = capacity > 0 ? capacity : kDefaultCapacity;
    return true;
}

SpriteBatchNode::~SpriteBatchNode() {
    if (_texture) _texture->release();
}

}  // namespace tv
