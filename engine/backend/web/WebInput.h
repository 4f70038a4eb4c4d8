// The browser backend's input rules that need no browser: key names to key codes, browser touch
// identifiers to the game's small finger ids, and the canvas's fit to the window.
#pragma once

#include "engine/base/Types.h"
#include "engine/core/Event.h"

namespace tv::web {

// The DOM `key` of a key event (shift already applied to letters) as the game's key code:
// Escape and the browser's back keys are KEY_BACK, unknown keys KEY_OTHER.
KeyCode keyCodeFor(const char* domKey);

// Browsers number touches as they like (Safari with large numbers); the game sees finger ids
// from 0, each the smallest one free when its finger went down, as the phone gives them.
class FingerIds {
public:
    static constexpr int kMax = 10;
    // The id for a new finger, or -1 when kMax fingers are down already.
    int press(long identifier);
    // The id of a finger that is down, or -1.
    int find(long identifier) const;
    void release(int id);
    bool anyDown() const;

private:
    long _identifier[kMax] = {};
    bool _down[kMax] = {};
};

// The canvas in a window of windowW x windowH CSS pixels: the largest rectangle of the design
// area's shape, `cssW` x `cssH` CSS pixels, holding frameW x frameH device pixels (1 .. kMaxSide).
struct CanvasFit {
    static constexpr int kMaxSide = 8192;
    double cssW = 0, cssH = 0;
    int frameW = 1, frameH = 1;
};
CanvasFit fitCanvas(double windowW, double windowH, double devicePixelRatio, const Size& design);

// A point in the page's CSS pixels to frame pixels, for a canvas at (left, top) shown
// cssW x cssH CSS pixels large holding frameW x frameH pixels.
Vec2 pageToFrame(double x, double y, double left, double top, double cssW, double cssH, int frameW,
                 int frameH);

}  // namespace tv::web
