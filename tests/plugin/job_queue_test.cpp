// The job queue on its own: scripted job bodies that start, wait for the test's permission or a
// stop, and end; a sink that records every result the worker hands over. No test polls: each
// waits for the bodies it caused to start, or for the queue to go idle.
#include "plugin/job_queue.hpp"

#include "thread_starters.hpp"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <pthread.h>
#endif

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

using namespace tandro;

namespace {

// An upper bound for a wait that goes wrong; a wait that succeeds returns as soon as its condition
// holds.
constexpr std::chrono::milliseconds patience{10000};

// Bodies start, record their path and wait until the test lets one go or their job is stopped.
struct Script {
    // Guards the members below and bodyThreadName, which the worker writes and the test reads.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> started;
    // A count and not a flag, so permission given before a body starts is kept for it.
    int permits = 0;
};
// Global because a job body is a plain function that is handed no test object; SetUp resets it for
// each test.
Script script;

// Stands for a decoder that looks at the stop flag every block.
bool holdUntilReleasedOrStopped(std::unique_lock<std::mutex>& lock, const std::atomic<bool>* stop)
{
    // The queue raises the stop flag without notifying this condition variable, so the wait wakes
    // every millisecond to look at it. Waiting also gives up the lock, without which release() and
    // waitStarted() could not get in.
    while (script.permits == 0 && !stop->load())
        script.cv.wait_for(lock, std::chrono::milliseconds(1));
    // A stop wins over a permit and leaves it for the next body: with two permits and three
    // bodies, one of them stopped, the other two can both finish.
    if (stop->load())
        return false;
    --script.permits;
    return true;
}

ClipResult heldBody(const std::string& path, std::atomic<int32_t>* progress, const std::atomic<bool>* stop)
{
    std::unique_lock<std::mutex> lock(script.m);
    script.started.push_back(path);
    script.cv.notify_all();
    // Stored while the lock is still held, so a test that waitStarted() lets through already finds
    // a progress of 10.
    progress->store(10);
    ClipResult r;
    if (!holdUntilReleasedOrStopped(lock, stop)) {
        r.outcome = LoadOutcome::stopped();
        return r;
    }
    if (path == "missing") {
        r.outcome = LoadOutcome::failed(LoadFailure::cannotOpen);
        return r;
    }
    r.outcome = LoadOutcome::loaded();
    return r;
}

// A decoder that gives up with a failure when stopped, as a reader cut off mid-file would.
ClipResult failsWhenStoppedBody(const std::string& path, std::atomic<int32_t>*, const std::atomic<bool>* stop)
{
    // This body ignores permits: only a stop ends it, and it then reports a read error where
    // heldBody would report a stop.
    std::unique_lock<std::mutex> lock(script.m);
    script.started.push_back(path);
    script.cv.notify_all();
    while (!stop->load())
        script.cv.wait_for(lock, std::chrono::milliseconds(1));
    ClipResult r;
    r.outcome = LoadOutcome::failed(LoadFailure::readError);
    return r;
}

ClipResult badAllocBody(const std::string&, std::atomic<int32_t>*, const std::atomic<bool>*)
{
    throw std::bad_alloc();
}
ClipResult throwingBody(const std::string&, std::atomic<int32_t>*, const std::atomic<bool>*)
{
    // An int is not a std::exception, so a handler for that type alone would let it through.
    throw 7;
}
// A result left as constructed: a failure that says no more than that the file was not read.
ClipResult silentFailureBody(const std::string&, std::atomic<int32_t>*, const std::atomic<bool>*)
{
    return ClipResult{};
}

#if defined(__linux__)
// Records the name of the thread it runs on.
std::string bodyThreadName;
ClipResult namingBody(const std::string&, std::atomic<int32_t>*, const std::atomic<bool>*)
{
    // Linux thread names take at most 16 bytes with the terminating zero.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard<std::mutex> lock(script.m);
    bodyThreadName = name;
    ClipResult r;
    r.outcome = LoadOutcome::loaded();
    return r;
}
#endif

// Counts the bodies started since SetUp, finished ones included. A failed assertion here leaves
// this helper, not the test that called it.
void waitStarted(size_t count)
{
    std::unique_lock<std::mutex> lock(script.m);
    ASSERT_TRUE(script.cv.wait_for(lock, patience, [count] { return script.started.size() >= count; }))
        << "only " << script.started.size() << " of " << count << " jobs started";
}

void release(int count)
{
    std::lock_guard<std::mutex> lock(script.m);
    script.permits += count;
    script.cv.notify_all();
}

std::vector<std::string> startedPaths()
{
    std::lock_guard<std::mutex> lock(script.m);
    return script.started;
}

struct RecordingSink final : JobResultSink {
    std::mutex m;
    std::vector<JobResult> results;
    void jobEnded(JobResult&& r) override
    {
        std::lock_guard<std::mutex> lock(m);
        results.push_back(std::move(r));
    }
    // Hands out a copy and keeps the results, so a later call returns the same ones again, with
    // any added since.
    std::vector<JobResult> taken()
    {
        std::lock_guard<std::mutex> lock(m);
        return results;
    }
};

// What a result says, in one comparable line.
std::string describe(const JobResult& r)
{
    // Gives for example "1/2 missing failed (cannot open file)": slot, generation, path, outcome,
    // and the reason for a failure only.
    const char* outcome = r.outcome.isLoaded() ? "analysed" : r.outcome.isStopped() ? "cancelled" : "failed";
    return std::to_string(r.slot) + "/" + std::to_string(r.generation) + " " + r.path + " " + outcome +
           (r.outcome.isFailed() ? std::string(" (") + loadFailureText(r.outcome.failure) + ")" : "");
}

std::vector<std::string> describeAll(const std::vector<JobResult>& results)
{
    std::vector<std::string> out;
    for (const JobResult& r : results)
        out.push_back(describe(r));
    return out;
}

class JobQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Permits left over from an earlier test would let a held body run through at once.
        std::lock_guard<std::mutex> lock(script.m);
        script.started.clear();
        script.permits = 0;
        queue.setJobBody(&heldBody);
    }
    // Declared before the queue and so destroyed after it: the queue holds a reference to the
    // sink.
    RecordingSink sink;
    JobQueue queue{sink};
};

} // namespace

TEST_F(JobQueueTest, RequestsRunInOrderAndHandOverWithoutAnyPoll)
{
    ASSERT_TRUE(queue.submit(0, 1, "a"));
    ASSERT_TRUE(queue.submit(1, 2, "missing"));
    release(2);
    // The sink is read straight after this, so the queue may count as idle only once the last
    // result has been handed over.
    ASSERT_TRUE(queue.waitUntilIdle(patience));
    EXPECT_EQ(startedPaths(), (std::vector<std::string>{"a", "missing"}));
    EXPECT_EQ(describeAll(sink.taken()),
              (std::vector<std::string>{"0/1 a analysed", "1/2 missing failed (cannot open file)"}));
}

#if defined(__linux__)
TEST_F(JobQueueTest, JobsRunOnTheNamedWorkerThread)
{
    queue.setJobBody(&namingBody);
    ASSERT_TRUE(queue.submit(0, 1, "a"));
    ASSERT_TRUE(queue.waitUntilIdle(patience));
    std::lock_guard<std::mutex> lock(script.m);
    EXPECT_EQ(bodyThreadName, workerThreadName);
}
#endif

TEST_F(JobQueueTest, ANewerRequestTakesTheWaitingOnesPlaceAndStopsTheRunningJob)
{
    ASSERT_TRUE(queue.submit(1, 1, "x"));
    // Without this wait "x" might still be waiting when "p2" arrives; it would then be replaced,
    // and neither start nor be reported as cancelled.
    waitStarted(1);
    ASSERT_TRUE(queue.submit(0, 2, "p1"));
    ASSERT_TRUE(queue.submit(1, 3, "p2")); // stops "x"
    ASSERT_TRUE(queue.submit(0, 4, "p3")); // replaces "p1", ahead of "p2"
    release(2);
    ASSERT_TRUE(queue.waitUntilIdle(patience));
    EXPECT_EQ(startedPaths(), (std::vector<std::string>{"x", "p3", "p2"}));
    EXPECT_EQ(describeAll(sink.taken()),
              (std::vector<std::string>{"1/1 x cancelled", "0/4 p3 analysed", "1/3 p2 analysed"}));
}

TEST_F(JobQueueTest, AFloodForOneSlotRunsOnlyTheFirstAndTheLast)
{
    ASSERT_TRUE(queue.submit(0, 1, "first"));
    waitStarted(1);
    // Generation 2 stops "first", and each later one replaces the request before it. Generation 11
    // is odd, so the one request left carries the path "odd".
    for (int32_t g = 2; g <= 11; ++g)
        ASSERT_TRUE(queue.submit(0, g, g % 2 == 0 ? "even" : "odd"));
    release(1);
    ASSERT_TRUE(queue.waitUntilIdle(patience));
    EXPECT_EQ(startedPaths(), (std::vector<std::string>{"first", "odd"}));
    EXPECT_EQ(describeAll(sink.taken()), (std::vector<std::string>{"0/1 first cancelled", "0/11 odd analysed"}));
}

TEST_F(JobQueueTest, WithdrawDropsTheWaitingRequestAndStopsTheRunningOne)
{
    ASSERT_TRUE(queue.submit(0, 1, "a"));
    waitStarted(1);
    ASSERT_TRUE(queue.submit(1, 2, "b"));
    // The waiting request goes first: with "a" stopped before it, the worker could start "b" in
    // between. No permit is given, so "a" can end only by its stop, and "b" leaves no result at
    // all.
    queue.withdraw(1);
    queue.withdraw(0);
    ASSERT_TRUE(queue.waitUntilIdle(patience));
    EXPECT_EQ(startedPaths(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(describeAll(sink.taken()), (std::vector<std::string>{"0/1 a cancelled"}));
}

TEST_F(JobQueueTest, CancelStopsTheCurrentJobEvenWhenItsDecoderReportsAFailure)
{
    queue.setJobBody(&failsWhenStoppedBody);
    ASSERT_TRUE(queue.submit(0, 1, "a"));
    waitStarted(1);
    queue.cancelCurrent();
    ASSERT_TRUE(queue.waitUntilIdle(patience));
    // The body returned a read error, but the queue reports a job it was told to cancel as
    // cancelled.
    EXPECT_EQ(describeAll(sink.taken()), (std::vector<std::string>{"0/1 a cancelled"}));
}

TEST_F(JobQueueTest, FailuresInsideTheBodyBecomeResults)
{
    struct Case {
        JobQueue::JobBody body;
        const char* expected;
    };
    const Case cases[] = {
        {&badAllocBody, "0/1 a failed (out of memory)"},
        {&throwingBody, "0/1 a failed (analysis failed)"},
        {&silentFailureBody, "0/1 a failed (cannot read file)"},
    };
    for (const Case& c : cases) {
        // A sink and a queue for each case, so that the sink holds one result and the worker has
        // run no other body.
        RecordingSink own;
        JobQueue q(own);
        q.setJobBody(c.body);
        ASSERT_TRUE(q.submit(0, 1, "a"));
        ASSERT_TRUE(q.waitUntilIdle(patience));
        EXPECT_EQ(describeAll(own.taken()), (std::vector<std::string>{c.expected}));
    }
}

TEST_F(JobQueueTest, ARefusedWorkerTakesNoRequestAndALaterOneStarts)
{
    // A global switch that outlasts this test if left on. The checks before it is turned off are
    // EXPECTs, which do not leave the test early.
    tandro_test::refuseStarts = true;
    JobQueue refused(sink, &tandro_test::switchableStarter);
    refused.setJobBody(&heldBody);
    EXPECT_FALSE(refused.submit(0, 1, "a"));
    EXPECT_TRUE(refused.waitUntilIdle(patience)) << "nothing was taken";
    EXPECT_TRUE(startedPaths().empty());

    tandro_test::refuseStarts = false;
    // The same queue object tries again to start its worker; the refused generation 1 leaves no
    // result behind.
    ASSERT_TRUE(refused.submit(0, 2, "b"));
    release(1);
    ASSERT_TRUE(refused.waitUntilIdle(patience));
    EXPECT_EQ(describeAll(sink.taken()), (std::vector<std::string>{"0/2 b analysed"}));
}

TEST_F(JobQueueTest, ProgressIsThatOfTheRunningJobOfTheSameSlotAndGeneration)
{
    ASSERT_TRUE(queue.submit(0, 1, "a"));
    waitStarted(1);
    ASSERT_TRUE(queue.submit(1, 2, "b"));
    struct Case {
        int32_t slot, generation, progress;
    };
    // In turn: the running job, its slot with another generation, its generation with the other
    // slot, and a request that still waits. All but the first give -1.
    for (const Case& c : {Case{0, 1, 10}, Case{0, 3, -1}, Case{1, 1, -1}, Case{1, 2, -1}})
        EXPECT_EQ(queue.progressOf(c.slot, c.generation), c.progress) << c.slot << "/" << c.generation;
    release(2);
    ASSERT_TRUE(queue.waitUntilIdle(patience));
}

TEST_F(JobQueueTest, ShutdownStopsTheRunningJobHandsNothingOverAndTakesNoMore)
{
    ASSERT_TRUE(queue.submit(0, 1, "a"));
    ASSERT_TRUE(queue.submit(1, 2, "b"));
    // Makes sure that "a" is running and "b" waiting when the shutdown comes, so both kinds of
    // work are dropped.
    waitStarted(1);
    queue.shutdown(); // returns only because the held body sees its stop flag
    EXPECT_EQ(startedPaths(), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(sink.taken().empty());
    EXPECT_FALSE(queue.submit(0, 3, "c"));
    // "b" never ran, yet it must not keep the queue busy after the shutdown.
    EXPECT_TRUE(queue.waitUntilIdle(patience));
    // A second shutdown has no worker left to stop and must still return.
    queue.shutdown();
}
