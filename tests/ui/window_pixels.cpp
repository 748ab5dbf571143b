/*
 * Holds one X connection for the object's lifetime and at most one captured image. A capture
 * copies the window into client memory, and pixel reads then use that copy without asking the
 * server. Check connected() before the other calls, and read pixels only after a capture that
 * returned true.
 */
#include "window_pixels.hpp"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace tandro_test {

struct WindowPixels::Impl {
    Display* display = XOpenDisplay(nullptr);
    XImage* image = nullptr;
};

WindowPixels::WindowPixels() : impl(new Impl()) {}

WindowPixels::~WindowPixels()
{
    if (impl->image != nullptr)
        XDestroyImage(impl->image);
    if (impl->display != nullptr)
        XCloseDisplay(impl->display);
}

bool WindowPixels::connected() const { return impl->display != nullptr; }

bool WindowPixels::capture(uintptr_t window, unsigned width, unsigned height)
{
    // The pointer is reassigned below, null on failure, so an old image is freed exactly once.
    if (impl->image != nullptr)
        XDestroyImage(impl->image);
    XSync(impl->display, False);
    impl->image = XGetImage(impl->display, static_cast<Window>(window), 0, 0, width, height, AllPlanes, ZPixmap);
    return impl->image != nullptr;
}

Pixel WindowPixels::at(int x, int y) const
{
    const unsigned long v = XGetPixel(impl->image, x, y);
    // Takes eight bits per channel with red highest: 0x336699 gives 51, 102, 153.
    return Pixel{static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255), static_cast<int>(v & 255)};
}

std::vector<std::pair<long, long>> WindowPixels::iconSizes(uintptr_t window) const
{
    std::vector<std::pair<long, long>> sizes;
    const Atom icon = XInternAtom(impl->display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(impl->display, static_cast<Window>(window), icon, 0, 1 << 20, False, XA_CARDINAL, &type,
                           &format, &count, &remaining, &data) != Success || data == nullptr)
        return sizes;
    // Xlib returns 32-bit format items as longs, even where a long has 64 bits.
    const long* words = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i + 1 < count;) {
        const long w = words[i];
        const long h = words[i + 1];
        sizes.emplace_back(w, h);
        // Steps over the two size items and the pixels: a 16 by 16 icon takes 258.
        i += 2 + static_cast<unsigned long>(w * h);
    }
    XFree(data);
    return sizes;
}

} // namespace tandro_test
