// Where the 560 x 376 canvas sits in a window of any size: centred, aspect kept, one canvas
// unit = `unitPixels` window pixels. Bands of backdrop fill the rest.
#pragma once

namespace tandro::ui {

struct CanvasMapping {
    float originX;    // window pixels of canvas (0, 0)
    float originY;
    float unitPixels; // window pixels per canvas unit
};

CanvasMapping canvasMappingFor(float windowWidth, float windowHeight);

struct CanvasPoint {
    float x;
    float y;
};

// A window pixel position in canvas units.
CanvasPoint windowToCanvas(const CanvasMapping& mapping, float pixelX, float pixelY);

// A canvas position in window pixels.
CanvasPoint canvasToWindow(const CanvasMapping& mapping, float x, float y);

} // namespace tandro::ui
