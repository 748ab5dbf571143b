// The analysis job machinery: one long-lived worker thread that takes load requests in order,
// runs each through the job body and hands its result to a sink, then takes the next request.
// Nothing has to poll for a job to end or for the next one to start, so clips land in their
// slots whether or not a window is open.
//
// At most one request per slot waits: a newer request for a slot takes the place of the one
// waiting for it (keeping its place in the line, so the order between the slots stays), and a
// running job for that slot is asked to stop. A sink that checks generations therefore never
// sees a superseded file land.
//
// Threads: submit, cancel and progress queries come from the engine's callers; the worker runs
// the job body with no lock held and calls the sink with no lock of this class held.
// Lock order: a caller may hold its own locks (the engine's slotsMutex) while calling in here;
// this class's mutex is taken last and never held while calling out.
#pragma once

#include "pipeline/analysis_pipeline.hpp"
#include "plugin/load_job.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tandro {

// The worker thread's name where the system keeps one (Linux: at most 15 bytes), so that
// debuggers and traces tell it from the host's threads.
constexpr const char* workerThreadName = "tandro-analysis";

// Receives every job's result on the worker thread, in the order the jobs ran.
class JobResultSink {
public:
    virtual ~JobResultSink() = default;
    virtual void jobEnded(JobResult&& result) = 0;
};

class JobQueue {
public:
    // How the worker thread starts: runWorker on a thread put into `thread`; false when none
    // could be had.
    using ThreadStarter = bool (*)(std::thread& thread, JobQueue* queue);
    // The plug-in's way: a std::thread, false when the system refuses one.
    static bool startThread(std::thread& thread, JobQueue* queue);

    // Tests give another starter to have the start refused.
    explicit JobQueue(JobResultSink& sink, ThreadStarter starter = &JobQueue::startThread);
    ~JobQueue(); // shutdown()
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Queues a load for `slot` tagged with `generation`, replacing a request already waiting for
    // that slot and asking a running job for that slot to stop. False when no worker thread could
    // be started: the request is then not taken and the caller reports the failure itself.
    bool submit(int32_t slot, int32_t generation, const std::string& path);

    // Drops the request waiting for `slot` and asks a running job for it to stop.
    void withdraw(int32_t slot);

    // Asks the most recently started job to stop.
    void cancelCurrent();

    // The running job's progress (0 or a stage of job_progress.hpp) when it is the job of that
    // slot and generation; -1 otherwise (still waiting, or nothing running for it).
    int32_t progressOf(int32_t slot, int32_t generation);

    // Waits until no request waits and no job runs (its result handed over), at most `limit`.
    // True when that happened. For callers that have nothing to do until the clips are in:
    // command-line runs and tests.
    bool waitUntilIdle(std::chrono::milliseconds limit);

    // Stops taking requests, asks the running job to stop, waits for the worker to end and drops
    // what still waits. The running job's result is not handed to the sink. Idempotent.
    void shutdown();

    // What a job runs between its checks; tests replace it to hold or fail a job.
    using JobBody = ClipResult (*)(const std::string& path, std::atomic<int32_t>* progress,
                                   const std::atomic<bool>* cancelRequested);
    void setJobBody(JobBody body);

    // The worker's loop; a thread starter runs this on the thread it starts.
    void runWorker();

    // One job from start to result: never throws, one result on every path.
    static JobResult runJob(LoadJob& job, JobBody body);

private:
    static void stopJob(const std::shared_ptr<LoadJob>& job);

    JobResultSink& sink;
    const ThreadStarter threadStarter;

    // A request waiting for the worker, with the generation its result will carry.
    struct Waiting {
        int32_t slot = 0;
        int32_t generation = 0;
        std::string path;
    };

    // Everything below `mutex` guards; the worker waits on `wake` for a request or for shutdown.
    struct Guarded {
        std::deque<Waiting> waiting;           // at most one entry per slot, in request order
        std::shared_ptr<LoadJob> current;      // the running job, or the last one started
        bool busy = false;                     // a taken request has not been handed over yet
        bool workerStarted = false;
        bool stopping = false;
        JobBody jobBody = &analyzeClipFile;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;              // busy went false with nothing waiting
    Guarded guarded;

    // Started under `mutex` once, joined by shutdown() outside it.
    std::thread worker;
};

} // namespace tandro
