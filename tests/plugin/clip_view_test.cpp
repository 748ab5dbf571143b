// What the window draws of a clip, made from the analysis's result as it lands in a slot.
#include "plugin/clip_view.hpp"

#include <gtest/gtest.h>

using namespace tandro;

namespace {

// A loaded clip whose tracked beats run from 118 to 126 BPM.
ClipResult analysedClip()
{
    ClipResult r;
    r.outcome = LoadOutcome::loaded();
    r.analysis.hasAnalysis = true;
    // The analysis says 122 and the tempo decision 120, so a test can tell which of the two a
    // value was taken from.
    r.analysis.bpm = r.analysis.detectedBpm = 122.0f;
    r.tempo = TempoDecision{120.0f, TempoSource::fileName, true};
    r.keyInUse = KeyInUse{4, 1, KeySource::tags, 1};
    r.firstBeatSec = 0.25f;
    r.overview.durationSec = 9.0f;
    r.overview.secondsPerColumn = 0.01f;
    r.overview.columnCount = 900;
    r.overview.low[5] = -30;
    // Column 899 is the last of the 900, so a copy that loses the end of the overview loses this
    // mark.
    r.overview.high[899] = 60;
    r.beats.timesSec = {0.25f, 0.75f};
    r.beats.slowestBpm = 118.0f;
    r.beats.fastestBpm = 126.0f;
    return r;
}

} // namespace

TEST(ClipView, IsTheResultsOverviewGridTempoSourceAndKeyAndARangeOnlyForATempoThatVaries)
{
    struct Case {
        const char* what;
        LoadOutcome outcome;
        bool varies;
        bool viewed;
        // The range expected in the view; 0 and 0 mean that it shows none.
        float slowest, fastest;
    };
    // The failed load also has its tempo flag set, so its empty view shows that the outcome
    // overrides the flag.
    const Case cases[] = {
        {"a steady tempo", LoadOutcome::loaded(), false, true, 0.0f, 0.0f},
        {"a tempo that varies", LoadOutcome::loaded(), true, true, 118.0f, 126.0f},
        {"a failed load", LoadOutcome::failed(LoadFailure::cannotRead), true, false, 0.0f, 0.0f},
        {"a cancelled load", LoadOutcome::stopped(), false, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // Each case starts with beats that run from 118 to 126 BPM, so the zeros of the steady
        // case come from clipViewOf and not from an input without a range.
        ClipResult r = analysedClip();
        r.outcome = c.outcome;
        r.tempoVaries = c.varies;
        const ClipView v = clipViewOf(r);
        if (!c.viewed) {
            EXPECT_TRUE(v == emptyClipView()) << c.what;
            continue;
        }
        // The cast narrows the comparison to the overview part; the fields the view adds are
        // checked one by one below.
        EXPECT_TRUE(static_cast<const ClipOverview&>(v) == r.overview) << c.what;
        EXPECT_EQ(v.high[899], 60) << c.what;
        EXPECT_EQ(v.firstBeatSec, 0.25f) << c.what;
        EXPECT_EQ(v.tempoSource, TempoSource::fileName) << c.what;
        EXPECT_EQ(v.keyInUse.root, 4) << c.what;
        EXPECT_EQ(v.keyInUse.source, KeySource::tags) << c.what;
        EXPECT_EQ(v.slowestBpm, c.slowest) << c.what;
        EXPECT_EQ(v.fastestBpm, c.fastest) << c.what;
    }
}

TEST(ClipResult, TheRecordInUseCarriesTheTempoDecisionAndTheAnalysisKeepsItsOwn)
{
    ClipResult r = analysedClip();
    // Set against the decision, so that the true expected of the record in use cannot have come
    // from the analysis.
    r.analysis.tempoReliable = false;
    const ClipAnalysis inUse = r.recordInUse();
    EXPECT_EQ(inUse.bpm, 120.0f);
    EXPECT_TRUE(inUse.tempoReliable);
    EXPECT_EQ(inUse.detectedBpm, 122.0f);
    EXPECT_TRUE(inUse.hasAnalysis);
    EXPECT_EQ(r.analysis.bpm, 122.0f) << "the analysis's own figure stays";
    EXPECT_FALSE(r.analysis.tempoReliable);
}
