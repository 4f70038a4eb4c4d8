// The scene-graph node: transform, children in draw order, actions, scheduled callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/core/Scheduler.h"

namespace tv {

class Action;
class Renderer;
class Scene;

class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    static Node* create();
    virtual bool init();
    ~Node() override;

    // --- transform
    virtual void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return _position; }
    void setPositionX(float x) { setPosition(Vec2(x, _position.y)); }
    void setPositionY(float y) { setPosition(Vec2(_position.x, y)); }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }
    virtual void setAnchorPoint(const Vec2& a);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    Vec2 getAnchorPointInPoints() const {
        return {_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height};
    }
    virtual void setContentSize(const Size& s);
    const Size& getContentSize() const { return _contentSize; }
    virtual void setScale(float s) { _scaleX = _scaleY = s; }
    void setScale(float sx, float sy) {
        _scaleX = sx;
        _scaleY = sy;
    }
    virtual void setScaleX(float s) { _scaleX = s; }
    virtual void setScaleY(float s) { _scaleY = s; }
    float getScale() const { return _scaleX; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    // Layers and scenes place their lower-left corner at the position; the anchor stays the
    // centre of scaling.
    void setIgnoreAnchorPointForPosition(bool ignore) { _ignoreAnchorPointForPosition = ignore; }
    bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

    Transform getNodeToParentTransform() const;
    Transform getNodeToWorldTransform() const;
    Transform getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // The content rectangle in the parent's coordinates.
    Rect getBoundingBox() const;

    // --- appearance
    virtual void setVisible(bool v) { _visible = v; }
    bool isVisible() const { return _visible; }
    virtual void setColor(const Color3B& c) { _color = c; }
    const Color3B& getColor() const { return _color; }
    virtual void setOpacity(uint8_t o) { _opacity = o; }
    uint8_t getOpacity() const { return _opacity; }

    // --- identity
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    void setLocalZOrder(int z);
    int getLocalZOrder() const { return _localZOrder; }
    unsigned int getOrderOfArrival() const { return _orderOfArrival; }
    // Class name for inspection (tree dumps), taken from the dynamic type.
    std::string getTypeName() const;
    // Extra properties for the tree dump as (key, JSON value text) pairs.
    virtual void dumpProperties(std::vector<std::pair<std::string, std::string>>& out) const;

    // --- hierarchy
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildren();
    void removeAllChildrenWithCleanup(bool cleanup);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    virtual void removeFromParentAndCleanup(bool cleanup);
    Node* getChildByName(const std::string& name) const;
    Node* getChildByTag(int tag) const;
    // Children sorted in draw order: local z, then the order in which they arrived.
    const std::vector<Node*>& getChildren() const;
    size_t getChildrenCount() const { return _children.size(); }
    Node* getParent() const { return _parent; }
    Scene* getScene() const;
    // Changes whenever any node anywhere gains or loses a child or changes its local z: what
    // caches of the draw order (the event dispatcher's listener order) compare against.
    static uint64_t getTreeGeneration();

    // --- life cycle
    virtual void onEnter();
    virtual void onExit();
    // Stops actions and scheduled callbacks of this node and all its descendants.
    virtual void cleanup();
    bool isRunning() const { return _running; }

    // --- actions
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    size_t getNumberOfRunningActions() const;

    // --- scheduling (callbacks run on the frame-loop thread; held while paused)
    void schedule(SchedulerFunc callback, float interval, const std::string& key);
    void schedule(SchedulerFunc callback, float interval, unsigned int repeat, float delay,
                  const std::string& key);
    void scheduleOnce(SchedulerFunc callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt);
    // Holds this node's scheduled callbacks, actions and touch listeners; resume() continues.
    virtual void pause();
    virtual void resume();
    bool isPaused() const { return _paused; }

    // --- drawing
    virtual void visit(Renderer* renderer, const Transform& parentTransform);
    virtual void draw(Renderer* renderer, const Transform& transform);

public:
    Node();

protected:
    void sortAllChildren() const;
    void insertChild(Node* child, int z);
    void detachChild(Node* child, size_t index, bool cleanup);

    Vec2 _position;
    Vec2 _anchorPoint;
    Size _contentSize;
    float _scaleX = 1, _scaleY = 1;
    bool _visible = true;
    bool _ignoreAnchorPointForPosition = false;
    Color3B _color;
    uint8_t _opacity = 255;
    int _tag = INVALID_TAG;
    std::string _name;
    int _localZOrder = 0;
    unsigned int _orderOfArrival = 0;
    Node* _parent = nullptr;
    mutable std::vector<Node*> _children;
    mutable bool _reorderDirty = false;
    bool _running = false;
    bool _paused = false;
};

}  // namespace tv
