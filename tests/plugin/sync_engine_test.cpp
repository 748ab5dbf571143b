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

constexpr std::chrono::milliseconds patience{20000};

// Holds every job at its start until the test lets it go or the job is stopped, so that queueing
// is deterministic; records the files whose jobs started and how each ended.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    int permits = 0;
    std::vector<std::string> started;
    std::vector<std::string> ended;
};
Gate gate;

PipelineResult gatedBody(const std::string& path, std::atomic<int32_t>* progress, const std::atomic<bool>* stop)
{
    {
        std::unique_lock<std::mutex> lock(gate.m);
        gate.started.push_back(path);
        gate.cv.notify_all();
        // Looks at the stop flag as often as a decoder looks at it between blocks.
        while (gate.permits == 0 && !stop->load())
            gate.cv.wait_for(lock, std::chrono::milliseconds(1));
        if (gate.permits > 0 && !stop->load())
            --gate.permits;
    }
    PipelineResult r = analyzeClipFile(path, progress, stop);
    std::lock_guard<std::mutex> lock(gate.m);
    gate.ended.push_back(r.outcome.isLoaded() ? "analysed" : r.outcome.isStopped() ? "cancelled" : "failed");
    return r;
}

PipelineResult throwingBody(const std::string&, std::atomic<int32_t>*, const std::atomic<bool>*)
{
    throw std::bad_alloc();
}

void waitForGatedJobs(size_t count)
{
    std::unique_lock<std::mutex> lock(gate.m);
    ASSERT_TRUE(gate.cv.wait_for(lock, patience, [count] { return gate.started.size() >= count; }));
}

void releaseOneJob()
{
    std::lock_guard<std::mutex> lock(gate.m);
    ++gate.permits;
    gate.cv.notify_all();
}

std::vector<std::string> gatedStarts()
{
    std::lock_guard<std::mutex> lock(gate.m);
    return gate.started;
}

std::vector<std::string> gatedEnds()
{
    std::lock_guard<std::mutex> lock(gate.m);
    return gate.ended;
}

// Waits for every requested load to land, then reads the slot as the window would.
ClipAnalysis settled(SyncEngine& engine, int slot)
{
    EXPECT_TRUE(engine.waitForLoads(patience)) << "the loads never ended";
    ClipAnalysis out{};
    engine.pollSlot(slot, &out);
    return out;
}

class SyncEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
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

    TempDir dir;
};

} // namespace

TEST_F(SyncEngineTest, LoadsAnalysesAndAppliesAClip)
{
    SyncEngine engine;
    engine.requestLoad(0, clipA().c_str());
    EXPECT_EQ(engine.getState("file_a"), clipA()) << "saved as asked, landed or not";
    const ClipAnalysis a = settled(engine, 0);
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

TEST_F(SyncEngineTest, QueuedRequestsStartByThemselvesAndANewerOneTakesTheOlderOnesPlace)
{
    SyncEngine engine;
    engine.setJobBody(&gatedBody);
    engine.requestLoad(1, clipB().c_str());
    waitForGatedJobs(1);
    engine.requestLoad(0, notAudio().c_str());
    engine.requestLoad(0, clipA().c_str()); // replaces the waiting request for slot A

    ClipAnalysis a{};
    engine.pollSlot(0, &a);
    EXPECT_EQ(a.status, statusLoading);
    EXPECT_EQ(engine.slotProgress(0), -1) << "waiting behind the other slot's job";
    EXPECT_EQ(engine.slotProgress(1), 0) << "the gated job has not started its body";
    EXPECT_EQ(engine.getState("file_a"), clipA()) << "the newest request is what a save keeps";

    // Nothing polls from here on: each job's end starts the next one.
    releaseOneJob();
    waitForGatedJobs(2);
    releaseOneJob();
    a = settled(engine, 0);
    EXPECT_EQ(gatedStarts(), (std::vector<std::string>{clipB(), clipA()})) << "the replaced file never ran";
    EXPECT_EQ(gatedEnds(), (std::vector<std::string>{"analysed", "analysed"}));
    EXPECT_STREQ(a.fileName, "minor_a_120.wav");
    EXPECT_EQ(a.status, statusReady);
    EXPECT_EQ(engine.getState("file_a"), clipA());
    EXPECT_EQ(settled(engine, 1).status, statusReady);
}

TEST_F(SyncEngineTest, AFloodOfRequestsForOneSlotLandsOnlyTheLastFile)
{
    SyncEngine engine;
    engine.setJobBody(&gatedBody);
    engine.requestLoad(0, clipB().c_str());
    waitForGatedJobs(1);
    for (int i = 0; i < 10; ++i) {
        const std::string& path = i % 2 == 0 ? clipB() : clipA();
        engine.requestLoad(0, path.c_str());
        EXPECT_EQ(engine.getState("file_a"), path);
    }
    releaseOneJob();
    const ClipAnalysis a = settled(engine, 0);
    // The first job was stopped and the last file ran alone, so no replaced file can have shown.
    EXPECT_EQ(gatedStarts(), (std::vector<std::string>{clipB(), clipA()}));
    EXPECT_EQ(gatedEnds(), (std::vector<std::string>{"cancelled", "analysed"}));
    EXPECT_STREQ(a.fileName, "minor_a_120.wav");
    EXPECT_EQ(a.status, statusReady);
    EXPECT_EQ(engine.getState("file_a"), clipA());
}

TEST_F(SyncEngineTest, AFailedLoadKeepsThePreviousAnalysis)
{
    SyncEngine engine;
    engine.requestLoad(0, clipA().c_str());
    const ClipAnalysis before = settled(engine, 0);
    ASSERT_EQ(before.hasAnalysis, 1);

    engine.requestLoad(0, notAudio().c_str());
    const ClipAnalysis after = settled(engine, 0);
    EXPECT_EQ(after.status, statusNone);
    EXPECT_EQ(after.hasAnalysis, 1);
    EXPECT_EQ(after.bpm, before.bpm);
    EXPECT_STREQ(after.fileName, before.fileName);
    EXPECT_STRNE(engine.statusMessage(), "");
    EXPECT_EQ(engine.slotFailure(0), static_cast<int32_t>(LoadFailure::unsupportedFormat));
    EXPECT_EQ(engine.slotFailure(1), -1);
    EXPECT_EQ(engine.getState("file_a"), clipA()) << "a failed request falls back to the clip in the slot";

    engine.requestLoad(0, (dir.path() + "/missing.wav").c_str());
    settled(engine, 0);
    EXPECT_STREQ(engine.statusMessage(), "cannot open file");
    EXPECT_EQ(engine.slotFailure(0), static_cast<int32_t>(LoadFailure::cannotOpen));

    engine.requestLoad(0, clipA().c_str());
    EXPECT_STREQ(engine.statusMessage(), "") << "a new request for the slot replaces its failure";
    EXPECT_EQ(engine.slotFailure(0), -1);
    settled(engine, 0);
    EXPECT_STREQ(engine.statusMessage(), "");
    EXPECT_EQ(engine.slotFailure(0), -1);
    EXPECT_EQ(engine.slotFailure(2), -1);
}

TEST_F(SyncEngineTest, AFailureStaysShownWhileTheOtherSlotLoadsAndGoesWhenItsSlotIsCleared)
{
    SyncEngine engine;
    engine.requestLoad(0, (dir.path() + "/missing.wav").c_str());
    engine.requestLoad(1, clipB().c_str());
    EXPECT_EQ(settled(engine, 1).status, statusReady);
    EXPECT_EQ(settled(engine, 0).status, statusNone);
    EXPECT_STREQ(engine.statusMessage(), "cannot open file") << "the other slot's load did not hide it";
    EXPECT_EQ(engine.getState("file_a"), "");

    // A later failure in the other slot is the one shown; clearing it shows the earlier again.
    engine.requestLoad(1, notAudio().c_str());
    settled(engine, 1);
    const std::string otherReason = engine.statusMessage();
    EXPECT_NE(otherReason, "cannot open file");
    EXPECT_NE(otherReason, "");
    EXPECT_EQ(engine.slotFailure(0), static_cast<int32_t>(LoadFailure::cannotOpen)) << "each slot keeps its own";
    EXPECT_GE(engine.slotFailure(1), 0);
    engine.clearSlot(1);
    EXPECT_EQ(engine.slotFailure(1), -1);
    EXPECT_STREQ(engine.statusMessage(), "cannot open file");
    engine.clearSlot(0);
    EXPECT_STREQ(engine.statusMessage(), "");
    EXPECT_EQ(engine.slotFailure(0), -1);
}

TEST_F(SyncEngineTest, ClearingASlotWhileItLoadsStopsTheLoadAndKeepsTheSlotEmpty)
{
    SyncEngine engine;
    engine.setJobBody(&gatedBody);
    engine.requestLoad(0, clipA().c_str());
    waitForGatedJobs(1);
    engine.clearSlot(0);
    EXPECT_EQ(engine.getState("file_a"), "");
    const ClipAnalysis a = settled(engine, 0);
    EXPECT_EQ(gatedEnds(), (std::vector<std::string>{"cancelled"}));
    EXPECT_EQ(a.hasAnalysis, 0);
    EXPECT_EQ(a.status, statusNone);
    EXPECT_EQ(engine.getState("file_a"), "");
}

TEST_F(SyncEngineTest, AWorkerThatCannotStartFailsTheRequestAtOnce)
{
    SyncEngine engine;
    engine.setThreadStarter(&refusingStarter);
    engine.requestLoad(0, clipA().c_str());
    ClipAnalysis a{};
    engine.pollSlot(0, &a);
    EXPECT_EQ(a.status, statusNone);
    EXPECT_STREQ(engine.statusMessage(), "cannot start analysis thread");
    EXPECT_EQ(engine.getState("file_a"), "");

    engine.setThreadStarter(&plainStarter);
    engine.requestLoad(1, clipB().c_str());
    EXPECT_EQ(settled(engine, 1).status, statusReady);
}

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
        SyncEngine engine;
        if (c.earlierClip) {
            engine.requestLoad(0, clipA().c_str());
            ASSERT_EQ(settled(engine, 0).hasAnalysis, 1) << c.what;
        }
        engine.setThreadStarter(c.starter);
        engine.setJobBody(c.body);
        engine.setState("file_a", c.path.c_str());
        const ClipAnalysis a = settled(engine, 0);
        EXPECT_EQ(a.status, statusMissing) << c.what;
        EXPECT_EQ(a.hasAnalysis, 0) << c.what << ": the session names another clip now";
        char name[clipFileNameBytes];
        fileNameOfPath(c.path, name);
        EXPECT_STREQ(a.fileName, name) << c.what;
        EXPECT_EQ(engine.getState("file_a"), c.path) << c.what;
        EXPECT_STREQ(engine.statusMessage(), c.reason) << c.what;
        SyncPlan plan{};
        engine.pollPlan(&plan);
        EXPECT_EQ(plan.loadedMask, 0) << c.what;
    }
}

TEST_F(SyncEngineTest, AFailedLoadFromTheWindowLeavesAMissingClipAsItWas)
{
    const std::string missing = dir.path() + "/gone.wav";
    SyncEngine engine;
    engine.setState("file_a", missing.c_str());
    engine.setState("session", "120|0|0|98.5|0|0.21|0");
    ASSERT_EQ(settled(engine, 0).status, statusMissing);

    engine.setJobBody(&gatedBody);
    engine.requestLoad(0, notAudio().c_str());
    waitForGatedJobs(1);
    EXPECT_EQ(engine.getState("file_a"), notAudio()) << "a save during the load keeps the new choice";
    EXPECT_EQ(engine.getState("session"), "120.000|0.00|0.00|0.000|0.000|0.000|0.000")
        << "the new choice has no tempo of its own yet";
    releaseOneJob();
    const ClipAnalysis a = settled(engine, 0);
    EXPECT_EQ(a.status, statusMissing);
    EXPECT_STREQ(a.fileName, "gone.wav");
    EXPECT_EQ(engine.getState("file_a"), missing);
    EXPECT_EQ(engine.getState("session"), "120.000|0.00|0.00|98.500|0.000|0.210|0.000");
    EXPECT_STREQ(engine.statusMessage(), "unsupported format");
}

TEST_F(SyncEngineTest, TheHostHandingBackAFailedWindowChoiceStartsNothing)
{
    const std::string missing = dir.path() + "/gone.wav";
    SyncEngine engine;
    engine.setState("file_a", clipA().c_str());
    ASSERT_EQ(settled(engine, 0).hasAnalysis, 1);

    // The window's load fails before the host hands its state change back.
    engine.requestLoad(0, missing.c_str());
    ASSERT_EQ(settled(engine, 0).status, statusNone);
    engine.setState("file_a", missing.c_str());
    EXPECT_EQ(engine.slotProgress(0), statusNone) << "no second load";
    const ClipAnalysis a = settled(engine, 0);
    EXPECT_EQ(a.hasAnalysis, 1) << "the earlier clip stays";
    EXPECT_EQ(engine.getState("file_a"), clipA());

    // Only that one hand-back: the same path restored again is the session's and is kept.
    engine.setState("file_a", missing.c_str());
    EXPECT_EQ(settled(engine, 0).status, statusMissing);
    EXPECT_EQ(engine.getState("file_a"), missing);
}

TEST_F(SyncEngineTest, AnExceptionInsideAJobEndsTheLoad)
{
    SyncEngine engine;
    engine.setJobBody(&throwingBody);
    engine.requestLoad(0, clipA().c_str());
    engine.requestLoad(1, clipB().c_str()); // queued behind the failing job
    EXPECT_EQ(settled(engine, 0).status, statusNone);
    EXPECT_EQ(settled(engine, 1).status, statusNone);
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
    settled(engine, 0);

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

TEST_F(SyncEngineTest, TeardownStopsTheRunningJobAndWaitsForIt)
{
    auto engine = std::make_unique<SyncEngine>();
    engine->setJobBody(&gatedBody);
    engine->requestLoad(0, clipA().c_str());
    engine->requestLoad(1, clipB().c_str());
    waitForGatedJobs(1);
    // Never released: the destructor returns only because it stopped the job and joined it.
    engine.reset();
    EXPECT_EQ(gatedStarts(), (std::vector<std::string>{clipA()})) << "the waiting request never ran";
    EXPECT_EQ(gatedEnds(), (std::vector<std::string>{"cancelled"})) << "the job ended before teardown returned";
}

namespace {

// A job that analyses nothing: every path but one naming "bad" lands as a clip with a known
// view and grid start.
PipelineResult viewBody(const std::string& path, std::atomic<int32_t>*, const std::atomic<bool>*)
{
    PipelineResult r;
    if (path.find("bad") != std::string::npos) {
        r.outcome = LoadOutcome::failed(LoadFailure::unsupportedFormat);
        return r;
    }
    r.outcome = LoadOutcome::loaded();
    r.analysis = emptyClipAnalysis();
    r.analysis.hasAnalysis = 1;
    r.analysis.status = statusReady;
    r.analysis.bpm = r.analysis.detectedBpm = 100.0f;
    r.view.firstBeatSec = 0.3f;
    r.view.durationSec = 4.0f;
    r.view.secondsPerColumn = 0.01f;
    r.view.columnCount = 400;
    r.view.low[7] = -20;
    r.view.high[7] = 90;
    return r;
}

ClipView polledView(SyncEngine& engine, int slot)
{
    ClipView v;
    std::memset(&v, 0x5a, sizeof v);
    engine.pollClipView(slot, &v);
    return v;
}

} // namespace

TEST_F(SyncEngineTest, AClipViewLandsWithItsAnalysisAndGoesWithIt)
{
    SyncEngine engine;
    engine.setJobBody(&viewBody);
    EXPECT_EQ(polledView(engine, 0).durationSec, 0.0f) << "nothing loaded";
    engine.requestLoad(0, "/clips/a.wav");
    ASSERT_EQ(settled(engine, 0).hasAnalysis, 1);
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
    ASSERT_EQ(settled(engine, 0).hasAnalysis, 1);
    EXPECT_EQ(polledView(engine, 0).durationSec, 4.0f);

    struct Case {
        const char* what;
        void (*empty)(SyncEngine&);
    };
    const Case cases[] = {
        {"emptied", [](SyncEngine& e) { e.clearSlot(0); }},
        {"replaced by a restored clip that is missing", [](SyncEngine& e) { e.setState("file_a", "/clips/bad.wav"); }},
    };
    for (const Case& c : cases) {
        engine.requestLoad(0, "/clips/a.wav");
        ASSERT_EQ(settled(engine, 0).hasAnalysis, 1) << c.what;
        ASSERT_EQ(polledView(engine, 0).durationSec, 4.0f) << c.what;
        c.empty(engine);
        settled(engine, 0);
        v = polledView(engine, 0);
        const ClipView zero{};
        EXPECT_EQ(std::memcmp(&v, &zero, sizeof v), 0) << c.what;
    }
    v = polledView(engine, 5);
    const ClipView zero{};
    EXPECT_EQ(std::memcmp(&v, &zero, sizeof v), 0) << "a bad slot";
    engine.pollClipView(0, nullptr);
}

namespace {

// A clip whose tags stated 128 BPM where the analysis found 100.
PipelineResult taggedBody(const std::string& path, std::atomic<int32_t>* progress, const std::atomic<bool>* stop)
{
    PipelineResult r = viewBody(path, progress, stop);
    r.analysis.bpm = 128.0f;
    r.view.tempoSource = TempoSource::tags;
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
        engine.requestLoad(0, "/clips/a.wav");
        ASSERT_EQ(settled(engine, 0).hasAnalysis, 1) << c.what;
        c.act(engine);
        ClipAnalysis a{};
        engine.pollSlot(0, &a);
        EXPECT_FLOAT_EQ(a.bpm, c.bpm) << c.what;
        EXPECT_EQ(a.detectedBpm, 100.0f) << c.what;
        EXPECT_EQ(polledView(engine, 0).tempoSource, c.source) << c.what;
        engine.setState("session", "120|0|0|0|0|0|0"); // forget the restored tempo for the next load
    }
}
