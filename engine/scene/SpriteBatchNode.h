// A node that holds sprites of one texture. Its children draw as usual; it exists so that code
// written against batches (the stage editor) has its texture at hand.
#pragma once

#include <string>

#include "engine/scene/Node.h"

namespace tv {

class Texture2D;

class SpriteBatchNode : public Node {
public:
    static constexpr int kDefaultCapacity = 29;
    // Null (logged) when the picture cannot be loaded.
    static SpriteBatchNode* create(const std::string& file, int capacity = kDefaultCapacity);
    static SpriteBatchNode* createWithTexture(Texture2D* texture, int capacity = kDefaultCapacity);
    bool initWithTexture(Texture2D* texture, int capacity);
    ~SpriteBatchNode() override;

    Texture2D* getTexture() const { return _texture; }
    int getCapacity() const { return _capacity; }

public:
    SpriteBatchNode() = default;

private:
    Texture2D* _texture = nullptr;  // retained
    int _capacity = kDefaultCapacity;
};

}  // namespace tv
