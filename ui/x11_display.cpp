#include "ui/x11_display.hpp"

#if !defined(_WIN32) && !defined(__APPLE__)

namespace tandro::ui {

Display* sharedX11Display()
{
    // Only the UI thread calls this; the static initialisation is thread-safe anyway.
    static Display* const display = XOpenDisplay(nullptr);
    return display;
}

} // namespace tandro::ui

#endif
