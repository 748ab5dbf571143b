#include "cli/staged_cleanup.hpp"

#include "files/staged_registry.hpp"

#include <cerrno>
#include <csignal>

namespace tandro::cli {

namespace {

// A signal that asks the program to stop: the staged files go, then the signal ends the process
// as it would have without this handler, so the exit status is the signal's.
extern "C" void removeStagedFilesAndStop(int signal)
{
    const int savedErrno = errno;
    removeStagedFilesNow();
    std::signal(signal, SIG_DFL);
    std::raise(signal); // delivered as the handler returns
    errno = savedErrno;
}

} // namespace

void installStagedFileCleanup()
{
    for (int s : stagedCleanupSignals) {
        struct sigaction previous {};
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        if (::sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = removeStagedFilesAndStop;
        sigemptyset(&action.sa_mask);
        for (int other : stagedCleanupSignals)
            sigaddset(&action.sa_mask, other);
        ::sigaction(s, &action, nullptr);
    }
}

} // namespace tandro::cli
