// Sprite and label factories and the zoom pulse used by every screen.
#include "ActionUtil.h"

#include "engine/action/Action.h"
#include "engine/base/Log.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"

using namespace tv;

// Builds placed sprites and labels in one call, and runs a two-step scale on a node. Each factory
// creates its node, logs and returns null if that fails, and otherwise sets anchor and position;
// the result has no parent yet, so the caller has to add it to a node.
Sprite* ActionUtil::sprite(const char* path, const Rect& rect, const Vec2& position, bool anchorBottomLeft) {
    // A null path takes the same failure branch as an image that cannot be loaded.
    Sprite* sprite = path ? Sprite::create(path, rect) : nullptr;
    if (!sprite) {
        tv::log("ActionUtil::sprite: cannot load %s", path ? path : "(null)");
        return nullptr;
    }
    sprite->setAnchorPoint(anchorBottomLeft ? Vec2(0, 0) : Vec2(0.5f, 0.5f));
    sprite->setPosition(position);
    return sprite;
}

Sprite* ActionUtil::sprite(const std::string& path, const Vec2& position, bool anchorBottomLeft) {
    Sprite* sprite = Sprite::create(path);
    if (!sprite) {
        tv::log("ActionUtil::sprite: cannot load %s", path.c_str());
        return nullptr;
    }
    sprite->setAnchorPoint(anchorBottomLeft ? Vec2(0, 0) : Vec2(0.5f, 0.5f));
    sprite->setPosition(position);
    return sprite;
}

Label* ActionUtil::labels(const std::string& text, const std::string& fontFile, float fontSize,
                          const Vec2& position, const Vec2& anchor, const Color3B& color) {
    Label* label = Label::createWithTTF(text, fontFile, fontSize, Size::ZERO, TextHAlignment::CENTER,
                                        TextVAlignment::TOP);
    // The engine keeps a label without its font as an empty node; the screens want none at all.
    if (!label || !label->isFontLoaded()) {
        tv::log("ActionUtil::labels: cannot open font %s", fontFile.c_str());
        return nullptr;
    }
    label->setAnchorPoint(anchor);
    label->setPosition(position);
    label->setColor(color);
    return label;
}

void ActionUtil::zoomInOutOrb(Node* node, float d, float a, float b) {
    if (!node) return;
    // The second step takes half the time of the first: d = 0.2 gives 0.2 s to reach scale a, then
    // 0.1 s to reach b, where the node stays.
    node->runAction(Sequence::create({ScaleTo::create(d, a), ScaleTo::create(d / 2, b)}));
}
