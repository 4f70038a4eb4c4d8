// The browser backend's input rules: key names, finger ids, the canvas's fit.
#include "engine/backend/web/WebInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tv::web {

// Tries the named keys first, then F1 to F12, then single characters; whatever matches none of
// them, null included, ends as KEY_OTHER.
KeyCode keyCodeFor(const char* key) {
    if (!key) return KeyCode::KEY_OTHER;
    struct Named {
        const char* name;
        KeyCode code;
    };
    static const Named kNamed[] = {
        {"Escape", KeyCode::KEY_BACK},
        {"GoBack", KeyCode::KEY_BACK},
        {"BrowserBack", KeyCode::KEY_BACK},
        {"Backspace", KeyCode::KEY_BACKSPACE},
        {" ", KeyCode::KEY_SPACE},
        {"Enter", KeyCode::KEY_ENTER},
        {"-", KeyCode::KEY_MINUS},
        {"Tab", KeyCode::KEY_TAB},
        {"Delete", KeyCode::KEY_DELETE},
        {"Home", KeyCode::KEY_HOME},
        {"End", KeyCode::KEY_END},
        {"PageUp", KeyCode::KEY_PAGE_UP},
        {"PageDown", KeyCode::KEY_PAGE_DOWN},
        {"ArrowLeft", KeyCode::KEY_LEFT_ARROW},
        {"ArrowRight", KeyCode::KEY_RIGHT_ARROW},
        {"ArrowUp", KeyCode::KEY_UP_ARROW},
        {"ArrowDown", KeyCode::KEY_DOWN_ARROW},
    };
    for (const Named& n : kNamed)
        if (std::strcmp(key, n.name) == 0) return n.code;
    const size_t length = std::strlen(key);
    // A lone "F" has length 1 and goes on to the capital letters below. "F12" builds n as 1, then
    // 12, and gives KEY_F1 + 11; "F0" and "F13" give KEY_OTHER. The sum needs the F key codes to
    // be consecutive in KeyCode.
    if (key[0] == 'F' && (length == 2 || length == 3)) {
        int n = 0;
        for (size_t i = 1; i < length; ++i) {
            if (key[i] < '0' || key[i] > '9') return KeyCode::KEY_OTHER;
            n = n * 10 + (key[i] - '0');
        }
        if (n >= 1 && n <= 12) return static_cast<KeyCode>(int(KeyCode::KEY_F1) + n - 1);
        return KeyCode::KEY_OTHER;
    }
    // Length counts bytes, so a letter outside ASCII, several bytes long in UTF-8, gives
    // KEY_OTHER.
    if (length == 1) {
        const char c = key[0];
        if (c >= '0' && c <= '9') return static_cast<KeyCode>(int(KeyCode::KEY_0) + (c - '0'));
        if (c >= 'a' && c <= 'z') return static_cast<KeyCode>(int(KeyCode::KEY_A) + (c - 'a'));
        if (c >= 'A' && c <= 'Z') return static_cast<KeyCode>(int(KeyCode::KEY_CAPITAL_A) + (c - 'A'));
    }
    return KeyCode::KEY_OTHER;
}

// Scans from 0 so the smallest free id wins: with 0 and 1 down, releasing 0 makes the next new
// finger 0 again.
int FingerIds::press(long identifier) {
    if (const int held = find(identifier); held >= 0) return held;  // a start the browser repeated
    for (int i = 0; i < kMax; ++i)
        if (!_down[i]) {
            _down[i] = true;
            _identifier[i] = identifier;
            return i;
        }
    return -1;
}

int FingerIds::find(long identifier) const {
    // _down must be tested too, because release() leaves the old identifier in its slot.
    for (int i = 0; i < kMax; ++i)
        if (_down[i] && _identifier[i] == identifier) return i;
    return -1;
}

void FingerIds::release(int id) {
    // The range check lets a -1 from find() or press() be passed here without effect.
    if (id >= 0 && id < kMax) _down[id] = false;
}

bool FingerIds::anyDown() const {
    return std::any_of(std::begin(_down), std::end(_down), [](bool d) { return d; });
}

// The smaller of the two scales makes both sides fit: an 800 x 600 design in a 1600 x 900 window
// at ratio 2 takes scale 1.5, giving 1200 x 900 CSS pixels and a 2400 x 1800 frame.
CanvasFit fitCanvas(double windowW, double windowH, double ratio, const Size& design) {
    CanvasFit fit;
    const double dw = design.width > 0 ? design.width : 1, dh = design.height > 0 ? design.height : 1;
    const double ww = std::isfinite(windowW) && windowW >= 1 ? windowW : 1;
    const double wh = std::isfinite(windowH) && windowH >= 1 ? windowH : 1;
    // Finiteness is tested first because std::clamp would let a NaN through to lround.
    const double r = std::isfinite(ratio) ? std::clamp(ratio, 0.5, 4.0) : 1.0;
    const double scale = std::min(ww / dw, wh / dh);
    fit.cssW = dw * scale;
    fit.cssH = dh * scale;
    fit.frameW = static_cast<int>(std::clamp(std::lround(fit.cssW * r), 1L, long{CanvasFit::kMaxSide}));
    fit.frameH = static_cast<int>(std::clamp(std::lround(fit.cssH * r), 1L, long{CanvasFit::kMaxSide}));
    return fit;
}

Vec2 pageToFrame(double x, double y, double left, double top, double cssW, double cssH, int frameW,
                 int frameH) {
    // Written as a negation so that a NaN size is caught along with zero and negative ones; the
    // point then comes back unconverted.
    if (!(cssW > 0) || !(cssH > 0)) return Vec2(static_cast<float>(x), static_cast<float>(y));
    // Points off the canvas are not clamped, so results can be negative or beyond the frame.
    return Vec2(static_cast<float>((x - left) * frameW / cssW),
                static_cast<float>((y - top) * frameH / cssH));
}

}  // namespace tv::web
