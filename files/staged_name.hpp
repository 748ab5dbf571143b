// The name a file carries while it is being written: ".tandro-PID-N.part" in the output folder.
// It holds no copy of the final name, so it stays far below any file system's name limit, and it
// says which process made it, so that a later run can tell a killed run's leftovers from a live
// one's files.
#pragma once

#include <cstddef>

#include <sys/types.h>

namespace tandro {

// Room for the longest staged name and its terminating NUL.
constexpr size_t stagedNameBytes = 48;

// Writes ".tandro-PID-N.part" into `out`; async-signal-safe (no allocation, no locale).
void formatStagedName(pid_t pid, unsigned n, char (&out)[stagedNameBytes]);

// The process that made `name` when it is exactly a staged name, else 0. Names that earlier
// versions staged, ".OUTPUT.PID.N.part" for an output named "*.synced.wav", "*.synced.flac",
// "mix.wav" or "mix.flac", count too: runs killed before this naming left them.
pid_t stagedNameOwner(const char* name);

} // namespace tandro
