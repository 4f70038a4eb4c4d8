// Runs the actions of every node each frame; per-node pause and resume.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace tv {

class Action;
class Node;

class ActionManager {
public:
    ~ActionManager();
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    void update(float dt);

private:
    struct Entry {
        Node* target;
        std::vector<Action*> actions;  // null slots are removed after the update pass
        bool paused = false;
    };
    Entry* find(const Node* target) const;
    void dropAction(Entry* e, size_t index);
    void compact();
    std::vector<Entry*> _entries;
    std::unordered_map<const Node*, Entry*> _byTarget;
    bool _updating = false;
};

}  // namespace tv
