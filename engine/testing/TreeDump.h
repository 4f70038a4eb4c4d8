// JSON dump of the node tree: the inspector for debugging and the way scripted runs look at the screen.
#pragma once

#include <string>

namespace tv {

class Node;

// Each node becomes an object with, in this order: "type" (class name, game classes included),
// "name", "tag", "z", "position" {x,y}, "anchor" {x,y}, "contentSize" {width,height},
// "scale" {x,y}, "visible", "opacity", "color" {r,g,b}, "boundingBox" {x,y,width,height} (the
// content rectangle in world coordinates), the node's own extra properties (a label's "text",
// a sprite's "image" / "frame"), and "children" in draw order. A slide-in transition lists the
// outgoing and the incoming scene as its children, in the order it draws them.
class TreeDump {
public:
    // The subtree under `node` ("null" for no node). `indent` spaces per level; 0 writes one line.
    static std::string toJson(const Node* node, int indent = 2);
    // The director's running scene, "null" when there is none.
    static std::string runningScene(int indent = 2);
    // Writes runningScene() to `path`; false (logged) when the file cannot be written.
    static bool writeRunningScene(const std::string& path);
};

}  // namespace tv
