// The plug-in's engine with real files: slots, jobs, queueing, superseding, state.
#include "plugin/sync_engine.hpp"

#include "clip_files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

using namespace tandro;
using tandro_test::TempDir;

namespace {

// Holds every job at its start until the test lets it go, so that queueing is deterministic.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    int permits = 0;
    int waiting = 0;
};
Gate gate;

bool gatedStarter(std::thread& thread, SyncEngine* engine, std::shared_ptr<LoadJob> job)
{
    thread = std::thread([engine, job]() {
        {
            std::unique_lock<std::mutex> lock(gate.m);
            ++gate.waiting;
            gate.cv.notify_all();
            gate.cv.wait(lock, [] { return gate.permits > 0; });
            --gate.permits;
            --gate.waiting;
        }
        SyncEngine::runLoadJob(engine, job);
    });
    return true;
}

bool refusingStarter(std::thread&, SyncEngine*, std::shared_ptr<LoadJob>)
{
    return false;
}

PipelineResult throwingBody(const std::string&, std::atomic<int32_t>*, const std::atomic<bool>*)
{
    throw std::bad_alloc();
}

void waitForGatedJob()
{
    std::unique_lock<std::mutex> lock(gate.m);
    ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(10), [] { return gate.waiting > 0; }));
}

void releaseOneJob()
{
    std::lock_guard<std::mutex> lock(gate.m);
    ++gate.permits;
    gate.cv.notify_all();
}

// Polls as the window does until the slot is no longer loading.
ClipAnalysis pollUntilSettled(SyncEngine& engine, int slot)
{
    ClipAnalysis out{};
    for (int i = 0; i < 2000; ++i) {
        engine.pollPlan(nullptr);
        engine.pollSlot(slot, &out);
        if (out.status != statusLoading)
            return out;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "slot " << slot << " never settled";
    return out;
}

class SyncEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gate.permits = 0;
        gate.waiting = 0;
        // A minor at 120 BPM, C major at 96 BPM, and a file that is no audio.
        ASSERT_TRUE(tandro_test::writeFloatWav(clipA(), tandro_test::clickChordClip(120.0, 57, true, 6.0, 22050), 22050));
        ASSERT_TRUE(tandro_test::writeFloatWav(clipB(), tandro_test::clickChordClip(96.0, 60, false, 6.0, 22050), 22050));
        std::FILE* f = std::fopen(notAudio().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("this is not audio, just text that goes on for a while\n", f);
        std::fclose(f);
    }

    std::string clipA() const { return dir.file("minor_a_120.wav"); }
    std::string clipB() const { return dir.file("major_c_96.wav"); }
    std::string notAudio() const { return dir.file("notes.txt"); }

    TempDir dir;
};

} // namespace

TEST_F(SyncEngineTest, LoadsAnalysesAndAppliesAClip)
{
    SyncEngine engine;
    engine.requestLoad(0, clipA().c_str());
    const ClipAnalysis a = pollUntilSettled(engine, 0);
    EXPECT_EQ(a.status, statusReady);
    EXPECT_EQ(a.hasAnalysis, 1);
    EXPECT_STREQ(a.fileName, "minor_a_120.wav");
    EXPECT_NEAR(a.bpm, 120.0f, 1.5f);
    EXPECT_EQ(a.tempoReliable, 1);
    EXPECT_EQ(a.keyRoot, 9);
    EXPECT_EQ(a.keyMode, 1);
    EXPECT_GE(a.keyConfidence, 0.4f);
    EXPECT_STREQ(engine.statusMessage(), "");
    EXPECT_EQ(engine.getState("file_a"), clipA());
    EXPECT_EQ(engine.slotProgress(0), statusReady);

    SyncPlan plan{};
    engine.pollPlan(&plan);
    EXPECT_EQ(plan.loadedMask, 1);
}

TEST_F(SyncEngineTest, RequestsQueueBehindARunningJobAndRunInOrder)
{
    SyncEngine engine;
    engine.setThreadStarter(&gatedStarter);
    engine.requestLoad(1, clipB().c_str());
    waitForGatedJob();
    engine.requestLoad(0, notAudio().c_str());
    engine.requestLoad(0, clipA().c_str());

    ClipAnalysis a{};
    engine.pollSlot(0, &a);
    EXPECT_EQ(a.status, statusLoading);
    EXPECT_EQ(engine.slotProgress(0), -1) << "waiting behind the other slot's job";
    EXPECT_EQ(engine.slotProgress(1), 0) << "the gated job has not started its body";

    releaseOneJob();                  // B finishes; the drain starts the first A
    EXPECT_EQ(pollUntilSettled(engine, 1).status, statusReady);
    waitForGatedJob();
    EXPECT_GE(engine.slotProgress(0), 0) << "the first queued request now runs";

    releaseOneJob();                  // first A (not audio) fails, the second A starts
    releaseOneJob();                  // second A runs
    a = pollUntilSettled(engine, 0);
    for (int i = 0; i < 400 && std::strcmp(a.fileName, "minor_a_120.wav") != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        a = pollUntilSettled(engine, 0);
    }
    EXPECT_STREQ(a.fileName, "minor_a_120.wav") << "both queued requests ran, the last one stays";
    EXPECT_EQ(a.status, statusReady);
    EXPECT_EQ(engine.getState("file_a"), clipA());
}

TEST_F(SyncEngineTest, ANewerRequestMakesTheRunningJobStale)
{
    SyncEngine engine;
    engine.setThreadStarter(&gatedStarter);
    engine.requestLoad(0, clipB().c_str());
    waitForGatedJob();
    engine.requestLoad(0, clipA().c_str()); // queued; the running job is stale now
    releaseOneJob();
    releaseOneJob();
    ClipAnalysis a = pollUntilSettled(engine, 0);
    EXPECT_STREQ(a.fileName, "minor_a_120.wav") << "the stale result never landed";
    EXPECT_EQ(engine.getState("file_a"), clipA());
}

TEST_F(SyncEngineTest, AFailedLoadKeepsThePreviousAnalysis)
{
    SyncEngine engine;
    engine.requestLoad(0, clipA().c_str());
    const ClipAnalysis before = pollUntilSettled(engine, 0);
    ASSERT_EQ(before.hasAnalysis, 1);

    engine.requestLoad(0, notAudio().c_str());
    const ClipAnalysis after = pollUntilSettled(engine, 0);
    EXPECT_EQ(after.status, statusNone);
    EXPECT_EQ(after.hasAnalysis, 1);
    EXPECT_EQ(after.bpm, before.bpm);
    EXPECT_STREQ(after.fileName, before.fileName);
    EXPECT_STRNE(engine.statusMessage(), "");
    EXPECT_EQ(engine.getState("file_a"), clipA()) << "the path of the clip in the slot stays";

    engine.requestLoad(0, (dir.path() + "/missing.wav").c_str());
    pollUntilSettled(engine, 0);
    EXPECT_STREQ(engine.statusMessage(), "cannot open file");

    engine.requestLoad(0, clipA().c_str());
    EXPECT_STREQ(engine.statusMessage(), "") << "a launch clears the failure text";
    pollUntilSettled(engine, 0);
    EXPECT_STREQ(engine.statusMessage(), "");
}

TEST_F(SyncEngineTest, AWorkerThatCannotStartFailsTheRequestAndTheQueueGoesOn)
{
    SyncEngine engine;
    engine.setThreadStarter(&refusingStarter);
    engine.requestLoad(0, clipA().c_str());
    ClipAnalysis a = pollUntilSettled(engine, 0);
    EXPECT_EQ(a.status, statusNone);
    EXPECT_STREQ(engine.statusMessage(), "cannot start analysis thread");

    engine.setThreadStarter(&gatedStarter);
    engine.requestLoad(1, clipB().c_str());
    releaseOneJob();
    EXPECT_EQ(pollUntilSettled(engine, 1).status, statusReady);
}

TEST_F(SyncEngineTest, AnExceptionInsideAJobEndsTheLoad)
{
    SyncEngine engine;
    engine.setJobBody(&throwingBody);
    engine.requestLoad(0, clipA().c_str());
    engine.requestLoad(1, clipB().c_str()); // queued behind the failing job
    EXPECT_EQ(pollUntilSettled(engine, 0).status, statusNone);
    EXPECT_EQ(pollUntilSettled(engine, 1).status, statusNone);
    EXPECT_STREQ(engine.statusMessage(), "out of memory");
}

TEST_F(SyncEngineTest, BadArgumentsChangeNothing)
{
    SyncEngine engine;
    engine.requestLoad(2, clipA().c_str());
    engine.requestLoad(-1, clipA().c_str());
    engine.requestLoad(0, "");
    engine.requestLoad(0, nullptr);
    EXPECT_EQ(engine.slotProgress(0), statusNone);
    EXPECT_EQ(engine.slotProgress(2), -1);

    ClipAnalysis out;
    std::memset(&out, 0x5a, sizeof out);
    engine.pollSlot(5, &out);
    const ClipAnalysis zero{};
    EXPECT_EQ(std::memcmp(&out, &zero, sizeof out), 0);
    engine.pollSlot(0, nullptr);
}

TEST_F(SyncEngineTest, SlotEditsKeyShiftsAndAverageTempo)
{
    SyncEngine engine;
    float a = 9.0f, b = 9.0f;
    EXPECT_EQ(engine.keyShifts(&a, &b), -1);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(engine.averageBpm(), 0.0f);
    engine.setSlotBpm(0, 100.0f); // no analysis: ignored

    engine.requestLoad(0, clipA().c_str());
    pollUntilSettled(engine, 0);
    EXPECT_EQ(engine.keyShifts(&a, &b), -1) << "only one slot analysed";

    engine.requestLoad(1, clipB().c_str());
    pollUntilSettled(engine, 1);
    ASSERT_EQ(engine.keyShifts(&a, &b), 1);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, -3.0f) << "C major moves down to A";

    struct Case { float set; float stored; };
    for (const Case& c : {Case{300.0f, 220.0f}, Case{10.0f, 50.0f}, Case{100.0f, 100.0f}}) {
        engine.setSlotBpm(0, c.set);
        ClipAnalysis out{};
        engine.pollSlot(0, &out);
        EXPECT_EQ(out.bpm, c.stored);
    }
    engine.setSlotBpm(1, 150.0f);
    EXPECT_NEAR(engine.averageBpm(), 122.47449f, 1e-3f);

    engine.clearSlot(1);
    ClipAnalysis cleared{};
    engine.pollSlot(1, &cleared);
    EXPECT_EQ(cleared.hasAnalysis, 0);
    EXPECT_EQ(cleared.bpm, 0.0f);
    EXPECT_EQ(cleared.status, statusNone);
    EXPECT_EQ(engine.getState("file_b"), "");
    SyncPlan plan{};
    engine.pollPlan(&plan);
    EXPECT_EQ(plan.loadedMask, 1);
    EXPECT_EQ(engine.averageBpm(), 100.0f);
}

namespace {
double fakeNow = 0.0;
double fakeClock() { return fakeNow; }
} // namespace

TEST_F(SyncEngineTest, TapTempoSetsTheTempoOfAnAnalysedSlot)
{
    SyncEngine engine;
    engine.setTapClock(&fakeClock);
    engine.requestLoad(0, clipA().c_str());
    pollUntilSettled(engine, 0);

    fakeNow = 100.0;
    engine.tapTempo(0);
    fakeNow = 100.4;
    engine.tapTempo(0); // 150 BPM
    ClipAnalysis out{};
    engine.pollSlot(0, &out);
    EXPECT_FLOAT_EQ(out.bpm, 150.0f);

    fakeNow = 200.0;
    engine.tapTempo(1); // slot B has no analysis: counted, no tempo
    fakeNow = 200.5;
    engine.tapTempo(1);
    engine.pollSlot(1, &out);
    EXPECT_EQ(out.hasAnalysis, 0);
    EXPECT_EQ(out.bpm, 0.0f);
}

TEST_F(SyncEngineTest, EachPollRevisesThePlan)
{
    SyncEngine engine;
    SyncPlan first{}, second{};
    engine.pollPlan(&first);
    engine.pollPlan(&second);
    EXPECT_GE(second.revision - first.revision, 1);
}

namespace {
std::shared_ptr<LoadJob> lastGatedJob;
bool recordingGatedStarter(std::thread& thread, SyncEngine* engine, std::shared_ptr<LoadJob> job)
{
    lastGatedJob = job;
    return gatedStarter(thread, engine, std::move(job));
}
} // namespace

TEST_F(SyncEngineTest, TeardownCancelsAndWaitsForARunningJob)
{
    auto engine = std::make_unique<SyncEngine>();
    engine->setThreadStarter(&recordingGatedStarter);
    engine->requestLoad(0, clipA().c_str());
    waitForGatedJob();

    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        engine.reset();
        destroyed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(destroyed.load()) << "teardown waits for the job";
    releaseOneJob();
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
    ASSERT_TRUE(lastGatedJob);
    EXPECT_TRUE(lastGatedJob->cancelRequested.load());
    EXPECT_EQ(lastGatedJob->progress.load(), 10) << "cancelled before decoding";
    lastGatedJob.reset();
}
