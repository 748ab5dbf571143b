/*
 * Pins down the arithmetic of tempo matching, key matching and tap tempo with tables of known
 * results. The plan tests build clip records and host inputs with two small helpers, pass them to
 * recomputePlan and read the filled SyncPlan back. The key tests ask keyShiftBetween for a shift,
 * apply it with transposedKey and judge the outcome by root, mode and shared notes. The tap tests
 * feed one TapTempo object rising times in seconds, since its answer depends on the taps before.
 */
#include "plugin/sync_plan.hpp"
#include "plugin/tap_tempo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tandro;

namespace {

// Both tempo fields get the same value, so a test of the fallback from one to the other has to
// change one of them afterwards.
ClipAnalysis analysed(float bpm, int32_t keyRoot = 0)
{
    ClipAnalysis c = emptyClipAnalysis();
    c.hasAnalysis = 1;
    c.detectedBpm = bpm;
    c.bpm = bpm;
    c.keyRoot = keyRoot;
    return c;
}

// Value-initialised, so the shifts and the playing flag are zero unless a test sets them. The
// default host tempo of 0 stands for a host that reports none.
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

// The ratio is target over clip tempo, doubled or halved until it fits. 120/170 = 0.706 doubles to
// 1.412, 120/60 = 2 halves to 1 and 120/240 = 0.5 doubles to 1. The tempos 80 and 160 land exactly
// on 1.5 and 0.75, an octave apart, and both bounds must stay as they are.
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
        // Clip 0 alone has an analysis, so just bit 0 is set; the empty clip keeps the neutral
        // ratio 1.
        EXPECT_EQ(plan.loadedMask, 1);
    }
}

TEST(SyncPlan, ClipTempoFallsBackToDetectedAndNeedsAnAnalysis)
{
    ClipAnalysis userZero = analysed(100.0f);
    userZero.bpm = 0.5f; // tempo in use unusable: the detected tempo counts
    ClipAnalysis noAnalysis = analysed(100.0f);
    // Its tempo fields still hold a usable 100, so the neutral ratio and the clear mask bit can
    // come from this flag alone.
    noAnalysis.hasAnalysis = 0;
    ClipAnalysis clips[2] = {userZero, noAnalysis};
    SyncPlan plan{};
    recomputePlan(plan, inputs(120.0f), clips);
    // 120/100 = 1.2 shows the detected tempo at work. Taking 0.5 instead would give 240, which
    // halves down to 0.9375.
    EXPECT_FLOAT_EQ(plan.ratio[0], 1.2f);
    EXPECT_EQ(plan.ratio[1], 1.0f);
    EXPECT_EQ(plan.loadedMask, 1);
}

// The follow switch arrives as a float: 0.4 must count as off and 0.7 as on. followHost reports
// what was asked for, so it stays 1 even when the host tempo is unusable and the target falls back
// to the project's 133.
TEST(SyncPlan, TargetFollowsTheHostOnlyWhenAskedAndKnown)
{
    struct Case { float follow; float host; float target; int32_t followHost; };
    const Case cases[] = {
        {1.0f, 0.0f, 133.0f, 1},   // follow on, no host tempo: Project BPM, still following
        {0.4f, 128.0f, 133.0f, 0}, // follow off
        {0.7f, 128.0f, 128.0f, 1},
        {1.0f, 1.0f, 133.0f, 1},   // a host tempo of 1 is not usable
    };
    for (const Case& c : cases) {
        ClipAnalysis clips[2] = {emptyClipAnalysis(), emptyClipAnalysis()};
        SyncPlan plan{};
        PlanInputs in = inputs(133.0f, c.follow, c.host);
        // These values differ from the helper's defaults, so a field that recomputePlan failed to
        // copy would show up below.
        in.shiftA = -2.0f;
        in.shiftB = 3.5f;
        in.hostPlaying = 1;
        in.hostBeatsPerBar = 7;
        in.hostBeatType = 8;
        recomputePlan(plan, in, clips);
        EXPECT_EQ(plan.targetBpm, c.target) << "follow " << c.follow << " host " << c.host;
        EXPECT_EQ(plan.followHost, c.followHost);
        // The host tempo is passed on as received, even the unusable 0 and 1; the fallback affects
        // targetBpm alone.
        EXPECT_EQ(plan.hostBpm, c.host);
        EXPECT_EQ(plan.loadedMask, 0);
        EXPECT_EQ(plan.ratio[0], 1.0f);
        EXPECT_EQ(plan.ratio[1], 1.0f);
        EXPECT_EQ(plan.shiftA, -2.0f);
        EXPECT_EQ(plan.shiftB, 3.5f);
        EXPECT_EQ(plan.playing, 1);
        EXPECT_EQ(plan.beatsPerBar, 7);
        EXPECT_EQ(plan.beatType, 8);
    }
}

TEST(SyncPlan, RevisionCountsEveryRecomputationAndWraps)
{
    ClipAnalysis clips[2] = {emptyClipAnalysis(), emptyClipAnalysis()};
    SyncPlan plan{};
    recomputePlan(plan, inputs(), clips);
    recomputePlan(plan, inputs(), clips);
    // Identical inputs still count: the revision tells that a recomputation took place, not that a
    // value changed.
    EXPECT_EQ(plan.revision, 2);
    // The largest int32_t. The next count must come out as the smallest one, and a plain signed
    // increment would be undefined behaviour here.
    plan.revision = 0x7fffffff;
    recomputePlan(plan, inputs(), clips);
    EXPECT_EQ(plan.revision, static_cast<int32_t>(0x80000000u));
}

// The shift is rootA - rootB, wrapped by 12 into -5..6. Roots 0 and 7 give -7, which becomes 5; 11
// and 0 give 11, which becomes -1. A tritone could go either way and goes up, so 0 and 6 give 6,
// not -6.
TEST(SyncPlan, KeyShiftOfOneModeMovesTonicOntoTonic)
{
    struct Case { int32_t rootA, rootB, shift; };
    const Case cases[] = {{2, 0, 2}, {0, 7, 5}, {0, 5, -5}, {6, 0, 6}, {0, 6, 6}, {11, 0, -1}, {3, 3, 0}};
    for (int32_t mode = 0; mode < 2; ++mode)
        for (const Case& c : cases)
            EXPECT_EQ(keyShiftBetween({c.rootA, mode}, {c.rootB, mode}), c.shift)
                << c.rootA << " " << c.rootB << " mode " << mode;
}

// With different modes the target is the tonic of A's relative key: 3 semitones below a major
// tonic, 3 above a minor one. For E minor and B major the relative is G major, root 7, and 7 - 11
// = -4. For C major and C minor it is A minor, root 9, and 9 - 0 wraps to -3.
TEST(SyncPlan, KeyShiftOfTwoModesMovesTheRelativeKeyOntoClipAsKey)
{
    constexpr int32_t major = 0;
    constexpr int32_t minor = 1;
    struct Case { const char* pair; MusicalKey a, b; int32_t shift; MusicalKey bAfter; };
    const Case cases[] = {
        {"C major, A minor: the same notes", {0, major}, {9, minor}, 0, {9, minor}},
        {"A minor, C major: the same notes", {9, minor}, {0, major}, 0, {0, major}},
        {"C major, C minor", {0, major}, {0, minor}, -3, {9, minor}},
        {"A major, A minor", {9, major}, {9, minor}, -3, {6, minor}},
        {"A minor, A major", {9, minor}, {9, major}, 3, {0, major}},
        {"E minor, B major", {4, minor}, {11, major}, -4, {7, major}},
        {"F major, B minor", {5, major}, {11, minor}, 3, {2, minor}},
        {"C major, D# minor: six either way, up", {0, major}, {3, minor}, 6, {9, minor}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pair);
        const int32_t shift = keyShiftBetween(c.a, c.b);
        EXPECT_EQ(shift, c.shift);
        // The moved root wraps too: B minor up 3 is 11 + 3 = 14, which is root 2.
        const MusicalKey after = transposedKey(c.b, shift);
        EXPECT_EQ(after.root, c.bAfter.root);
        EXPECT_EQ(after.mode, c.bAfter.mode);
    }
}

// Every pair of the 24 keys: the shift lies in -5..+6, same-mode pairs move tonic onto tonic,
// and B ends in A's key or its relative.
TEST(SyncPlan, EveryKeyPairEndsInOneKeyOrItsRelative)
{
    // Counted so that a mistake in the loop bounds cannot let the sweep pass with pairs left out.
    int pairs = 0;
    int clashing = 0;
    for (int32_t rootA = 0; rootA < 12; ++rootA)
        for (int32_t modeA = 0; modeA < 2; ++modeA)
            for (int32_t rootB = 0; rootB < 12; ++rootB)
                for (int32_t modeB = 0; modeB < 2; ++modeB) {
                    const MusicalKey a{rootA, modeA};
                    const MusicalKey b{rootB, modeB};
                    const int32_t shift = keyShiftBetween(a, b);
                    ++pairs;
                    EXPECT_GE(shift, -5);
                    EXPECT_LE(shift, 6);
                    const MusicalKey after = transposedKey(b, shift);
                    EXPECT_EQ(after.mode, modeB) << "a shift keeps the mode";
                    if (modeA == modeB) {
                        EXPECT_EQ(after.root, rootA);
                    }
                    // Counted from the notes themselves: the scales' pitch-class sets agree.
                    const int32_t steps[2][7] = {{0, 2, 4, 5, 7, 9, 11}, {0, 2, 3, 5, 7, 8, 10}};
                    // Marks the pitch classes each scale uses, whatever their order. A minor gives
                    // 9, 11, 0, 2, 4, 5, 7, the same set as C major.
                    bool notesA[12] = {};
                    bool notesB[12] = {};
                    for (int i = 0; i < 7; ++i) {
                        notesA[(rootA + steps[modeA][i]) % 12] = true;
                        notesB[(after.root + steps[after.mode][i]) % 12] = true;
                    }
                    const bool same = std::equal(notesA, notesA + 12, notesB);
                    // Once B has been shifted correctly the sets agree, so this sweep confirms the
                    // true answers of keysShareNotes. The false answers are covered by the test
                    // that follows.
                    EXPECT_EQ(keysShareNotes(a, after), same);
                    if (!same)
                        ++clashing;
                }
    EXPECT_EQ(pairs, 24 * 24);
    EXPECT_EQ(clashing, 0) << "pairs whose clip B ends in a key that is neither A's nor its relative";
}

// The relation has to hold in both directions. A common tonic is not enough, as C major and C
// minor show, and neither are six notes in common: C major and G major differ in a single note.
TEST(SyncPlan, KeysShareNotesOnlyWithThemselvesAndTheirRelative)
{
    EXPECT_TRUE(keysShareNotes({0, 0}, {0, 0}));
    EXPECT_TRUE(keysShareNotes({0, 0}, {9, 1}));
    EXPECT_TRUE(keysShareNotes({9, 1}, {0, 0}));
    EXPECT_FALSE(keysShareNotes({0, 0}, {0, 1}));
    EXPECT_FALSE(keysShareNotes({9, 0}, {9, 1}));
    EXPECT_FALSE(keysShareNotes({0, 0}, {7, 0}));
}

// Two tempos give the square root of their product: 100 * 150 = 15000, root 122.474. A single
// analysed clip gives its own tempo, held to 50..220. Without an analysis the result is 0, outside
// that range, so it cannot be mistaken for a tempo.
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

// 60 divided by the mean interval, then doubled or halved: 0.25 s gives 240 and halves to 120, 2 s
// gives 30 and doubles twice. Two taps are enough to set a tempo.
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
        // Starts at a value no case expects, so the 0 expected for the too-fast taps must have
        // been written by tap() itself.
        float bpm = -1.0f;
        EXPECT_FALSE(tap.tap(10.0, bpm)) << "the first tap sets nothing";
        // Keeps the answer of the last tap; those before it are overwritten.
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
    // The mean is (1.8 - 0.4) / 3 = 0.4667 s, about 128.57 BPM. Counting from the first tap would
    // give 1.8 / 4 = 0.45 s and 133.33, so the test notices a ring that keeps too many.
    EXPECT_FLOAT_EQ(bpm, static_cast<float>(60.0 / ((1.8 - 0.4) / 3.0)));

    EXPECT_FALSE(tap.tap(4.8, bpm)) << "3 s later a new sequence starts";
    // The restart clears the earlier 128.57 instead of leaving it standing.
    EXPECT_EQ(bpm, 0.0f);
    // 5.3 - 4.8 = 0.5 s gives 120, provided the taps before the pause no longer count.
    ASSERT_TRUE(tap.tap(5.3, bpm));
    EXPECT_FLOAT_EQ(bpm, 120.0f);
}
