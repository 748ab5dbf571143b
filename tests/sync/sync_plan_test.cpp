/*
 * Checks the arithmetic that turns two clip analyses and a set of inputs into a SyncPlan: stretch
 * ratios, target tempo and flags. It also covers average, tapped and corrected tempos, and plain
 * settings used without a host. The two helpers build a usable analysis and usable inputs, and a
 * test then changes the fields it is about. recomputePlan updates the plan in place, so the
 * revision carries on from call to call.
 */
#include "sync/sync_plan.hpp"
#include "sync/tap_tempo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tandro;

namespace {

ClipAnalysis analysed(float bpm, int32_t keyRoot = 0)
{
    ClipAnalysis c = emptyClipAnalysis();
    c.hasAnalysis = 1;
    c.detectedBpm = bpm;
    c.bpm = bpm;
    c.keyRoot = keyRoot;
    return c;
}

// The braces zero the rest, so the shifts are 0 and the transport stands still unless a test says
// otherwise.
PlanInputs inputs(float projectBpm = 120.0f, float follow = 0.0f, float hostTempo = 0.0f)
{
    PlanInputs in{};
    in.hostTempo = hostTempo;
    in.hostBeatsPerBar = 4;
    in.hostBeatType = 4;
    in.projectBpm = projectBpm;
    in.followProject = follow;
    return in;
}

} // namespace

TEST(SyncPlan, RatiosFoldIntoThreeQuartersToOneAndAHalf)
{
    struct Case { float clipBpm; float ratio; };
    const Case cases[] = {
        {100.0f, 1.2f}, {170.0f, 1.4117647f}, {60.0f, 1.0f}, {80.0f, 1.5f}, {160.0f, 0.75f}, {240.0f, 1.0f},
    };
    for (const Case& c : cases) {
        ClipAnalysis clips[2] = {analysed(c.clipBpm), emptyClipAnalysis()};
        SyncPlan plan{};
        recomputePlan(plan, inputs(120.0f), clips);
        EXPECT_FLOAT_EQ(plan.ratio[0], c.ratio) << "clip tempo " << c.clipBpm;
        EXPECT_EQ(plan.ratio[1], 1.0f);
        EXPECT_TRUE(plan.loaded[0]);
        EXPECT_FALSE(plan.loaded[1]);
    }
}

// The second clip has a tempo of 100 but no analysis, so it counts as empty and keeps the neutral
// ratio 1.
TEST(SyncPlan, ClipTempoFallsBackToDetectedAndNeedsAnAnalysis)
{
    ClipAnalysis userZero = analysed(100.0f);
    userZero.bpm = 0.5f; // tempo in use unusable: the detected tempo counts
    ClipAnalysis noAnalysis = analysed(100.0f);
    noAnalysis.hasAnalysis = 0;
    ClipAnalysis clips[2] = {userZero, noAnalysis};
    SyncPlan plan{};
    recomputePlan(plan, inputs(120.0f), clips);
    EXPECT_FLOAT_EQ(plan.ratio[0], 1.2f);
    EXPECT_EQ(plan.ratio[1], 1.0f);
    EXPECT_TRUE(plan.loaded[0]);
    EXPECT_FALSE(plan.loaded[1]);
}

// followHost tells what was asked for, not where the target came from: it stays true when the
// host's tempo is unusable and Project BPM steps in. The setting is a float used as a switch, off
// at 0.4 and on at 0.7.
TEST(SyncPlan, TargetFollowsTheHostOnlyWhenAskedAndKnown)
{
    struct Case { float follow; float host; float target; bool followHost; };
    const Case cases[] = {
        {1.0f, 0.0f, 133.0f, true},   // follow on, no host tempo: Project BPM, still following
        {0.4f, 128.0f, 133.0f, false}, // follow off
        {0.7f, 128.0f, 128.0f, true},
        {1.0f, 1.0f, 133.0f, true},   // a host tempo of 1 is not usable
    };
    for (const Case& c : cases) {
        ClipAnalysis clips[2] = {emptyClipAnalysis(), emptyClipAnalysis()};
        SyncPlan plan{};
        PlanInputs in = inputs(133.0f, c.follow, c.host);
        in.shiftA = -2.0f;
        in.shiftB = 3.5f;
        in.hostPlaying = true;
        in.hostBeatsPerBar = 7;
        in.hostBeatType = 8;
        recomputePlan(plan, in, clips);
        EXPECT_EQ(plan.targetBpm, c.target) << "follow " << c.follow << " host " << c.host;
        EXPECT_EQ(plan.followHost, c.followHost);
        EXPECT_EQ(plan.hostBpm, c.host);
        EXPECT_FALSE(plan.loaded[0]);
        EXPECT_FALSE(plan.loaded[1]);
        EXPECT_EQ(plan.ratio[0], 1.0f);
        EXPECT_EQ(plan.ratio[1], 1.0f);
        EXPECT_EQ(plan.shiftA, -2.0f);
        EXPECT_EQ(plan.shiftB, 3.5f);
        EXPECT_TRUE(plan.playing);
        EXPECT_EQ(plan.beatsPerBar, 7);
        EXPECT_EQ(plan.beatType, 8);
    }
}

TEST(SyncPlan, EachSlotsFlagSaysWhetherItHoldsAnAnalysis)
{
    struct Case { bool a, b; };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        ClipAnalysis clips[2] = {c.a ? analysed(100.0f) : emptyClipAnalysis(),
                                 c.b ? analysed(100.0f) : emptyClipAnalysis()};
        SyncPlan plan{};
        recomputePlan(plan, inputs(), clips);
        EXPECT_EQ(plan.loaded[0], c.a) << c.a << c.b;
        EXPECT_EQ(plan.loaded[1], c.b) << c.a << c.b;
    }
}

TEST(SyncPlan, TwoPlansAreEqualOnlyWhenEveryFieldIs)
{
    // Each row but the first changes one field to a value the base does not have, so a field left
    // out of the comparison fails its row. A field added to SyncPlan needs a row here too.
    SyncPlan base{};
    base.targetBpm = 120.0f;
    base.ratio[0] = base.ratio[1] = 1.0f;
    base.beatsPerBar = 4;
    base.beatType = 4;
    struct Case {
        const char* what;
        std::function<void(SyncPlan&)> change;
        bool equal;
    };
    const Case cases[] = {
        {"nothing", [](SyncPlan&) {}, true},
        {"the host tempo", [](SyncPlan& p) { p.hostBpm = 99.0f; }, false},
        {"the target", [](SyncPlan& p) { p.targetBpm = 121.0f; }, false},
        {"shift A", [](SyncPlan& p) { p.shiftA = 1.0f; }, false},
        {"shift B", [](SyncPlan& p) { p.shiftB = -1.0f; }, false},
        {"ratio A", [](SyncPlan& p) { p.ratio[0] = 1.5f; }, false},
        {"ratio B", [](SyncPlan& p) { p.ratio[1] = 0.75f; }, false},
        {"the transport", [](SyncPlan& p) { p.playing = true; }, false},
        {"clip A loaded", [](SyncPlan& p) { p.loaded[0] = true; }, false},
        {"clip B loaded", [](SyncPlan& p) { p.loaded[1] = true; }, false},
        {"following the host", [](SyncPlan& p) { p.followHost = true; }, false},
        {"the bar", [](SyncPlan& p) { p.beatsPerBar = 3; }, false},
        {"the beat type", [](SyncPlan& p) { p.beatType = 8; }, false},
        {"the revision", [](SyncPlan& p) { p.revision = 1; }, false},
    };
    for (const Case& c : cases) {
        SyncPlan changed = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal) << c.what;
        EXPECT_EQ(changed != base, !c.equal) << c.what;
    }
}

// The count goes up even when the inputs are the same, and since equality takes in the revision, a
// recomputed plan differs from the one before it.
TEST(SyncPlan, RevisionCountsEveryRecomputationAndWraps)
{
    ClipAnalysis clips[2] = {emptyClipAnalysis(), emptyClipAnalysis()};
    SyncPlan plan{};
    recomputePlan(plan, inputs(), clips);
    recomputePlan(plan, inputs(), clips);
    EXPECT_EQ(plan.revision, 2);
    // The largest int32_t; the next step must come out as the smallest, -2147483648. Signed
    // overflow is undefined in C++, so a plain signed increment will not do.
    plan.revision = 0x7fffffff;
    recomputePlan(plan, inputs(), clips);
    EXPECT_EQ(plan.revision, static_cast<int32_t>(0x80000000u));
}

// The root of 100 * 150 is 122.47, where the plain mean would be 125. A single clip gives its own
// tempo, held within 50 to 220. With no clip the result is 0, outside the clamp, so that a caller
// can tell there is no tempo.
TEST(SyncPlan, AverageTempoIsTheClampedGeometricMean)
{
    ClipAnalysis both[2] = {analysed(100.0f), analysed(150.0f)};
    EXPECT_NEAR(averageTempo(both), 122.47449f, 1e-3f);
    ClipAnalysis slow[2] = {analysed(40.0f), emptyClipAnalysis()};
    EXPECT_EQ(averageTempo(slow), 50.0f);
    ClipAnalysis fast[2] = {emptyClipAnalysis(), analysed(300.0f)};
    EXPECT_EQ(averageTempo(fast), 220.0f);
    ClipAnalysis none[2] = {emptyClipAnalysis(), emptyClipAnalysis()};
    EXPECT_EQ(averageTempo(none), 0.0f);
}

TEST(TapTempo, TempoFromTheMeanOfRecentIntervals)
{
    struct Case { double interval; int taps; float bpm; bool set; };
    const Case cases[] = {
        {0.5, 2, 120.0f, true},
        {0.5, 6, 120.0f, true},  // the ring wraps past four taps
        {1.0, 3, 120.0f, true},  // 60 doubled
        {0.25, 4, 120.0f, true}, // 240 halved
        {2.0, 2, 120.0f, true},  // 30 doubled twice
        {0.05, 5, 0.0f, false},  // too fast to be a tap
    };
    for (const Case& c : cases) {
        TapTempo tap;
        // Starts at a value no row expects, so the last row's 0 must have been written by a tap.
        float bpm = -1.0f;
        EXPECT_FALSE(tap.tap(10.0, bpm)) << "the first tap sets nothing";
        bool set = false;
        for (int i = 1; i < c.taps; ++i)
            set = tap.tap(10.0 + i * c.interval, bpm);
        EXPECT_EQ(set, c.set) << "interval " << c.interval;
        EXPECT_FLOAT_EQ(bpm, c.bpm) << "interval " << c.interval;
    }
}

TEST(TapTempo, AveragesTheLastThreeIntervalsAndRestartsAfterAPause)
{
    TapTempo tap;
    float bpm = 0.0f;
    tap.tap(0.0, bpm);
    tap.tap(0.4, bpm);
    tap.tap(0.8, bpm);
    tap.tap(1.2, bpm);
    ASSERT_TRUE(tap.tap(1.8, bpm)); // intervals 0.4, 0.4, 0.6 count; the first tap has left the ring
    EXPECT_FLOAT_EQ(bpm, static_cast<float>(60.0 / ((1.8 - 0.4) / 3.0)));

    // The test above still counts taps 2 s apart, so the limit for a pause lies between 2 and 3 s.
    EXPECT_FALSE(tap.tap(4.8, bpm)) << "3 s later a new sequence starts";
    EXPECT_EQ(bpm, 0.0f);
    // Only the taps at 4.8 and 5.3 count: 60 / 0.5 = 120. Older taps left in the ring would pull
    // the tempo down.
    ASSERT_TRUE(tap.tap(5.3, bpm));
    EXPECT_FLOAT_EQ(bpm, 120.0f);
}

// The window's tempo correction: clamped as min then max, and the user's only when it changes the
// tempo in use.
TEST(SyncPlan, TempoCorrectionClampsAndMarksAChangeAsTheUsers)
{
    // A NaN ends at 220: the min picks the bound, and the max with 50 leaves it. Setting the 100
    // already in use keeps its source, so it stays marked as from the tags.
    struct Case {
        const char* name;
        float bpm;
        float expected;
        TempoSource source;
    };
    const Case cases[] = {
        {"a new tempo", 128.0f, 128.0f, TempoSource::user},
        {"the tempo it has", 100.0f, 100.0f, TempoSource::tags},
        {"too slow", 20.0f, 50.0f, TempoSource::user},
        {"too fast", 300.0f, 220.0f, TempoSource::user},
        {"not a number", std::nanf(""), 220.0f, TempoSource::user},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipAnalysis clip = analysed(100.0f);
        TempoSource source = TempoSource::tags;
        correctClipTempo(clip, source, c.bpm);
        EXPECT_EQ(clip.bpm, c.expected);
        EXPECT_EQ(clip.detectedBpm, 100.0f) << "the analysis stays";
        EXPECT_EQ(source, c.source);
    }
}

// Plain settings take a value as the plug-in's parameters do, and a plan made from them with no
// host follows the project tempo whatever Follow Project says.
TEST(SyncPlan, PlainSettingsClampAndMakeAPlanWithoutAHost)
{
    SyncSettings settings;
    EXPECT_EQ(settings.get(SyncSetting::projectBpm), defaultTempoBpm);
    EXPECT_EQ(settings.get(SyncSetting::followProject), 1.0f);
    settings.set(SyncSetting::shiftB, 9.0f);
    EXPECT_EQ(settings.get(SyncSetting::shiftB), 6.0f);
    // Here a NaN lands on the lower bound, where a corrected tempo takes the upper one.
    settings.set(SyncSetting::shiftA, std::nanf(""));
    EXPECT_EQ(settings.get(SyncSetting::shiftA), -6.0f);
    settings.set(SyncSetting::projectBpm, 140.0f);

    const PlanInputs in = planInputsWithoutHost(settings);
    EXPECT_EQ(in.hostTempo, 0.0f);
    EXPECT_FALSE(in.hostPlaying);
    EXPECT_EQ(in.hostBeatsPerBar, 4);
    EXPECT_EQ(in.hostBeatType, 4);
    // 140 / 70 = 2 halves to 1 and 140 / 140 is 1, so neither clip is stretched.
    ClipAnalysis clips[2] = {analysed(70.0f), analysed(140.0f)};
    SyncPlan plan{};
    recomputePlan(plan, in, clips);
    EXPECT_EQ(plan.targetBpm, 140.0f);
    // Follow Project is still on from its default; the target is 140 because the host tempo is 0.
    EXPECT_TRUE(plan.followHost);
    EXPECT_EQ(plan.shiftA, -6.0f);
    EXPECT_EQ(plan.shiftB, 6.0f);
    EXPECT_EQ(plan.ratio[0], 1.0f);
    EXPECT_EQ(plan.ratio[1], 1.0f);
}
