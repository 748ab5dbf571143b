// The window's connections to the X server. Its own one, for the pointer check and the window
// icon: opened once per process at first use (never per tick) and kept; the framework's
// connection is private. And what the stand-alone program does when its X server goes away:
// Xlib's default reaction is exit(), whose clean-up unloads the JACK library while the audio
// client's threads still run in it. The program cannot reach the framework's audio client from
// here, so it ends at once with _exit: no clean-up code runs beside the audio threads, the kernel
// ends them all together, and the JACK server drops the client when its socket closes.
#pragma once

#if !defined(_WIN32) && !defined(__APPLE__)
#include <X11/Xlib.h>

namespace tandro::ui {

// Null when no X server can be reached; the open is not retried.
Display* sharedX11Display();

// Writes one line to stderr and ends with status 1. Process-wide, so for the stand-alone program
// only: a host process keeps its own handler.
void quitOnX11ConnectionLoss();

} // namespace tandro::ui
#endif
