// One idle tick without a window: clock, pointer-left check, glows, polling order, outcome
// messages and their life on the status line, and when a tick asks for a frame.
#include "loading/load_outcome.hpp"
#include "ui/animation_clock.hpp"
#include "ui/idle_tick.hpp"
#include "ui/pointer.hpp"
#include "ui/status_line.hpp"

#include "fake_plugin.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tandro;
using namespace tandro::ui;
using tandro_test::FakeClock;
using tandro_test::FakePlugin;
using tandro_test::FakePointer;

// The bpm serves as both the tempo in use and the detected one. Root and mode are plain numbers:
// the outcome table expects 9 and 1 to read "A MIN", and 0 and 0 to read "C MAJ". Fields not set
// here, the view among them, keep their defaults, so a test that needs a duration sets it
// afterwards.
SlotSnapshot analysed(float bpm, int32_t root, int32_t mode, float keyConfidence)
{
    SlotSnapshot s;
    s.state = SlotState::ready;
    std::snprintf(s.fileName, sizeof s.fileName, "%s", "take.wav");
    ClipAnalysis& c = s.analysis;
    c.bpm = c.detectedBpm = bpm;
    c.keyRoot = root;
    c.keyMode = mode;
    c.keyConfidence = keyConfidence;
    c.hasAnalysis = true;
    return s;
}

// Leaves the analysis at its default, as for a first load into an empty panel. A reload over an
// earlier clip has to be built by hand, as one row of the outcome table does.
SlotSnapshot loadingSlot(int32_t progressPercent)
{
    SlotSnapshot s;
    s.state = SlotState::loading;
    s.progressPercent = progressPercent;
    return s;
}

// Changes the failure code and nothing else. The state, file name and analysis of `held` survive,
// so a failed reload can still have state ready. `held` is a copy, which leaves the caller's
// snapshot as it was.
SlotSnapshot failedSlot(SlotSnapshot held, int32_t failure)
{
    held.failure = failure;
    return held;
}

constexpr WindowSize defaultSize{756, 507};

// One tick against a window that has painted nothing yet; returns whether a frame is due.
bool tick(WindowState& w, FakeClock& clock, FakePointer& pointer, FakePlugin* plugin)
{
    // The comparison frame is a fresh FrameContent on each call, so the returned value says
    // nothing about change since the previous tick. Tests about repaints go through
    // PaintedScene::nextTick instead. `plugin` may be null, which stands for a window without its
    // plug-in.
    return runIdleTick(w, FrameContent{}, defaultSize, clock, pointer, plugin);
}

// The elapsed time is used as the step only when it is above zero and below half a second;
// otherwise the step is 0.016. From 100.0 to 100.03 gives 0.03, while 100.0 to 100.5 already falls
// back, as do a stall and a clock that went backwards.
TEST(AnimationClock, StepsByElapsedTimeOrByTheFallbackStep)
{
    struct Case {
        const char* what;
        float last;
        double now;
        float step;
    };
    const Case cases[] = {
        {"first tick: dt is the whole clock reading", 0.0f, 1800.25, 0.016f},
        {"regular tick", 100.0f, 100.03, 0.03f},
        {"stalled loop", 100.0f, 100.7, 0.016f},
        {"exactly half a second", 100.0f, 100.5, 0.016f},
        {"clock stepped back", 100.0f, 99.0, 0.016f},
        {"no time passed", 100.0f, 100.0, 0.016f},
    };
    for (const Case& c : cases) {
        float last = c.last;
        // Starts away from zero to show that the step is added to the running time and does not
        // replace it.
        float anim = 5.0f;
        advanceAnimationClock(c.now, last, anim);
        EXPECT_NEAR(anim - 5.0f, c.step, 1e-4f) << c.what;
        // The last reading moves on even when the fallback step was used. If it stayed at 100.0
        // after a stall, each later tick would again see more than half a second and the clock
        // would be stuck on 0.016 steps.
        EXPECT_EQ(last, static_cast<float>(c.now)) << c.what;
    }
}

TEST(AnimationClock, MonotonicSecondsNeverRunBackwards)
{
    const double a = monotonicSeconds();
    const double b = monotonicSeconds();
    // Equality is allowed because two readings taken back to back can fall on the same clock
    // value.
    EXPECT_GT(a, 0.0);
    EXPECT_GE(b, a);
}

// Each tick closes 22 percent of the gap to full, so after n ticks a glow that began at zero
// stands at 1 - 0.78^n. Ten ticks give 1 - 0.083 = 0.917. Targets 0 and 1 are the panels, 2 is the
// button and -1 means nothing is lit.
TEST(HoverGlow, RisesTwentyTwoPercentATickAndDecaysByPointSevenEight)
{
    float panels[2] = {0.0f, 0.0f};
    float button = 0.0f;
    for (int i = 0; i < 10; ++i)
        stepHoverGlows(0, panels, button);
    EXPECT_NEAR(panels[0], 1.0f - std::pow(0.78f, 10.0f), 1e-5f);
    EXPECT_NEAR(panels[0], 0.917f, 1e-3f);
    EXPECT_EQ(panels[1], 0.0f);
    EXPECT_EQ(button, 0.0f);
    const float lit = panels[0];
    stepHoverGlows(-1, panels, button);
    EXPECT_NEAR(panels[0], lit * 0.78f, 1e-6f);
    // Moving to the button lights it from zero to 0.22 while the panel left behind keeps decaying
    // in the same call, which is why the panel has now lost two factors of 0.78.
    stepHoverGlows(2, panels, button);
    EXPECT_NEAR(button, 0.22f, 1e-6f);
    EXPECT_NEAR(panels[0], lit * 0.78f * 0.78f, 1e-6f);
}

// Shown at 10.0, the message ends at 12.6, and its strength is the time left divided by 0.4, held
// between 0 and 1. At 12.4 there is 0.2 s left, hence 0.5; at 12.5 there is 0.1 s left, hence
// 0.25. A reading of 9.0, before the message was shown, still gives full strength.
TEST(StatusMessage, FullForTwoPointTwoSecondsThenFadesOutByTwoPointSix)
{
    char line[128];
    double until = 0.0;
    // Begins as the opposite tone, so the check below fails unless showStatus really writes it.
    StatusTone tone = StatusTone::failure;
    showStatus(line, until, tone, "TODO LISTO", StatusTone::info, 10.0);
    EXPECT_EQ(tone, StatusTone::info);
    struct Case {
        double at;
        float alpha;
    };
    const Case cases[] = {{10.0, 1.0f}, {12.2, 1.0f}, {12.4, 0.5f}, {12.5, 0.25f}, {12.6, 0.0f}, {13.0, 0.0f},
                          {9.0, 1.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(statusAlpha(line, until, c.at), c.alpha, 1e-4f) << c.at;
    char empty[128] = {};
    // An empty line has no strength even though its end time lies 90 s ahead: the text is checked
    // as well as the clock.
    EXPECT_EQ(statusAlpha(empty, 100.0, 10.0), 0.0f);
}

// The buffer holds 128 characters including the terminator, so 127 of the 300 remain. The cut
// shortens neither the tone nor the end time, which are set as for a short message.
TEST(StatusMessage, CutTo127Characters)
{
    char line[128];
    double until = 0.0;
    const std::string longText(300, 'x');
    StatusTone tone = StatusTone::info;
    showStatus(line, until, tone, longText.c_str(), StatusTone::failure, 1.0);
    EXPECT_EQ(tone, StatusTone::failure);
    EXPECT_EQ(std::string(line), std::string(127, 'x'));
    EXPECT_DOUBLE_EQ(until, 1.0 + 2.6);
}

// The near edges belong to the window and the far ones do not. With the origin at (100, 50), x
// runs from 100 to 855 and y from 50 to 556; x = 856 (100 + 756) and y = 557 (50 + 507) are
// already outside.
TEST(PointerPresence, OutsideWhenLeftAboveOrAtTheFarEdges)
{
    struct Case {
        int x, y;
        PointerPlace place;
    };
    // Client area at (100, 50), 756 x 507.
    const Case cases[] = {{100, 50, PointerPlace::inside},  {855, 556, PointerPlace::inside},
                          {99, 300, PointerPlace::outside}, {300, 49, PointerPlace::outside},
                          {856, 300, PointerPlace::outside}, {300, 557, PointerPlace::outside}};
    for (const Case& c : cases)
        EXPECT_EQ(classifyPointer(c.x, c.y, 100, 50, 756, 507), c.place) << c.x << "," << c.y;
}

// The two slots are given different contents, so a swapped index or a partly copied snapshot shows
// up. The fake logs a call's name with the slot digit appended, which makes the order readable as
// text.
TEST(IdleTick, PollsPlanThenBothSlotsThenPlayheadsAndKeepsWhatTheyGave)
{
    WindowState w;
    FakeClock clock;
    FakePointer pointer;
    FakePlugin plugin;
    plugin.plan.targetBpm = 124.5f;
    plugin.slots[0] = loadingSlot(55);
    plugin.slots[1] = analysed(120.0f, 0, 0, 1.0f);
    plugin.slots[1].view.durationSec = 6.0f;
    plugin.slots[1].view.high[3] = 42;
    plugin.slots[1].failure = 7;
    plugin.playheads[1] = 2.5f;
    tick(w, clock, pointer, &plugin);
    const std::vector<std::string> expected = {"plan", "slot0", "slot1", "playhead0", "playhead1"};
    // An assertion that ends the test, since the loop below reads exactly five log entries.
    ASSERT_EQ(plugin.callCount, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(plugin.calls[i], expected[static_cast<size_t>(i)]);
    EXPECT_EQ(w.planCopy.targetBpm, 124.5f);
    for (int slot = 0; slot < 2; ++slot)
        EXPECT_TRUE(w.slotCopy[slot] == plugin.slots[slot]) << slot << ": copied whole";
    EXPECT_EQ(w.slotCopy[1].view.high[3], 42);
    EXPECT_EQ(w.slotCopy[0].progressPercent, 55);
}

// Each row is one tick at time 50.0 with the given slots and awaiting flags. A flag is cleared
// once its slot is no longer loading, with success or failure alike, and stays at 1 while the load
// runs. When both slots finish in the same tick the later one, slot 1, overwrites the line, even
// if slot 0 failed.
TEST(IdleTick, OutcomeMessagesOfFinishedLoads)
{
    constexpr StatusTone info = StatusTone::info;
    constexpr StatusTone failure = StatusTone::failure;
    struct Case {
        const char* what;
        SlotSnapshot slot0, slot1;
        int32_t awaiting0, awaiting1;
        const char* line;
        StatusTone tone;
        int32_t awaitingAfter0, awaitingAfter1;
    };
    const SlotSnapshot loading = loadingSlot(40);
    const SlotSnapshot empty{};
    const int32_t tooLong = static_cast<int32_t>(LoadFailure::tooLong);
    const int32_t unsupported = static_cast<int32_t>(LoadFailure::unsupportedFormat);
    const SlotSnapshot failed = failedSlot(empty, tooLong);
    // The state here is ready and an analysis is present, so only the failure code tells this
    // apart from a success. The expected text shows that the failure takes precedence over the
    // analysis that was kept.
    const SlotSnapshot failedKeepsEarlier = failedSlot(analysed(100.0f, 2, 0, 0.9f), unsupported);
    SlotSnapshot missing;
    missing.state = SlotState::missing;
    std::snprintf(missing.fileName, sizeof missing.fileName, "%s", "gone.wav");
    // Missing clip and failure code together: the reason of the failed load is reported, whereas a
    // missing clip without a code gives the plain "ERROR" text.
    const SlotSnapshot failedKeepsMissing = failedSlot(missing, tooLong);
    const Case cases[] = {
        {"success, even with an unsure key", analysed(128.04f, 9, 1, 0.1f), loading, 1, 0, "128.0 BPM  A MIN", info,
         0, 0},
        {"failure into an empty panel", failed, loading, 1, 0, "PISTA A: DURA MAS DE 10 MINUTOS", failure, 0, 0},
        {"failed reload keeps the earlier analysis, and says so", failedKeepsEarlier, loading, 1, 0,
         "PISTA A: FORMATO NO ADMITIDO", failure, 0, 0},
        {"failure in panel B", loading, failedKeepsEarlier, 0, 1, "PISTA B: FORMATO NO ADMITIDO", failure, 0, 0},
        {"failure into a missing clip's panel", failedKeepsMissing, loading, 1, 0, "PISTA A: DURA MAS DE 10 MINUTOS",
         failure, 0, 0},
        {"stopped without a reason", empty, loading, 1, 0, "PISTA A: ERROR", failure, 0, 0},
        {"stopped with a missing clip kept", missing, loading, 1, 0, "PISTA A: ERROR", failure, 0, 0},
        {"both end in one tick: slot 1 wins", analysed(128.0f, 9, 1, 0.9f), analysed(90.0f, 0, 0, 0.9f), 1, 1,
         "90.0 BPM  C MAJ", info, 0, 0},
        {"both end in one tick, slot 0 failing: slot 1 wins", failed, analysed(90.0f, 0, 0, 0.9f), 1, 1,
         "90.0 BPM  C MAJ", info, 0, 0},
        {"still loading: nothing yet", loading, loadingSlot(-1), 1, 1, "", info, 1, 1},
        {"still loading over an earlier clip: nothing yet", loading, [] {
             // Holds a complete analysis while its state is loading. A message chosen by the
             // presence of an analysis would announce the old clip's 90 BPM as a new result.
             SlotSnapshot s = analysed(90.0f, 0, 0, 0.9f);
             s.state = SlotState::loading;
             return s;
         }(), 0, 1, "", info, 0, 1},
        {"not awaited: nothing", failedKeepsEarlier, loading, 0, 0, "", info, 0, 0},
    };
    for (const Case& c : cases) {
        WindowState w;
        FakeClock clock;
        clock.now = 50.0;
        FakePointer pointer;
        FakePlugin plugin;
        plugin.slots[0] = c.slot0;
        plugin.slots[1] = c.slot1;
        // The flags must be set before the tick, because only an awaited slot may produce a
        // message; the last row leaves both at 0 and expects silence despite a failure.
        w.awaitingResult[0] = c.awaiting0;
        w.awaitingResult[1] = c.awaiting1;
        tick(w, clock, pointer, &plugin);
        EXPECT_STREQ(w.statusLine, c.line) << c.what;
        EXPECT_EQ(w.statusTone, c.tone) << c.what;
        EXPECT_EQ(w.awaitingResult[0], c.awaitingAfter0) << c.what;
        EXPECT_EQ(w.awaitingResult[1], c.awaitingAfter1) << c.what;
        // A message shown at 50.0 lasts until 52.6. Rows without one expect the end time to be
        // untouched at 0.
        EXPECT_DOUBLE_EQ(w.statusUntil, c.line[0] != '\0' ? 52.6 : 0.0) << c.what;
    }
}

// Runs without a plug-in, so nothing but the pointer check can alter the hover. The read count
// matters too: the pointer is queried once when something is lit and not at all when the target is
// -1.
TEST(IdleTick, PointerLeavingTheWindowClearsTheHoverOnlyWhenTheReadSucceeds)
{
    struct Case {
        int32_t hover;
        PointerPlace place;
        int32_t after;
        int reads;
    };
    const Case cases[] = {
        {0, PointerPlace::outside, -1, 1},
        {2, PointerPlace::outside, -1, 1},
        {1, PointerPlace::inside, 1, 1},
        {0, PointerPlace::unknown, 0, 1}, // a failed read changes nothing
        {-1, PointerPlace::outside, -1, 0}, // nothing lit: no read at all
    };
    for (const Case& c : cases) {
        WindowState w;
        w.hoverTarget = c.hover;
        FakeClock clock;
        FakePointer pointer;
        pointer.place = c.place;
        tick(w, clock, pointer, nullptr);
        EXPECT_EQ(w.hoverTarget, c.after);
        EXPECT_EQ(pointer.reads, c.reads);
    }
}

// The pointer stays inside by default, so the hover on panel A survives all ten ticks and its glow
// reaches the same 0.917 as in the glow test. The awaiting flag has to stay set: with no poll
// there is no result to report, and the load may still finish later.
TEST(IdleTick, WithoutThePluginOnlyClockAndGlowsMove)
{
    WindowState w;
    w.hoverTarget = 0;
    w.awaitingResult[0] = 1;
    FakeClock clock;
    clock.now = 10.0;
    FakePointer pointer;
    for (int i = 0; i < 10; ++i) {
        clock.now += 0.03;
        tick(w, clock, pointer, nullptr);
    }
    EXPECT_NEAR(w.panelGlow[0], 0.917f, 1e-3f);
    // First tick 0.016, then nine of 0.03.
    EXPECT_NEAR(w.animTime, 0.016f + 9 * 0.03f, 1e-3f);
    EXPECT_TRUE(w.slotCopy[0] == SlotSnapshot{}) << "nothing polled";
    EXPECT_EQ(w.awaitingResult[0], 1);
    EXPECT_STREQ(w.statusLine, "");
}

// A window that has painted its last frame: clip A analysed, clip B loading at 10 %, the
// message of the file choice on the status line.
struct PaintedScene {
    WindowState w;
    FakeClock clock;
    FakePointer pointer;
    FakePlugin plugin;
    WindowSize size = defaultSize;
    // What the window last drew. Ticks compare against this, so it must be renewed through paint()
    // after a due frame; otherwise the following ticks would go on reporting the same change.
    FrameContent painted;

    // The tick has to come before paint(), since it is the tick that copies the plug-in's plan and
    // slots into the window state from which the frame is taken. The message is shown at 100.0, so
    // it is at full strength until 102.2 and gone at 102.6, a span the longer tests have to allow
    // for.
    PaintedScene()
    {
        plugin.plan.targetBpm = 120.0f;
        plugin.slots[0] = analysed(120.0f, 9, 1, 0.9f);
        plugin.slots[1] = loadingSlot(10);
        clock.now = 100.0;
        showStatus(w.statusLine, w.statusUntil, w.statusTone, "ANALIZANDO", StatusTone::info, clock.now);
        EXPECT_TRUE(tick(w, clock, pointer, &plugin)) << "the first frame";
        paint();
    }
    void paint() { painted = frameContentOf(w, size.width, size.height, clock.now); }
    // Advances time by 30 ms and runs one tick, but does not paint. The caller decides, so a test
    // can look at the state between a due frame and its painting.
    bool nextTick()
    {
        clock.now += 0.03;
        return runIdleTick(w, painted, size, clock, pointer, &plugin);
    }
};

// Every row gets its own scene and makes one change before a single tick, so a due frame can only
// come from that change.
TEST(IdleTickFrames, AFrameOnlyWhenWhatTheWindowShowsChanges)
{
    struct Case {
        const char* what;
        std::function<void(PaintedScene&)> change;
        bool frameDue;
    };
    // Some rows rest on details. Byte 100 of the file name lies behind the terminator of
    // "take.wav" and is not drawn. A glow of 0.4 of a step is still step zero. A second on, the
    // message has about 1.57 s left, more than the 0.4 s fade, while 2.3 s on it has 0.27 s and is
    // fading. The animation clock alone changes nothing because clip B is loading, so the button
    // has no pulse.
    const Case cases[] = {
        {"nothing", [](PaintedScene&) {}, false},
        {"the plan is recomputed to the same values", [](PaintedScene& s) { s.plugin.plan.revision += 7; }, false},
        {"the plan's target tempo", [](PaintedScene& s) { s.plugin.plan.targetBpm = 124.5f; }, true},
        {"the plan's shift of clip B", [](PaintedScene& s) { s.plugin.plan.shiftB = -3.0f; }, true},
        {"clip B lands", [](PaintedScene& s) { s.plugin.slots[1] = analysed(90.0f, 0, 0, 0.9f); }, true},
        {"clip A's tempo", [](PaintedScene& s) { s.plugin.slots[0].analysis.bpm = 121.0f; }, true},
        {"clip A's tempo becomes reliable", [](PaintedScene& s) { s.plugin.slots[0].analysis.tempoReliable = true; },
         true},
        {"clip A's file name", [](PaintedScene& s) { s.plugin.slots[0].fileName[0] = 'x'; }, true},
        {"clip A's file name, past its end", [](PaintedScene& s) { s.plugin.slots[0].fileName[100] = 'x'; }, false},
        {"clip A's view lands", [](PaintedScene& s) { s.plugin.slots[0].view.durationSec = 6.0f; }, true},
        {"one waveform column of clip B", [](PaintedScene& s) { s.plugin.slots[1].view.low[1000] = -3; }, true},
        {"clip B's beat grid start", [](PaintedScene& s) { s.plugin.slots[1].view.firstBeatSec = 0.25f; }, true},
        {"clip A's key in use", [](PaintedScene& s) { s.plugin.slots[0].view.keyInUse.root = 4; }, true},
        {"the same progress", [](PaintedScene& s) { s.plugin.slots[1].progressPercent = 10; }, false},
        {"a progress value", [](PaintedScene& s) { s.plugin.slots[1].progressPercent = 55; }, true},
        {"clip A missing", [](PaintedScene& s) { s.plugin.slots[0].state = SlotState::missing; }, true},
        {"the pointer onto panel A: its glow moves", [](PaintedScene& s) { s.w.hoverTarget = 0; }, true},
        {"the pointer onto the button: its glow moves", [](PaintedScene& s) { s.w.hoverTarget = 2; }, true},
        {"a hover glow below one step", [](PaintedScene& s) { s.w.panelGlow[1] = 0.4f / glowSteps; }, false},
        {"the message a second later, still at full strength", [](PaintedScene& s) { s.clock.now += 1.0; },
         false},
        {"the message fading", [](PaintedScene& s) { s.clock.now += 2.3; }, true},
        {"the message over", [](PaintedScene& s) { s.clock.now += 3.0; }, true},
        {"a new message", [](PaintedScene& s) { showStatus(s.w.statusLine, s.w.statusUntil, s.w.statusTone, "TODO LISTO", StatusTone::info, s.clock.now); },
         true},
        {"the same words as a failure",
         [](PaintedScene& s) { showStatus(s.w.statusLine, s.w.statusUntil, s.w.statusTone, "ANALIZANDO", StatusTone::failure, s.clock.now - 0.03); },
         true},
        {"a failure of clip A's reload", [](PaintedScene& s) { s.plugin.slots[0].failure = 7; }, true},
        {"the window resized", [](PaintedScene& s) { s.size = WindowSize{900, 600}; }, true},
        {"the animation clock without the pulse", [](PaintedScene& s) { s.w.animTime += 10.0f; }, false},
    };
    for (const Case& c : cases) {
        PaintedScene s;
        c.change(s);
        EXPECT_EQ(s.nextTick(), c.frameDue) << c.what;
    }
}

// A hundred ticks cover 3 s, which takes in the fade of the scene's message as well. By the last
// tick both the message and the glow have settled, so that tick must ask for nothing.
TEST(IdleTickFrames, AHoverGlowCostsFramesOnlyWhileItVisiblyMoves)
{
    PaintedScene s;
    s.w.hoverTarget = 0;
    int frames = 0;
    // Starts as true so that the final check can pass only if the last tick itself returned false.
    bool lastDue = true;
    for (int i = 0; i < 100; ++i) {
        lastDue = s.nextTick();
        if (lastDue) {
            s.paint();
            ++frames;
        }
    }
    EXPECT_GT(frames, 10) << "the glow rises over many ticks";
    EXPECT_LT(frames, 100);
    EXPECT_FALSE(lastDue);
    // The glow approaches 1 without having to hit it; being within one visible step is enough for
    // frames to stop.
    EXPECT_NEAR(s.w.panelGlow[0], 1.0f, 1.0f / glowSteps);
}

// The pulse starts once both clips are ready. The measured second ends well before the message
// begins to fade at 102.2, and no glow is moving, so the frames counted belong to the pulse alone.
TEST(IdleTickFrames, ThePulseOfTheActiveButtonRunsAtItsOwnFrameRate)
{
    PaintedScene s;
    s.plugin.slots[1] = analysed(90.0f, 0, 0, 0.9f);
    EXPECT_TRUE(s.nextTick()) << "both ready";
    s.paint();
    int frames = 0;
    const float start = s.w.animTime;
    // Measured in animation time, which each tick moves by 0.03, so the loop ends whether or not a
    // frame is due.
    while (s.w.animTime - start < 1.0f) { // ticks of 30 ms over one second of animation
        if (s.nextTick()) {
            s.paint();
            ++frames;
        }
    }
    // One frame either way is allowed, because the second may begin and end anywhere within a
    // pulse step.
    EXPECT_GE(frames, static_cast<int>(pulseFramesPerSec) - 1);
    EXPECT_LE(frames, static_cast<int>(pulseFramesPerSec) + 1);
}

TEST(IdleTickFrames, APulseFrameChangesNothingButThePulse)
{
    PaintedScene s;
    s.plugin.slots[1] = analysed(90.0f, 0, 0, 0.9f);
    EXPECT_TRUE(s.nextTick());
    s.paint();
    const FrameContent before = s.painted;
    // Skips the ticks that fall in the same pulse step and stops at the first one that asks for a
    // frame, leaving that frame unpainted for the comparison below.
    while (!s.nextTick()) {
    }
    const FrameContent pulse = frameContentOf(s.w, s.size.width, s.size.height, s.clock.now);
    EXPECT_NE(pulse.pulseStep, before.pulseStep);
    // The two comparisons differ on purpose: the pulse is an overlay, so the content layer counts
    // as the same while the frame as a whole does not.
    EXPECT_TRUE(sameApartFromOverlays(before, pulse));
    EXPECT_FALSE(sameFrame(before, pulse));

    s.w.buttonGlow = 0.5f;
    EXPECT_FALSE(sameApartFromOverlays(before, frameContentOf(s.w, s.size.width, s.size.height, s.clock.now)))
        << "the button's glow is in the content layer";
}

// Clip B is still loading here, so there is no button pulse to mix with the playhead's frames.
TEST(IdleTickFrames, APlayingClipCostsFramesAtTheAnimationRateOverTheContentLayerAndAStoppedOneNone)
{
    PaintedScene s;
    s.plugin.slots[0].view.durationSec = 6.0f;
    // Without this jump the message would start to fade while frames are being counted. The gap of
    // over half a second makes the next animation step 0.016, which does no harm here.
    s.clock.now += 3.0; // the status message is over: nothing else moves
    EXPECT_TRUE(s.nextTick()) << "clip A's view lands";
    s.paint();
    // Counts the frames over a second of ticks, the playhead (if playing) moving with the clock.
    const auto framesInASecond = [&s](bool playing) {
        int frames = 0;
        const float start = s.w.animTime;
        while (s.w.animTime - start < 1.0f) {
            // Wraps at the clip's 6 s, so the position stays within the duration and maps to a
            // column.
            if (playing)
                s.plugin.playheads[0] = std::fmod(s.w.animTime, 6.0f);
            if (s.nextTick()) {
                // Copied before paint() overwrites it, to compare the old frame with the new one.
                const FrameContent before = s.painted;
                s.paint();
                EXPECT_TRUE(sameApartFromOverlays(before, s.painted)) << "the content layer stays";
                ++frames;
            }
        }
        return frames;
    };
    EXPECT_EQ(framesInASecond(false), 0) << "audition off";
    const int playing = framesInASecond(true);
    EXPECT_GE(playing, static_cast<int>(pulseFramesPerSec) - 1);
    EXPECT_LE(playing, static_cast<int>(pulseFramesPerSec) + 1);
    EXPECT_GE(s.painted.playheadColumn[0], 0);
    EXPECT_EQ(s.painted.playheadColumn[1], -1);

    // A negative position means not playing. It has to take effect on the very next tick, without
    // waiting for the next animation frame as a moving playhead does.
    s.plugin.playheads[0] = -1.0f;
    EXPECT_TRUE(s.nextTick()) << "the stop takes the line away at once";
    s.paint();
    EXPECT_EQ(s.painted.playheadColumn[0], -1);
    EXPECT_EQ(framesInASecond(false), 0) << "stopped: no frames again";
}

// The toggle is part of the content layer, unlike the pulse and the playhead, so a change of its
// state must fail the comparison that ignores overlays.
TEST(IdleTickFrames, TheListenToggleRepaintsTheContentLayerWhenItsStateOrGlowMoves)
{
    PaintedScene s;
    s.w.auditionOn = 1; // as the host's parameter change sets it
    EXPECT_TRUE(s.nextTick());
    // Taken before paint(), while s.painted still holds the frame with the toggle off.
    const FrameContent on = frameContentOf(s.w, s.size.width, s.size.height, s.clock.now);
    EXPECT_FALSE(sameApartFromOverlays(s.painted, on));
    s.paint();
    EXPECT_FALSE(s.nextTick());
    // Target 3 raises the toggle's own glow; the checks below make sure that neither a panel nor
    // the button lights up with it.
    s.w.hoverTarget = 3; // the pointer onto the toggle
    EXPECT_TRUE(s.nextTick());
    EXPECT_GT(s.w.listenGlow, 0.0f);
    EXPECT_EQ(s.w.panelGlow[0], 0.0f);
    EXPECT_EQ(s.w.buttonGlow, 0.0f);
}

} // namespace
