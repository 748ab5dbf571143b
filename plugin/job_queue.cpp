/*
 * Runs load requests one at a time on a worker that the first submit starts. The worker turns the
 * front request into a shared LoadJob, runs it through runJob with the mutex released and moves
 * the result to the sink. Callers reach a running job only through that shared record, by setting
 * its cancel flag or reading its progress. Shutdown sets `stopping`, which turns submit away and
 * ends the loop, and then joins the thread.
 */
#include "plugin/job_queue.hpp"

#include <new>
#include <system_error>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace tandro {

namespace {

void nameThisThread(const char* name)
{
#if defined(__linux__)
    // The name is exactly 15 bytes; a longer one is refused and the thread keeps its old name.
    pthread_setname_np(pthread_self(), name);
#else
    (void)name;
#endif
}

} // namespace

JobQueue::JobQueue(JobResultSink& sink, ThreadStarter starter) : sink(sink), threadStarter(starter) {}

JobQueue::~JobQueue()
{
    shutdown();
}

void JobQueue::setJobBody(JobBody body)
{
    std::lock_guard<std::mutex> lock(mutex);
    guarded.jobBody = body;
}

bool JobQueue::startThread(std::thread& thread, JobQueue* queue)
{
    try {
        thread = std::thread(&JobQueue::runWorker, queue);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void JobQueue::stopJob(const std::shared_ptr<LoadJob>& job)
{
    if (job)
        job->cancelRequested.store(true, std::memory_order_relaxed);
}

bool JobQueue::submit(int32_t slot, int32_t generation, const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (guarded.stopping)
        return false;
    if (!guarded.workerStarted) {
        // Started lazily, so that an instance that never loads a clip never owns a thread.
        if (!threadStarter(worker, this))
            return false;
        // Set only after a successful start, so the next submit tries again after a refusal. The
        // new worker blocks on the mutex until this call has queued its request.
        guarded.workerStarted = true;
    }
    if (guarded.current && guarded.current->slot == slot)
        stopJob(guarded.current); // its file has been replaced: no use finishing it
    for (Waiting& w : guarded.waiting) {
        if (w.slot == slot) {
            w.generation = generation;
            w.path = path;
            // No wake-up needed: the entry's first submit gave one, and a busy worker looks at the
            // line again before it sleeps.
            return true;
        }
    }
    guarded.waiting.push_back(Waiting{slot, generation, path});
    wake.notify_one();
    return true;
}

void JobQueue::withdraw(int32_t slot)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = guarded.waiting.begin(); it != guarded.waiting.end();) {
        if (it->slot == slot)
            it = guarded.waiting.erase(it);
        else
            ++it;
    }
    if (guarded.current && guarded.current->slot == slot)
        stopJob(guarded.current);
}

void JobQueue::cancelCurrent()
{
    std::lock_guard<std::mutex> lock(mutex);
    stopJob(guarded.current);
}

int32_t JobQueue::progressOf(int32_t slot, int32_t generation)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::shared_ptr<LoadJob>& job = guarded.current;
    // A replaced job stays current until it ends, so the generation keeps its progress from
    // showing as the newer request's.
    if (job && job->slot == slot && job->generation == generation)
        return job->progress.load(std::memory_order_relaxed);
    return -1;
}

bool JobQueue::waitUntilIdle(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex);
    return idle.wait_for(lock, limit, [this] { return !guarded.busy && guarded.waiting.empty(); });
}

void JobQueue::shutdown()
{
    std::shared_ptr<LoadJob> job;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so the worker cannot miss it between testing its wait condition and
        // falling asleep.
        guarded.stopping = true;
        guarded.waiting.clear();
        job = guarded.current;
    }
    stopJob(job);
    wake.notify_all();
    // No submit starts a thread once stopping is set, so `worker` is ours alone here.
    if (worker.joinable())
        worker.join();
    std::lock_guard<std::mutex> lock(mutex);
    // A worker that leaves on `stopping` after a job returns with `busy` still set, which would
    // hold waitUntilIdle to its full limit.
    guarded.busy = false;
    idle.notify_all();
}

JobResult JobQueue::runJob(LoadJob& job, JobBody body)
{
    JobResult result;
    result.slot = job.slot;
    result.generation = job.generation;
    try {
        // Inside the try because copying the path can itself run out of memory.
        result.path = job.path;
        const ClipResult r = body(job.path, &job.progress, &job.cancelRequested);
        result.outcome = r.outcome;
        // A job that loaded despite a late cancel request stays loaded; its generation tells
        // whether it is still wanted.
        if (r.outcome.isLoaded()) {
            result.analysis = r.recordInUse();
            result.view = clipViewOf(r);
        } else if (r.outcome.isFailed() && job.cancelRequested.load(std::memory_order_relaxed)) {
            // A decoder that stops on the cancel flag reports a failure; it is a cancellation.
            result.outcome = LoadOutcome::stopped();
        }
    } catch (const std::bad_alloc&) {
        result.outcome = LoadOutcome::failed(LoadFailure::outOfMemory);
    } catch (...) {
        result.outcome = LoadOutcome::failed(LoadFailure::analysisFailed);
    }
    return result;
}

void JobQueue::runWorker()
{
    nameThisThread(workerThreadName);
    for (;;) {
        std::shared_ptr<LoadJob> job;
        JobBody body = nullptr;
        JobResult result;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return guarded.stopping || !guarded.waiting.empty(); });
            if (guarded.stopping)
                return;
            const Waiting& next = guarded.waiting.front();
            // Filled in before anything can throw, so an out-of-memory result still names its
            // request.
            result.slot = next.slot;
            result.generation = next.generation;
            try {
                job = std::make_shared<LoadJob>();
                job->slot = next.slot;
                job->generation = next.generation;
                job->path = next.path;
                guarded.current = job;
                body = guarded.jobBody;
            } catch (const std::bad_alloc&) {
                // The path copy can fail after the job was made; a null job skips runJob and sends
                // this failure to the sink.
                job.reset();
                result.outcome = LoadOutcome::failed(LoadFailure::outOfMemory);
            }
            // `next` refers to this entry, so it goes last. Popping and setting `busy` under one
            // lock keeps waitUntilIdle from seeing an idle queue in between.
            guarded.waiting.pop_front();
            guarded.busy = true;
        }
        if (job)
            result = runJob(*job, body);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (guarded.stopping)
                return; // the owner is going away: nobody is left to show the result
        }
        try {
            sink.jobEnded(std::move(result));
        } catch (...) {
            // The sink could not take it; the next request still runs.
        }
        std::lock_guard<std::mutex> lock(mutex);
        // Cleared only after the sink returns, so a caller woken by `idle` finds the result
        // already delivered.
        guarded.busy = false;
        if (guarded.waiting.empty())
            idle.notify_all();
    }
}

} // namespace tandro
