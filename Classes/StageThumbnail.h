// A cleared stage's picture on the stage list, made at the size it is shown at on the screen.
#pragma once

#include <array>

#include "engine/render/Image.h"
#include "engine/scene/Sprite.h"
#include "puzzle/StageData.h"

// The stage's solution as a square of 18 points a cell (its content size), black on white, row 0
// at the top. It is never held as that large picture: it is drawn from a texture of exactly the
// pixels its quad covers, sampled from the cells as the renderer would sample the large picture
// scaled down to those pixels, so a page of 80 is 80 small copies instead of 80 large render
// textures scaled every frame. When the size on the screen changes (another window size, a
// transition between two pixel widths) the picture is sampled again.
class StageThumbnail : public tv::Sprite {
public:
    static constexpr int kCellPixels = 18;

    // Null (logged) for a stage without columns.
    static StageThumbnail* create(const puzzle::StageData& stage);

    // Side of the full picture in points: 18 a column.
    int getPictureSide() const { return _side; }
    // The full picture sampled the renderer's nearest way down (or up) to w x h pixels, RGBA
    // rows from the top; w == h == the side gives it pixel for pixel.
    void samplePicture(int width, int height, tv::Image& out) const;

    void draw(tv::Renderer* renderer, const tv::Transform& transform) override;

public:
    StageThumbnail() = default;

private:
    bool initWithStage(const puzzle::StageData& stage);
    bool filled(int row, int column) const {
        return row < _rows && column < _columns &&
               _cells[static_cast<size_t>(row * puzzle::kMaxSide + column)];
    }
    // The picture at w x h pixels, as this sprite's texture; false (the old one kept) on failure.
    bool makeTexture(tv::Renderer* renderer, int width, int height);
    // On a renderer that filters when it scales: the full picture drawn into a render target
    // and scaled by the renderer itself into one of w x h, so the filter is the renderer's.
    tv::Texture2D* filteredTexture(int width, int height) const;

    int _columns = 0, _rows = 0, _side = 0;
    std::array<bool, puzzle::kMaxSide * puzzle::kMaxSide> _cells{};
    int _pixelsWide = 0, _pixelsHigh = 0;  // the texture's size: the pixels last drawn
};
