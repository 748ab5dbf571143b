#include "ui/x11_connection_loss.hpp"

#if !defined(_WIN32) && !defined(__APPLE__)
#include <X11/Xlib.h>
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

void quitOnX11ConnectionLoss()
{
    // Xlib calls the handler before any per-display exit handler, so one that never returns
    // covers every connection of the process, the framework's and the window's own alike.
    XSetIOErrorHandler(endOnLostConnection);
}

} // namespace tandro::ui

#endif
