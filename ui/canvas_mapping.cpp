#include "ui/canvas_mapping.hpp"

#include "ui/ui_layout.hpp"

#include <algorithm>

namespace tandro::ui {

namespace {

// Scale by multiplying with the reciprocals of the open window's size, as the window always has.
constexpr float inverseOpenWidth = 1.0f / openWindowWidth;
constexpr float inverseOpenHeight = 1.0f / openWindowHeight;
// The scripts that click into the window (tests/standalone/window_clicks.sh) use these digits.
static_assert(inverseOpenWidth == 0.0013227513f && inverseOpenHeight == 0.001970055f, "the scale, exactly");

} // namespace

CanvasMapping canvasMappingFor(float windowWidth, float windowHeight)
{
    const float m = std::min(windowWidth * inverseOpenWidth, windowHeight * inverseOpenHeight);
    float k = defaultUnitPixels;
    float contentW = openWindowWidth;
    float contentH = openWindowHeight;
    if (m > 0.0f) {
        k = defaultUnitPixels * m;
        contentW = canvasWidth * k;
        contentH = canvasHeight * k;
    }
    return CanvasMapping{(windowWidth - contentW) / 2.0f, (windowHeight - contentH) / 2.0f, k};
}

CanvasPoint windowToCanvas(const CanvasMapping& mapping, float pixelX, float pixelY)
{
    return CanvasPoint{(pixelX - mapping.originX) / mapping.unitPixels, (pixelY - mapping.originY) / mapping.unitPixels};
}

CanvasPoint canvasToWindow(const CanvasMapping& mapping, float x, float y)
{
    return CanvasPoint{mapping.originX + x * mapping.unitPixels, mapping.originY + y * mapping.unitPixels};
}

} // namespace tandro::ui
