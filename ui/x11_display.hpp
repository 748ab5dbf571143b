// The window's own connection to the X server, for the pointer check and the window icon. Opened
// once per process at first use (never per tick) and kept; the framework's connection is private.
#pragma once

#if !defined(_WIN32) && !defined(__APPLE__)
#include <X11/Xlib.h>

namespace tandro::ui {

// Null when no X server can be reached; the open is not retried.
Display* sharedX11Display();

} // namespace tandro::ui
#endif
