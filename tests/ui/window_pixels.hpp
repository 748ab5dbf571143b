// Reads a window's pixels back from the X server (the virtual display's copy of the frame).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tandro_test {

struct Pixel {
    int r, g, b;
};

class WindowPixels {
public:
    WindowPixels();
    ~WindowPixels();
    bool connected() const;
    // Grabs the window's current content; false when the server refuses.
    bool capture(uintptr_t window, unsigned width, unsigned height);
    Pixel at(int x, int y) const;
    // The _NET_WM_ICON property of a window as (width, height) pairs; empty when it is not set.
    std::vector<std::pair<long, long>> iconSizes(uintptr_t window) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tandro_test
