// The handlers that remove this process's staged files (files/staged_registry.hpp) when a
// signal asks it to stop; the signal then ends the process as it would have without them.
#pragma once

namespace tandro::cli {

// Installs them for SIGINT, SIGTERM and SIGHUP, leaving a signal the caller ignores ignored.
void installStagedFileCleanup();

} // namespace tandro::cli
