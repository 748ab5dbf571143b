// The plug-in's engine with real files: slots, jobs, queueing, superseding, state.
#include "plugin/sync_engine.hpp"

#include "clip_files.hpp"
#include "thread_starters.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

using namespace tandro;
using tandro_test::plainStarter;
using tandro_test::refusingStarter;
using tandro_test::TempDir;

namespace {

// An upper bound, not a delay: the waits end as soon as their condition holds, so only a stuck
// load costs the full 20 seconds.
constexpr std::chrono::milliseconds patience{20000};

// Holds every job at its start until the test lets it go or the job is stopped, so that queueing
// is deterministic; records the files whose jobs started and how each ended.
struct Gate {
    // Guards all the other fields, which the worker thread and the test thread both touch.
    std::mutex m;
    std::condition_variable cv;
    // Counts releases not yet used. One given before a job arrives is kept for it.
    int permits = 0;
    std::vector<std::string> started;
    // Holds "analysed", "cancelled" or "failed" in the order in which the jobs ended.
    std::vector<std::string> ended;
};
// Global because the job body is a free function and has no other way to reach the test's state.
// SetUp resets it, so nothing carries over from one test to the next.
Gate gate;

// Records the start, waits for a permit or a stop, then runs the real analysis with the same stop
// flag. A job stopped at the gate therefore still goes through analyzeClipFile and comes back with
// the outcome that function gives a stopped job.
ClipResult gatedBody(const std::string& path, std::atomic<int32_t>* progress, const std::atomic<bool>* stop)
{
    {
        // The lock lives in its own block so that it is let go before the analysis. Held any
        // longer, it would block the test's helpers for as long as the file is being analysed.
        std::unique_lock<std::mutex> lock(gate.m);
        gate.started.push_back(path);
        gate.cv.notify_all();
        // Looks at the stop flag as often as a decoder looks at it between blocks.
        while (gate.permits == 0 && !stop->load())
            gate.cv.wait_for(lock, std::chrono::milliseconds(1));
        // A stopped job leaves the permit alone, so the next job can use it. The flood test
        // depends on this: its single release goes past the cancelled first job to the last file.
        if (gate.permits > 0 && !stop->load())
            --gate.permits;
    }
    ClipResult r = analyzeClipFile(path, progress, stop);
    // Recorded before the result is returned, so a test that has waited for the load to land finds
    // the entry here.
    std::lock_guard<std::mutex> lock(gate.m);
    gate.ended.push_back(r.outcome.isLoaded() ? "analysed" : r.outcome.isStopped() ? "cancelled" : "failed");
    return r;
}

// Stands in for a job that runs out of memory. The exception leaves the body on the worker, where
// the queue has to turn it into a failed load.
ClipResult throwingBody(const std::string&, std::atomic<int32_t>*, const std::atomic<bool>*)
{
    throw std::bad_alloc();
}

// The count is of all starts since SetUp, not of jobs running now, so the second job is awaited
// with 2. A timeout ends only this helper; the calling test goes on and fails at its later checks.
void waitForGatedJobs(size_t count)
{
    std::unique_lock<std::mutex> lock(gate.m);
    // The predicate is tested before sleeping, so a job that started before this call is not
    // missed.
    ASSERT_TRUE(gate.cv.wait_for(lock, patience, [count] { return gate.started.size() >= count; }));
}

void releaseOneJob()
{
    std::lock_guard<std::mutex> lock(gate.m);
    // Adds to the count, so two calls let two jobs through even if neither has started yet.
    ++gate.permits;
    gate.cv.notify_all();
}

std::vector<std::string> gatedStarts()
{
    std::lock_guard<std::mutex> lock(gate.m);
    // Returns a copy made under the lock, because the worker may append while the test is
    // comparing.
    return gate.started;
}

std::vector<std::string> gatedEnds()
{
    std::lock_guard<std::mutex> lock(gate.m);
    return gate.ended;
}

// Reads the slot as the window does.
SlotSnapshot polled(SyncEngine& engine, int slot)
{
    SlotSnapshot out;
    engine.pollSlot(slot, &out);
    return out;
}

// Waits for every requested load to land, then reads the slot.
SlotSnapshot settled(SyncEngine& engine, int slot)
{
    // Waits for the loads of both slots, whichever one is read afterwards. A timeout is reported
    // and the slot is read all the same, so the checks that follow show the state it was stuck in.
    EXPECT_TRUE(engine.waitForLoads(patience)) << "the loads never ended";
    return polled(engine, slot);
}

constexpr int32_t noFailure = SlotSnapshot::noFailure;

// Snapshots carry the failure as an integer so that a "no failure" value fits beside the reasons;
// this gives the integer for a reason.
int32_t failureCode(LoadFailure reason)
{
    return static_cast<int32_t>(reason);
}

class SyncEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            // Clears what the previous test left behind. A leftover permit would let a job through
            // at once, and leftover starts would satisfy waitForGatedJobs too early.
            std::lock_guard<std::mutex> lock(gate.m);
            gate.permits = 0;
            gate.started.clear();
            gate.ended.clear();
        }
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

    // The fixture is built anew for each test, so each one gets its own directory object. The path
    // helpers above only put names into it; SetUp writes the files.
    TempDir dir;
};

} // namespace

TEST_F(SyncEngineTest, LoadsAnalysesAndAppliesAClip)
{
    SyncEngine engine;
    engine.requestLoad(0, clipA().c_str());
    // Read straight after the request, before the result is awaited: a project saved during a load
    // must name the file the user picked.
    EXPECT_EQ(engine.getState("file_a"), clipA()) << "saved as asked, landed or not";
    const SlotSnapshot a = settled(engine, 0);
    EXPECT_EQ(a.state, SlotState::ready);
    EXPECT_TRUE(a.analysis.hasAnalysis);
    EXPECT_STREQ(a.fileName, "minor_a_120.wav");
    EXPECT_NEAR(a.analysis.bpm, 120.0f, 1.5f);
    EXPECT_TRUE(a.analysis.tempoReliable);
    // Clip A is written with note 57, and 57 mod 12 = 9, the pitch class of A when C is 0. Mode 1
    // is minor.
    EXPECT_EQ(a.analysis.keyRoot, 9);
    EXPECT_EQ(a.analysis.keyMode, 1);
    EXPECT_GE(a.analysis.keyConfidence, 0.4f);
    EXPECT_EQ(a.progressPercent, 0) << "nothing loads";
    EXPECT_EQ(a.failure, noFailure);
    // The written clip lasts 6 seconds; the small margin leaves room for rounding.
    EXPECT_GT(a.view.durationSec, 5.9f);
    EXPECT_STREQ(engine.statusMessage(), "");
    EXPECT_EQ(engine.getState("file_a"), clipA());

    SyncPlan plan{};
    engine.pollPlan(&plan);
    EXPECT_TRUE(plan.loaded[0]);
    EXPECT_FALSE(plan.loaded[1]);
}

TEST_F(SyncEngineTest, QueuedRequestsStartByThemselvesAndANewerOneTakesTheOlderOnesPlace)
{
    SyncEngine engine;
    engine.setJobBody(&gatedBody);
    engine.requestLoad(1, clipB().c_str());
    // Makes sure slot B's job is running, not merely queued, before slot A is asked for. The
    // requests that follow then have to wait behind it.
    waitForGatedJobs(1);
    engine.requestLoad(0, notAudio().c_str());
    engine.requestLoad(0, clipA().c_str()); // replaces the waiting request for slot A

    SlotSnapshot a = polled(engine, 0);
    EXPECT_EQ(a.state, SlotState::loading);
    // -1 tells a queued load from one that runs but has made no progress yet, which reads 0 as
    // slot B does below.
    EXPECT_EQ(a.progressPercent, -1) << "waiting behind the other slot's job";
    EXPECT_EQ(a.fileName[0], '\0') << "nothing held yet";
    EXPECT_EQ(polled(engine, 1).state, SlotState::loading);
    EXPECT_EQ(polled(engine, 1).progressPercent, 0) << "the gated job has not started its body";
    EXPECT_EQ(engine.getState("file_a"), clipA()) << "the newest request is what a save keeps";

    // Nothing polls from here on: each job's end starts the next one.
    releaseOneJob();
    // The second start can come only from the end of the first job, as the test makes no engine
    // call in between.
    waitForGatedJobs(2);
    releaseOneJob();
    a = settled(engine, 0);
    // Comparing the whole list proves both the order and that the replaced request left no trace.
    EXPECT_EQ(gatedStarts(), (std::vector<std::string>{clipB(), clipA()})) << "the replaced file never ran";
    EXPECT_EQ(gatedEnds(), (std::vector<std::string>{"analysed", "analysed"}));
    EXPECT_STREQ(a.fileName, "minor_a_120.wav");
    EXPECT_EQ(a.state, SlotState::ready);
    EXPECT_EQ(engine.getState("file_a"), clipA());
    EXPECT_EQ(settled(engine, 1).state, SlotState::ready);
}

TEST_F(SyncEngineTest, AFloodOfRequestsForOneSlotLandsOnlyTheLastFile)
{
    SyncEngine engine;
    engine.setJobBody(&gatedBody);
    engine.requestLoad(0, clipB().c_str());
    // The first job must be at the gate when the flood begins, so that the requests have a running
    // job to stop and not just a queued one to replace.
    waitForGatedJobs(1);
    for (int i = 0; i < 10; ++i) {
        // Alternates the two files and ends on i = 9, which is odd, so clip A is the last one
        // asked for.
        const std::string& path = i % 2 == 0 ? clipB() : clipA();
        engine.requestLoad(0, path.c_str());
        EXPECT_EQ(engine.getState("file_a"), path);
    }
    // One permit is enough for two jobs, because the stopped one does not use it up.
    releaseOneJob();
    const SlotSnapshot a = settled(engine, 0);
    // The first job was stopped and the last file ran alone, so no replaced file can have shown.
    EXPECT_EQ(gatedStarts(), (std::vector<std::string>{clipB(), clipA()}));
    EXPECT_EQ(gatedEnds(), (std::vector<std::string>{"cancelled", "analysed"}));
    EXPECT_STREQ(a.fileName, "minor_a_120.wav");
    EXPECT_EQ(a.state, SlotState::ready);
    EXPECT_EQ(engine.getState("file_a"), clipA());
}

TEST_F(SyncEngineTest, AFailedLoadKeepsThePreviousAnalysis)
{
    SyncEngine engine;
    engine.requestLoad(0, clipA().c_str());
    // Kept for comparison: after the failed load the tempo, file name and view have to match this
    // snapshot.
    const SlotSnapshot before = settled(engine, 0);
    ASSERT_TRUE(before.holdsAnalysis());

    engine.requestLoad(0, notAudio().c_str());
    const SlotSnapshot after = settled(engine, 0);
    EXPECT_EQ(after.state, SlotState::ready);
    EXPECT_TRUE(after.holdsAnalysis());
    EXPECT_EQ(after.analysis.bpm, before.analysis.bpm);
    EXPECT_STREQ(after.fileName, before.fileName);
    EXPECT_TRUE(after.view == before.view) << "the overview stays with the clip";
    EXPECT_STRNE(engine.statusMessage(), "");
    EXPECT_EQ(after.failure, failureCode(LoadFailure::unsupportedFormat));
    EXPECT_EQ(polled(engine, 1).failure, noFailure);
    EXPECT_EQ(engine.getState("file_a"), clipA()) << "a failed request falls back to the clip in the slot";

    // A second failure in the same slot replaces the first one's message and code.
    engine.requestLoad(0, (dir.path() + "/missing.wav").c_str());
    settled(engine, 0);
    EXPECT_STREQ(engine.statusMessage(), "cannot open file");
    EXPECT_EQ(polled(engine, 0).failure, failureCode(LoadFailure::cannotOpen));

    engine.requestLoad(0, clipA().c_str());
    // Checked without waiting: the old failure goes when the request is made, not when the new
    // clip lands.
    EXPECT_STREQ(engine.statusMessage(), "") << "a new request for the slot replaces its failure";
    EXPECT_EQ(polled(engine, 0).failure, noFailure);
    EXPECT_EQ(settled(engine, 0).failure, noFailure);
    EXPECT_STREQ(engine.statusMessage(), "");
}

TEST_F(SyncEngineTest, AFailureStaysShownWhileTheOtherSlotLoadsAndGoesWhenItsSlotIsCleared)
{
    SyncEngine engine;
    engine.requestLoad(0, (dir.path() + "/missing.wav").c_str());
    engine.requestLoad(1, clipB().c_str());
    EXPECT_EQ(settled(engine, 1).state, SlotState::ready);
    EXPECT_EQ(settled(engine, 0).state, SlotState::empty);
    EXPECT_STREQ(engine.statusMessage(), "cannot open file") << "the other slot's load did not hide it";
    // A failed choice made in an empty slot leaves no path to save, unlike a failed restore, which
    // keeps its path.
    EXPECT_EQ(engine.getState("file_a"), "");

    // A later failure in the other slot is the one shown; clearing it shows the earlier again.
    engine.requestLoad(1, notAudio().c_str());
    settled(engine, 1);
    // Copied into a string so that the comparisons below look at the text; on a plain char pointer
    // they would compare addresses.
    const std::string otherReason = engine.statusMessage();
    EXPECT_NE(otherReason, "cannot open file");
    EXPECT_NE(otherReason, "");
    EXPECT_EQ(polled(engine, 0).failure, failureCode(LoadFailure::cannotOpen)) << "each slot keeps its own";
    // Only asks for some failure, since reasons are non-negative; the point here is that the two
    // slots' codes are kept apart.
    EXPECT_GE(polled(engine, 1).failure, 0);
    engine.clearSlot(1);
    EXPECT_EQ(polled(engine, 1).failure, noFailure);
    // The shared message falls back to slot A's failure because each slot keeps its own, and the
    // message shows the latest one still standing.
    EXPECT_STREQ(engine.statusMessage(), "cannot open file");
    engine.clearSlot(0);
    EXPECT_STREQ(engine.statusMessage(), "");
    EXPECT_EQ(polled(engine, 0).failure, noFailure);
}

TEST_F(SyncEngineTest, ClearingASlotWhileItLoadsStopsTheLoadAndKeepsTheSlotEmpty)
{
    SyncEngine engine;
    engine.setJobBody(&gatedBody);
    engine.requestLoad(0, clipA().c_str());
    waitForGatedJobs(1);
    engine.clearSlot(0);
    // The path is gone at once, while the job may still be on its way out. A save in this gap must
    // not bring the cleared clip back.
    EXPECT_EQ(engine.getState("file_a"), "");
    const SlotSnapshot a = settled(engine, 0);
    // No permit was given, so the job can have ended only through the stop flag that clearing the
    // slot raised.
    EXPECT_EQ(gatedEnds(), (std::vector<std::string>{"cancelled"}));
    EXPECT_FALSE(a.holdsAnalysis());
    EXPECT_EQ(a.state, SlotState::empty);
    EXPECT_EQ(engine.getState("file_a"), "");
}

TEST_F(SyncEngineTest, AWorkerThatCannotStartFailsTheRequestAtOnce)
{
    tandro_test::refuseStarts = true;
    SyncEngine engine(&tandro_test::switchableStarter);
    engine.requestLoad(0, clipA().c_str());
    // Read without waiting: with no worker there is no job whose end could report the failure, so
    // the request itself has to record it.
    EXPECT_EQ(polled(engine, 0).state, SlotState::empty);
    EXPECT_EQ(polled(engine, 0).failure, failureCode(LoadFailure::analysisThreadRefused));
    EXPECT_STREQ(engine.statusMessage(), "cannot start analysis thread");
    EXPECT_EQ(engine.getState("file_a"), "");

    // The flag is shared between tests, so it has to be cleared anyway. Here it also shows that a
    // refused start is not final, as the next request tries again with the same engine.
    tandro_test::refuseStarts = false;
    engine.requestLoad(1, clipB().c_str());
    EXPECT_EQ(settled(engine, 1).state, SlotState::ready);
}

// A path from the session is treated differently from a choice in the window: when it cannot be
// loaded, the slot still takes the path and shows it as missing. Saving the project again then
// keeps the reference, for example while a drive is not mounted.
TEST_F(SyncEngineTest, ARestoreThatCannotLoadKeepsItsPathAndDropsTheEarlierClip)
{
    const std::string missing = dir.path() + "/on an unmounted drive.wav";
    struct Case {
        const char* what;
        std::string path;
        JobQueue::ThreadStarter starter;
        JobQueue::JobBody body;
        const char* reason;
        bool earlierClip; // the worker starts once, so a refused start comes with an empty slot
    };
    const Case cases[] = {
        {"file missing", missing, &plainStarter, &analyzeClipFile, "cannot open file", true},
        {"not audio", notAudio(), &plainStarter, &analyzeClipFile, "unsupported format", true},
        {"no thread", clipB(), &refusingStarter, &analyzeClipFile, "cannot start analysis thread", false},
        {"job threw", clipB(), &plainStarter, &throwingBody, "out of memory", true},
    };
    for (const Case& c : cases) {
        // A new engine for each row, because the starter is fixed at construction and the rows
        // must not see each other's clips.
        SyncEngine engine(c.starter);
        if (c.earlierClip) {
            engine.requestLoad(0, clipA().c_str());
            ASSERT_TRUE(settled(engine, 0).holdsAnalysis()) << c.what;
        }
        // Swapped in after the earlier clip has landed, so that clip is loaded by the engine's own
        // body and just the restore meets the row's body.
        engine.setJobBody(c.body);
        engine.setState("file_a", c.path.c_str());
        const SlotSnapshot a = settled(engine, 0);
        EXPECT_EQ(a.state, SlotState::missing) << c.what;
        EXPECT_FALSE(a.holdsAnalysis()) << c.what << ": the session names another clip now";
        EXPECT_EQ(a.view.columnCount, 0) << c.what << ": the earlier clip's overview went with it";
        char name[slotFileNameBytes];
        // Cuts the expected name by the same rule as the slot does, so a long temporary path
        // cannot fail the check.
        fileNameOfPath(c.path, name);
        EXPECT_STREQ(a.fileName, name) << c.what;
        EXPECT_EQ(engine.getState("file_a"), c.path) << c.what;
        EXPECT_STREQ(engine.statusMessage(), c.reason) << c.what;
        SyncPlan plan{};
        engine.pollPlan(&plan);
        EXPECT_FALSE(plan.loaded[0]) << c.what;
        EXPECT_FALSE(plan.loaded[1]) << c.what;
    }
}

TEST_F(SyncEngineTest, AFailedLoadFromTheWindowLeavesAMissingClipAsItWas)
{
    const std::string missing = dir.path() + "/gone.wav";
    SyncEngine engine;
    engine.setState("file_a", missing.c_str());
    // Gives the missing clip a tempo and a phase. There is no analysis to attach them to, so the
    // slot has to hold on to them for the next save.
    engine.setState("session", "120|0|0|98.5|0|0.21|0");
    ASSERT_EQ(settled(engine, 0).state, SlotState::missing);

    engine.setJobBody(&gatedBody);
    engine.requestLoad(0, notAudio().c_str());
    waitForGatedJobs(1);
    EXPECT_EQ(engine.getState("file_a"), notAudio()) << "a save during the load keeps the new choice";
    EXPECT_EQ(polled(engine, 0).state, SlotState::loading);
    EXPECT_STREQ(polled(engine, 0).fileName, "gone.wav") << "shown until the new choice lands";
    // The saved tempo and phase belong to the file saved beside them. While the new file is the
    // one saved, 98.5 and 0.21 must not be written next to it.
    EXPECT_EQ(engine.getState("session"), "120.000|0.00|0.00|0.000|0.000|0.000|0.000")
        << "the new choice has no tempo of its own yet";
    releaseOneJob();
    const SlotSnapshot a = settled(engine, 0);
    EXPECT_EQ(a.state, SlotState::missing);
    EXPECT_STREQ(a.fileName, "gone.wav");
    EXPECT_EQ(engine.getState("file_a"), missing);
    // Once the choice has failed, the old path is saved again, and its tempo and phase come back
    // with it.
    EXPECT_EQ(engine.getState("session"), "120.000|0.00|0.00|98.500|0.000|0.210|0.000");
    EXPECT_STREQ(engine.statusMessage(), "unsupported format");
}

// A choice made in the window is also handed back by the host as a state change. If the load has
// failed by then, taking that as a restore would replace the clip still held with a missing one.
TEST_F(SyncEngineTest, TheHostHandingBackAFailedWindowChoiceStartsNothing)
{
    const std::string missing = dir.path() + "/gone.wav";
    SyncEngine engine;
    engine.setState("file_a", clipA().c_str());
    ASSERT_TRUE(settled(engine, 0).holdsAnalysis());

    // The window's load fails before the host hands its state change back.
    engine.requestLoad(0, missing.c_str());
    // Waiting here fixes the order: the failure lands first and the hand-back comes second.
    ASSERT_EQ(settled(engine, 0).failure, failureCode(LoadFailure::cannotOpen));
    engine.setState("file_a", missing.c_str());
    // Polled before any wait, since a second load would show as loading right after the call.
    EXPECT_NE(polled(engine, 0).state, SlotState::loading) << "no second load";
    const SlotSnapshot a = settled(engine, 0);
    EXPECT_EQ(a.state, SlotState::ready) << "the earlier clip stays";
    EXPECT_EQ(engine.getState("file_a"), clipA());

    // Only that one hand-back: the same path restored again is the session's and is kept.
    engine.setState("file_a", missing.c_str());
    // The first hand-back used up the exemption, so this one counts as a restore: the clip goes
    // and the slot keeps the unreachable path.
    EXPECT_EQ(settled(engine, 0).state, SlotState::missing);
    EXPECT_EQ(engine.getState("file_a"), missing);
}

TEST_F(SyncEngineTest, AnExceptionInsideAJobEndsTheLoad)
{
    SyncEngine engine;
    engine.setJobBody(&throwingBody);
    engine.requestLoad(0, clipA().c_str());
    engine.requestLoad(1, clipB().c_str()); // queued behind the failing job
    // Slot B's request was queued behind a job that threw. Its own failure shows that the worker
    // outlived the first exception and went on to the next job.
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(settled(engine, slot).state, SlotState::empty) << slot;
        EXPECT_EQ(settled(engine, slot).failure, failureCode(LoadFailure::outOfMemory)) << slot;
    }
    EXPECT_STREQ(engine.statusMessage(), "out of memory");
}

TEST_F(SyncEngineTest, BadArgumentsChangeNothing)
{
    SyncEngine engine;
    engine.requestLoad(2, clipA().c_str());
    engine.requestLoad(-1, clipA().c_str());
    engine.requestLoad(0, "");
    engine.requestLoad(0, nullptr);
    // Covers the four calls above at once: two slot numbers out of range, an empty path and a null
    // path. None may leave even a failure behind.
    EXPECT_TRUE(polled(engine, 0) == SlotSnapshot{});
    EXPECT_EQ(engine.getState("file_a"), "");

    for (const int slot : {5, 2, -1}) {
        // Starts with leftover values, so the check passes only if the poll overwrites the whole
        // snapshot when the slot number is invalid.
        SlotSnapshot out;
        out.state = SlotState::ready;
        out.fileName[0] = 'x';
        out.analysis.bpm = 90.0f;
        engine.pollSlot(slot, &out);
        EXPECT_TRUE(out == SlotSnapshot{}) << slot << ": an empty slot's";
    }
    // A null target has to be accepted without a write; getting to the end of the test is the
    // check.
    engine.pollSlot(0, nullptr);
}

TEST_F(SyncEngineTest, SlotEditsKeyShiftsAndAverageTempo)
{
    SyncEngine engine;
    // Set to 9 beforehand to show that keyShifts writes zeros even when it returns false, so a
    // caller does not read stale shifts.
    float a = 9.0f, b = 9.0f;
    EXPECT_FALSE(engine.keyShifts(&a, &b));
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(engine.averageBpm(), 0.0f);
    engine.setSlotBpm(0, 100.0f); // no analysis: ignored

    engine.requestLoad(0, clipA().c_str());
    settled(engine, 0);
    EXPECT_FALSE(engine.keyShifts(&a, &b)) << "only one slot analysed";

    engine.requestLoad(1, clipB().c_str());
    settled(engine, 1);
    ASSERT_TRUE(engine.keyShifts(&a, &b));
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f) << "C major already plays A minor's notes";

    struct Case { float set; float stored; };
    // Tempos set by hand are clamped to 50 to 220, not refused. The order matters: the last row
    // leaves slot A at 100, which the averages below rely on.
    for (const Case& c : {Case{300.0f, 220.0f}, Case{10.0f, 50.0f}, Case{100.0f, 100.0f}}) {
        engine.setSlotBpm(0, c.set);
        EXPECT_EQ(polled(engine, 0).analysis.bpm, c.stored);
    }
    engine.setSlotBpm(1, 150.0f);
    // The average is geometric: sqrt(100 * 150) = 122.474, where the arithmetic mean would be 125.
    EXPECT_NEAR(engine.averageBpm(), 122.47449f, 1e-3f);

    engine.clearSlot(1);
    EXPECT_TRUE(polled(engine, 1) == SlotSnapshot{}) << "emptied whole";
    EXPECT_EQ(engine.getState("file_b"), "");
    SyncPlan plan{};
    engine.pollPlan(&plan);
    EXPECT_TRUE(plan.loaded[0]);
    EXPECT_FALSE(plan.loaded[1]);
    // With one clip left, the average is that clip's own tempo.
    EXPECT_EQ(engine.averageBpm(), 100.0f);
}

namespace {
// The time in seconds that fakeClock reports. Tests set it by hand, so tap intervals are exact and
// need no sleeping.
double fakeNow = 0.0;
double fakeClock() { return fakeNow; }
} // namespace

TEST_F(SyncEngineTest, TapTempoSetsTheTempoOfAnAnalysedSlot)
{
    SyncEngine engine;
    engine.setTapClock(&fakeClock);
    engine.requestLoad(0, clipA().c_str());
    settled(engine, 0);

    fakeNow = 100.0;
    engine.tapTempo(0);
    // The taps are 0.4 s apart, and 60 / 0.4 = 150.
    fakeNow = 100.4;
    engine.tapTempo(0); // 150 BPM
    EXPECT_FLOAT_EQ(polled(engine, 0).analysis.bpm, 150.0f);
    EXPECT_EQ(polled(engine, 0).view.tempoSource, TempoSource::user);

    fakeNow = 200.0;
    engine.tapTempo(1); // slot B has no analysis: counted, no tempo
    fakeNow = 200.5;
    engine.tapTempo(1);
    // The slot equals a default one, so taps without an analysis leave no tempo and no user source
    // behind.
    EXPECT_TRUE(polled(engine, 1) == SlotSnapshot{});
}

TEST_F(SyncEngineTest, EachPollRevisesThePlan)
{
    SyncEngine engine;
    SyncPlan first{}, second{};
    engine.pollPlan(&first);
    engine.pollPlan(&second);
    // Nothing changes between the two polls, yet the revision rises. It marks a new poll and does
    // not mean that the plan's contents differ.
    EXPECT_GE(second.revision - first.revision, 1);
}

TEST_F(SyncEngineTest, TeardownStopsTheRunningJobAndWaitsForIt)
{
    // Held by pointer so that the test picks the moment of destruction and can look at the gate
    // afterwards.
    auto engine = std::make_unique<SyncEngine>();
    engine->setJobBody(&gatedBody);
    engine->requestLoad(0, clipA().c_str());
    engine->requestLoad(1, clipB().c_str());
    waitForGatedJobs(1);
    // Never released: the destructor returns only because it stopped the job and joined it.
    engine.reset();
    // The queued request for clip B must be dropped at teardown; starting it would make the
    // destructor wait for another job.
    EXPECT_EQ(gatedStarts(), (std::vector<std::string>{clipA()})) << "the waiting request never ran";
    EXPECT_EQ(gatedEnds(), (std::vector<std::string>{"cancelled"})) << "the job ended before teardown returned";
}

namespace {

// A job that analyses nothing: every path but one naming "bad" lands as a clip with a known
// view and grid start.
ClipResult viewBody(const std::string& path, std::atomic<int32_t>*, const std::atomic<bool>*)
{
    ClipResult r;
    // Decided by the text of the path alone. No file is opened, so the "/clips/..." paths in the
    // tests need not exist.
    if (path.find("bad") != std::string::npos) {
        r.outcome = LoadOutcome::failed(LoadFailure::unsupportedFormat);
        return r;
    }
    r.outcome = LoadOutcome::loaded();
    r.analysis = emptyClipAnalysis();
    r.analysis.hasAnalysis = true;
    r.analysis.bpm = r.analysis.detectedBpm = 100.0f;
    // Set apart from the analysis above: this is the tempo the slot will use, while the analysis
    // keeps the one detected. taggedBody gives the two different values.
    r.tempo.bpm = 100.0f;
    r.firstBeatSec = 0.3f;
    r.overview.durationSec = 4.0f;
    r.overview.secondsPerColumn = 0.01f;
    r.overview.columnCount = 400;
    // One marked column, to be recognised after the view has been copied into the slot. The sizes
    // agree with each other: 400 columns of 0.01 s make the 4 s duration.
    r.overview.low[7] = -20;
    r.overview.high[7] = 90;
    return r;
}

ClipView polledView(SyncEngine& engine, int slot)
{
    return polled(engine, slot).view;
}

} // namespace

TEST_F(SyncEngineTest, AClipViewLandsWithItsAnalysisAndGoesWithIt)
{
    SyncEngine engine;
    engine.setJobBody(&viewBody);
    EXPECT_EQ(polledView(engine, 0).durationSec, 0.0f) << "nothing loaded";
    engine.requestLoad(0, "/clips/a.wav");
    ASSERT_TRUE(settled(engine, 0).holdsAnalysis());
    ClipView v = polledView(engine, 0);
    EXPECT_EQ(v.durationSec, 4.0f);
    EXPECT_EQ(v.secondsPerColumn, 0.01f);
    EXPECT_EQ(v.firstBeatSec, 0.3f) << "the grid starts where the result's firstBeatSec says";
    EXPECT_EQ(v.columnCount, 400);
    EXPECT_EQ(v.low[7], -20);
    EXPECT_EQ(v.high[7], 90);
    EXPECT_EQ(polledView(engine, 1).durationSec, 0.0f) << "the other slot has none";

    // A failed choice from the window leaves the slot, and so its view, as it was.
    engine.requestLoad(0, "/clips/bad.wav");
    ASSERT_TRUE(settled(engine, 0).holdsAnalysis());
    EXPECT_EQ(polledView(engine, 0).durationSec, 4.0f);

    struct Case {
        const char* what;
        void (*empty)(SyncEngine&);
    };
    // The two ways a slot loses its clip: cleared by the user, or replaced by a restore that
    // fails. A failed choice from the window, tested just above, is not one of them.
    const Case cases[] = {
        {"emptied", [](SyncEngine& e) { e.clearSlot(0); }},
        {"replaced by a restored clip that is missing", [](SyncEngine& e) { e.setState("file_a", "/clips/bad.wav"); }},
    };
    for (const Case& c : cases) {
        engine.requestLoad(0, "/clips/a.wav");
        ASSERT_TRUE(settled(engine, 0).holdsAnalysis()) << c.what;
        // Makes sure there is a view to lose; without it the row could pass on a slot that never
        // had one.
        ASSERT_EQ(polledView(engine, 0).durationSec, 4.0f) << c.what;
        c.empty(engine);
        // Clearing has nothing to wait for here, but the restore lands as a failure from the
        // worker, and the view is checked after that.
        settled(engine, 0);
        const SlotSnapshot emptied = polled(engine, 0);
        EXPECT_TRUE(emptied.view == SlotSnapshot{}.view) << c.what;
        EXPECT_FALSE(emptied.holdsAnalysis()) << c.what;
    }
}

namespace {

// A clip whose tags stated 128 BPM where the analysis found 100.
ClipResult taggedBody(const std::string& path, std::atomic<int32_t>* progress, const std::atomic<bool>* stop)
{
    // Starts from the plain result and changes just the tempo to be used, so the analysis still
    // says 100 and the two can be told apart.
    ClipResult r = viewBody(path, progress, stop);
    r.tempo.bpm = 128.0f;
    r.tempo.source = TempoSource::tags;
    return r;
}

} // namespace

TEST_F(SyncEngineTest, TheTempoInUseKeepsItsSourceUntilTheUserChangesIt)
{
    SyncEngine engine;
    engine.setJobBody(&taggedBody);
    engine.setTapClock(&fakeClock);
    struct Case {
        const char* what;
        void (*act)(SyncEngine&);
        float bpm;
        TempoSource source;
    };
    // The source turns to user only when the tempo really changes: setting 128 over 128 leaves it
    // at tags, whether by hand or from a session. Halving gives 64, taps 0.5 s apart give 60 / 0.5
    // = 120, and a session naming 90 counts as a user change too.
    const Case cases[] = {
        {"as it landed", [](SyncEngine&) {}, 128.0f, TempoSource::tags},
        {"set to the tempo it has", [](SyncEngine& e) { e.setSlotBpm(0, 128.0f); }, 128.0f, TempoSource::tags},
        {"a session with the same tempo", [](SyncEngine& e) { e.setState("session", "120|0|0|128|0|0.1|0"); }, 128.0f,
         TempoSource::tags},
        {"halved", [](SyncEngine& e) { e.setSlotBpm(0, 64.0f); }, 64.0f, TempoSource::user},
        {"tapped",
         [](SyncEngine& e) {
             fakeNow = 300.0;
             e.tapTempo(0);
             fakeNow = 300.5;
             e.tapTempo(0);
         },
         120.0f, TempoSource::user},
        {"a session with another tempo", [](SyncEngine& e) { e.setState("session", "120|0|0|90|0|0.1|0"); }, 90.0f,
         TempoSource::user},
    };
    for (const Case& c : cases) {
        // Loads the clip again for each row, so each act starts from 128 BPM taken from tags,
        // whatever the row before did.
        engine.requestLoad(0, "/clips/a.wav");
        ASSERT_TRUE(settled(engine, 0).holdsAnalysis()) << c.what;
        c.act(engine);
        const SlotSnapshot a = polled(engine, 0);
        EXPECT_FLOAT_EQ(a.analysis.bpm, c.bpm) << c.what;
        // No edit may reach the detected tempo, which stays at the 100 the analysis found.
        EXPECT_EQ(a.analysis.detectedBpm, 100.0f) << c.what;
        EXPECT_EQ(a.view.tempoSource, c.source) << c.what;
        // Runs after the poll above, so it does not affect this row. A clip tempo of 0 is outside
        // the usable range and reads as no tempo saved.
        engine.setState("session", "120|0|0|0|0|0|0"); // forget the restored tempo for the next load
    }
}
