#include "ui/x11_connection.hpp"

#if !defined(_WIN32) && !defined(__APPLE__)
#include <unistd.h>

namespace tandro::ui {

namespace {

const char kLostConnectionLine[] = "TANDRO LAB LITE: lost the connection to the X server, quitting\n";

int endOnLostConnection(Display*)
{
    // Plain write and _exit: stdio's locks or buffers may belong to a thread stopped anywhere.
    const ssize_t written = write(STDERR_FILENO, kLostConnectionLine, sizeof kLostConnectionLine - 1);
    (void)written;
    _exit(1);
}

} // namespace

Display* sharedX11Display()
{
    // Only the UI thread calls this; the static initialisation is thread-safe anyway.
    static Display* const display = XOpenDisplay(nullptr);
    return display;
}

void quitOnX11ConnectionLoss()
{
    // Xlib calls the handler before any per-display exit handler, so one that never returns
    // covers every connection of the process, the framework's and the window's own alike.
    XSetIOErrorHandler(endOnLostConnection);
}

} // namespace tandro::ui

#endif
