// Small scenes drawn straight on a render device (fills, pictures, render targets, clips,
// polygons, both blend modes), the same on every backend: the browser's device is compared with
// the desktop's on them pixel for pixel.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/render/RenderDevice.h"

namespace tvtest {

struct DeviceScene {
    std::string name;
    int width, height;
    tv::Color4B clear;
    // The share of pixels that may differ: edges of turned shapes are where two rasterisers
    // each take a pixel the other leaves; everything on the pixel grid must agree.
    double edgeShare;
    std::function<void(tv::RenderDevice&)> draw;
};

// The scenes. Pictures are drawn at one texel a pixel or whole multiples of it, where nearest
// sampling picks the same texels on every device; the devices must be made without smoothing.
std::vector<DeviceScene> deviceScenes();

}  // namespace tvtest
