// A picture of the window's size kept by the graphics driver: painted once, then copied into
// later frames while what it shows stays the same. Copying is a plain pixel copy, far cheaper
// than painting gradients again under a software rasteriser.
#pragma once

#include <cstdint>

namespace tandro::ui {

// The framebuffer and viewport that drawing goes to, as found at the start of a frame.
struct DrawTarget {
    int framebuffer;
    int viewport[4];
};

class OffscreenLayer {
public:
    OffscreenLayer() = default;
    // Needs the window's drawing context current, as the framework arranges on destruction.
    ~OffscreenLayer();
    OffscreenLayer(const OffscreenLayer&) = delete;
    OffscreenLayer& operator=(const OffscreenLayer&) = delete;

    // Storage for a picture of this many pixels, made anew when the size changed. False when the
    // driver offers no usable framebuffer objects (then the window paints every frame whole).
    bool fit(uint32_t width, uint32_t height);
    // Drawing goes into the layer, across its whole size, until restoreTarget.
    void drawInto() const;
    // The whole picture into `other` (same size).
    void copyTo(const OffscreenLayer& other) const;
    // The whole picture into the window's framebuffer at its origin; drawing then goes there.
    void copyTo(const DrawTarget& window) const;

    static DrawTarget currentTarget();
    static void restoreTarget(const DrawTarget& target);

private:
    void release();

    unsigned framebuffer = 0;
    unsigned colour = 0;
    unsigned stencil = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool unsupported = false;
};

} // namespace tandro::ui
