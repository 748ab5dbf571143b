// Ways of starting a job queue's worker thread, for tests that need the start to fail or to
// go as it does in the plug-in.
#pragma once

#include "plugin/job_queue.hpp"

#include <thread>

namespace tandro_test {

// As when the system has no thread to give.
inline bool refusingStarter(std::thread&, tandro::JobQueue*)
{
    return false;
}

inline bool plainStarter(std::thread& thread, tandro::JobQueue* queue)
{
    thread = std::thread(&tandro::JobQueue::runWorker, queue);
    return true;
}

// Refuses while the test sets `refuseStarts`, then starts as the plug-in does: a refusal and a
// later start within one queue. Called by the thread that submits, the test's own.
inline bool refuseStarts = false;
inline bool switchableStarter(std::thread& thread, tandro::JobQueue* queue)
{
    return !refuseStarts && plainStarter(thread, queue);
}

} // namespace tandro_test
