#include "ui/canvas_mapping.hpp"

#include "ui/ui_layout.hpp"

#include <algorithm>

namespace tandro::ui {

CanvasMapping canvasMappingFor(float windowWidth, float windowHeight)
{
    // Multiplications by the reciprocals of 756 and 507.6, as the window has always scaled.
    const float m = std::min(windowWidth * 0.0013227513f, windowHeight * 0.001970055f);
    float k = defaultUnitPixels;
    float contentW = 756.0f;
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
