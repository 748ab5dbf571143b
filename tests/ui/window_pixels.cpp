#include "window_pixels.hpp"

#include <X11/Xlib.h>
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
    if (impl->image != nullptr)
        XDestroyImage(impl->image);
    XSync(impl->display, False);
    impl->image = XGetImage(impl->display, static_cast<Window>(window), 0, 0, width, height, AllPlanes, ZPixmap);
    return impl->image != nullptr;
}

Pixel WindowPixels::at(int x, int y) const
{
    const unsigned long v = XGetPixel(impl->image, x, y);
    return Pixel{static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255), static_cast<int>(v & 255)};
}

} // namespace tandro_test
