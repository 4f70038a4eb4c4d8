// One-call factories for placed sprites and labels, and the zoom pulse of the play screen's buttons.
#pragma once

#include <string>

#include "engine/base/Types.h"

namespace tv {
class Label;
class Node;
class Sprite;
}  // namespace tv

class ActionUtil {
public:
    ActionUtil() = delete;

    // A sprite of one rectangle of an image (x, y from the image's top-left, in its pixels).
    // anchorBottomLeft puts the lower-left corner at the position, otherwise the centre.
    // Null (logged) when the image cannot be loaded; the caller goes on without it.
    static tv::Sprite* sprite(const char* path, const tv::Rect& rect, const tv::Vec2& position,
                              bool anchorBottomLeft);
    // The same for the whole image.
    static tv::Sprite* sprite(const std::string& path, const tv::Vec2& position, bool anchorBottomLeft);
    // A TrueType label as large as its text, centred horizontally and aligned to the top; the
    // anchor is set before the position, then the colour. Position comes before anchor in the
    // arguments. Null (logged) when the font cannot be opened.
    static tv::Label* labels(const std::string& text, const std::string& fontFile, float fontSize,
                             const tv::Vec2& position, const tv::Vec2& anchor, const tv::Color3B& color);

    // Scales the node to a over d seconds, then to b over d / 2; once.
    static void zoomInOutOrb(tv::Node* node, float d, float a, float b);
};
