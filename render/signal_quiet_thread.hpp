// A thread that never takes the staged-file cleanup signals: they are left to the thread that
// started it, so a handler runs where the render's own flow is.
#pragma once

#include "files/staged_registry.hpp"

#include <pthread.h>

#include <thread>
#include <utility>

namespace tandro {

template <class Work>
std::thread startSignalQuietThread(Work&& work)
{
    // A new thread inherits the mask of the thread that starts it: blocked for the start only.
    struct Blocked {
        sigset_t previous;
        Blocked()
        {
            sigset_t set;
            sigemptyset(&set);
            for (int s : stagedCleanupSignals)
                sigaddset(&set, s);
            pthread_sigmask(SIG_BLOCK, &set, &previous);
        }
        ~Blocked() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    } blocked;
    return std::thread(std::forward<Work>(work));
}

} // namespace tandro
