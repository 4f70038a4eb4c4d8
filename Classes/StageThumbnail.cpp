// A cleared stage's picture on the stage list, made at the size it is shown at on the screen.
#include "StageThumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "engine/base/Log.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/SpriteFrame.h"

using namespace tv;

namespace {

// Larger than the icon at any window the desktop offers; a zoom past it keeps the last picture.
constexpr int kMaxPixels = 2048;

// How the renderer places a quad on pixels: those whose centres lie inside it.
int snap(float v) {
    return static_cast<int>(std::floor(v + 0.5f));
}

// The renderer's nearest sampling from `source` pixels to `dest`: destination pixel i shows
// source pixel (step / 2 + i * step) >> 16, with step = (source << 16) / dest in 16.16 fixed
// point, as SDL's software scaler does. The thumbnail test holds this against the renderer's own
// scaled draw of the full picture, on every width and at several window sizes.
void sampleAxis(int source, int dest, std::vector<int>& out) {
    out.resize(static_cast<size_t>(dest));
    const uint32_t step = (static_cast<uint32_t>(source) << 16) / static_cast<uint32_t>(dest);
    uint32_t at = step / 2;
    for (int i = 0; i < dest; ++i, at += step) out[static_cast<size_t>(i)] = static_cast<int>(at >> 16);
}

bool filledValue(int v) {
    return v > 0 && v != 5;
}

// The filled cells as black rectangles, in the full picture's pixels (y up): runs of a row are
// merged, and equal runs of consecutive rows grow into one rectangle.
class CellRects : public Node {
public:
    static CellRects* create(const std::vector<Rect>& rects) {
        CellRects* n = createAndInit<CellRects>();
        if (n) n->_rects = rects;
        return n;
    }
    void draw(Renderer* renderer, const Transform& t) override {
        if (!renderer) return;
        for (const Rect& r : _rects) {
            const Vec2 corners[4] = {t.apply({r.getMinX(), r.getMinY()}), t.apply({r.getMaxX(), r.getMinY()}),
                                     t.apply({r.getMaxX(), r.getMaxY()}),
                                     t.apply({r.getMinX(), r.getMaxY()})};
            renderer->drawSolidQuad(corners, Color4B(0, 0, 0, 255));
        }
    }

private:
    std::vector<Rect> _rects;
};

// The full picture of a side, drawn into again for every thumbnail that a filtering renderer
// scales down: each is finished and scaled before the next begins, and a page of 80 would
// otherwise hold 80 of them (41 MB at 20 x 20) until its frame ends. Never destroyed: a
// renderer that goes takes only its device copy, and the next one makes its own.
RenderTexture* fullPictureScratch(int side) {
    static std::map<int, RenderTexture*>& kept = *new std::map<int, RenderTexture*>();
    auto it = kept.find(side);
    if (it != kept.end()) return it->second;
    RenderTexture* rt = RenderTexture::create(side, side);
    if (!rt) return nullptr;
    rt->retain();
    kept[side] = rt;
    return rt;
}

}  // namespace

StageThumbnail* StageThumbnail::create(const puzzle::StageData& stage) {
    auto* t = new StageThumbnail();
    if (t->initWithStage(stage)) {
        t->autorelease();
        return t;
    }
    delete t;
    return nullptr;
}

bool StageThumbnail::initWithStage(const puzzle::StageData& stage) {
    if (!Sprite::init()) return false;
    // The picture is as wide as the stage; rows past the picture's side are not shown.
    if (stage.width <= 0 || stage.width > puzzle::kMaxSide) {
        tv::log("StageThumbnail: stage %d has width %d; no picture", stage.id, stage.width);
        return false;
    }
    _columns = stage.width;
    _rows = std::clamp(stage.height, 0, std::min(puzzle::kMaxSide, stage.width));
    _side = kCellPixels * _columns;
    for (int r = 0; r < _rows; ++r)
        for (int c = 0; c < _columns; ++c)
            _cells[static_cast<size_t>(r * puzzle::kMaxSide + c)] = filledValue(stage.grid[r][c]);
    setContentSize(Size(static_cast<float>(_side), static_cast<float>(_side)));
    return true;
}

void StageThumbnail::samplePicture(int width, int height, Image& out) const {
    out = Image();
    if (width <= 0 || height <= 0 || _side <= 0) return;
    std::vector<int> columns, rows;
    sampleAxis(_side, width, columns);
    sampleAxis(_side, height, rows);
    for (int& c : columns) c /= kCellPixels;
    out.resize(width, height);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    int lastRow = -1;
    for (int y = 0; y < height; ++y) {
        const int row = rows[static_cast<size_t>(y)] / kCellPixels;
        uint8_t* p = out.at(0, y);
        // Rows of pixels from one row of cells are alike.
        if (row == lastRow) {
            std::memcpy(p, p - rowBytes, rowBytes);
            continue;
        }
        lastRow = row;
        for (int x = 0; x < width; ++x, p += 4) {
            const uint8_t v = filled(row, columns[static_cast<size_t>(x)]) ? 0 : 255;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
}

void StageThumbnail::draw(Renderer* renderer, const Transform& t) {
    if (!renderer || _opacity == 0 || _side <= 0) return;
    const float s = static_cast<float>(_side);
    const Vec2 corners[4] = {t.apply({0, 0}), t.apply({s, 0}), t.apply({s, s}), t.apply({0, s})};
    // The pixels the quad covers where it is drawn now, as the renderer will place it.
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = renderer->worldToPixel(corners[i]);
        x0 = i ? std::min(x0, p.x) : p.x;
        x1 = i ? std::max(x1, p.x) : p.x;
        y0 = i ? std::min(y0, p.y) : p.y;
        y1 = i ? std::max(y1, p.y) : p.y;
    }
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return;
    const int w = snap(x1) - snap(x0), h = snap(y1) - snap(y0);
    if (w > 0 && h > 0 && w <= kMaxPixels && h <= kMaxPixels && (w != _pixelsWide || h != _pixelsHigh))
        makeTexture(renderer, w, h);
    Texture2D* texture = getTexture();
    if (!texture) return;
    const float tw = static_cast<float>(texture->getPixelsWide()),
                th = static_cast<float>(texture->getPixelsHigh());
    const Vec2 texels[4] = {Vec2(0, th), Vec2(tw, th), Vec2(tw, 0), Vec2(0, 0)};
    renderer->drawTexturedQuad(texture, corners, texels, Color4B(_color, _opacity), getBlendMode());
}

bool StageThumbnail::makeTexture(Renderer* renderer, int width, int height) {
    // Not tried again at this size when it failed: the last picture stays.
    _pixelsWide = width;
    _pixelsHigh = height;
    Texture2D* texture = nullptr;
    if (renderer->scalesSmoothly()) {
        texture = filteredTexture(width, height);
    } else {
        Image picture;
        samplePicture(width, height, picture);
        texture = Texture2D::createWithImage(std::move(picture));
    }
    SpriteFrame* frame = texture
                             ? SpriteFrame::createWithTexture(
                                   texture, Rect(0, 0, static_cast<float>(width), static_cast<float>(height)))
                             : nullptr;
    if (!frame) {
        tv::log("StageThumbnail: no picture of %d x %d pixels", width, height);
        return false;
    }
    setSpriteFrame(frame);
    // The frame's size is its pixels; the thumbnail stays a picture of 18 points a cell.
    setContentSize(Size(static_cast<float>(_side), static_cast<float>(_side)));
    return true;
}

Texture2D* StageThumbnail::filteredTexture(int width, int height) const {
    std::vector<Rect> rects;
    // Open rectangles by their column span; each row either extends one or closes it.
    struct Open {
        int c0, c1, r0;
    };
    std::vector<Open> open, next;
    const float side = static_cast<float>(_side);
    auto close = [&](const Open& o, int rowEnd) {
        rects.emplace_back(static_cast<float>(kCellPixels * o.c0),
                           side - static_cast<float>(kCellPixels * rowEnd),
                           static_cast<float>(kCellPixels * (o.c1 - o.c0)),
                           static_cast<float>(kCellPixels * (rowEnd - o.r0)));
    };
    for (int r = 0; r < _rows; ++r) {
        next.clear();
        for (int c = 0; c < _columns;) {
            if (!filled(r, c)) {
                ++c;
                continue;
            }
            int e = c;
            while (e < _columns && filled(r, e)) ++e;
            Open run{c, e, r};
            for (Open& o : open)
                if (o.c0 == c && o.c1 == e) {
                    run.r0 = o.r0;
                    o.c0 = -1;  // carried on
                    break;
                }
            next.push_back(run);
            c = e;
        }
        for (const Open& o : open)
            if (o.c0 >= 0) close(o, r);
        open.swap(next);
    }
    for (const Open& o : open) close(o, _rows);

    RenderTexture* full = fullPictureScratch(_side);
    RenderTexture* shown = RenderTexture::create(width, height);
    CellRects* cells = CellRects::create(rects);
    if (!full || !shown || !cells) return nullptr;
    full->beginWithClear(1, 1, 1, 1);
    full->drawNode(cells);
    full->end();
    Sprite* scaled = full->getSprite();
    scaled->setAnchorPoint(Vec2(0, 0));
    scaled->setPosition(0, 0);
    scaled->setScale(static_cast<float>(width) / side, static_cast<float>(height) / side);
    shown->beginWithClear(0, 0, 0, 0);
    shown->drawNode(scaled);
    shown->end();
    return shown->getTexture();
}
