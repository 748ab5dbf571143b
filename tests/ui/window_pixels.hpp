// Reads a window's pixels back from the X server (the virtual display's copy of the frame).
#pragma once

#include <cstdint>
#include <memory>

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

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tandro_test
