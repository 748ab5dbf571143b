// The staged files this process has created and not yet renamed into place or removed, kept
// where a signal handler can reach them: a fixed table in static storage whose slots are claimed
// through atomics, so that a handler can remove every one of them with async-signal-safe calls
// before the process ends.
#pragma once

#include <csignal>

namespace tandro {

// The signals that ask a program to stop and after which its staged files are removed.
constexpr int stagedCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A step on staged files (creating, renaming, removing one) that a signal must not cut in two:
// blocks the cleanup signals on this thread for its lifetime, and makes a handler running on
// another thread wait until the step is done before it looks at the table.
class StagingSection {
public:
    StagingSection();
    ~StagingSection();
    StagingSection(const StagingSection&) = delete;
    StagingSection& operator=(const StagingSection&) = delete;

    // True once a handler has started: the process is ending, so nothing more may be created or
    // renamed into place.
    bool interrupted() const;

private:
    sigset_t previous;
};

// Notes `path` (a file about to be created) for removal by a handler; within a StagingSection.
// Returns the slot, or -1 when the path is too long or the table is full.
int registerStagedPath(const char* path);

// Forgets a slot once its file was renamed into place or removed; within a StagingSection.
void forgetStagedPath(int slot);

// Removes every registered file. Async-signal-safe: for a handler of the cleanup signals.
void removeStagedFilesNow();

} // namespace tandro
