/*
 * Runs the analysis from end to end, either from a file through analyzeClipFile or from samples in
 * memory through analyzeDecodedClip, and checks the resulting record. The first tests cover the
 * ways a load ends early: cancelled, impossible to open, or out of descriptors. The others use
 * synthetic clips whose tempo, key and beat times are known beforehand, so that defaults, the
 * reliability flag, the overview and the beat grid can be compared with numbers. Where progress is
 * watched, it must stand at 10 after an early end and at 90 after a full analysis.
 */
#include "pipeline/analysis_pipeline.hpp"
#include "reference/whole_clip_analysis.hpp"

#include "clip_files.hpp"
#include "descriptor_limit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace tandro;

TEST(AnalysisPipeline, CancelBeforeDecodingNeverTouchesTheFile)
{
    std::atomic<int32_t> progress{0};
    std::atomic<bool> cancel{true};
    // The path does not exist, so any attempt to open it would end in cannotOpen; a stopped
    // outcome shows that the flag was tested first.
    const ClipResult r = analyzeClipFile("/nonexistent/never/read.wav", &progress, &cancel);
    EXPECT_EQ(r.outcome, LoadOutcome::stopped()) << "the loader would have said the file cannot be opened";
    EXPECT_EQ(progress.load(), 10);
    EXPECT_TRUE(r.analysis == emptyClipAnalysis());
}

TEST(AnalysisPipeline, DecodeFailureCarriesTheLoadersReason)
{
    std::atomic<int32_t> progress{0};
    // A null cancel flag is allowed and means the run cannot be stopped.
    const ClipResult r = analyzeClipFile("/nonexistent/clip.wav", &progress, nullptr);
    EXPECT_EQ(r.outcome, LoadOutcome::failed(LoadFailure::cannotOpen));
    EXPECT_EQ(progress.load(), 10);
    EXPECT_FALSE(r.analysis.hasAnalysis);
}

TEST(AnalysisPipeline, NoDescriptorLeftIsNotABadFile)
{
    // Run out of descriptors, a clip that is fine must not be reported as unreadable: a batch
    // that opens too many at once is told so, clip by clip.
    const std::string path = ::testing::TempDir() + "/pipeline_descriptors.wav";
    // A tenth of a second of stereo: 4410 frames, two floats each.
    ASSERT_TRUE(tandro_test::writeFloatWav(path, std::vector<float>(2 * 4410, 0.25f), 44100));
    for (unsigned threads : {1u, 2u}) {
        // Analysed once first: a sanitizer checking a type for the first time needs descriptors
        // of its own.
        ASSERT_EQ(analyzeClipFile(path, nullptr, nullptr, threads).outcome, LoadOutcome::loaded());
        // Declared outside the inner block so that the result outlives the limit, which is gone
        // again before the check and the removal of the file.
        ClipResult r;
        {
            tandro_test::NoDescriptorLeft limit;
            ASSERT_TRUE(limit.active());
            r = analyzeClipFile(path, nullptr, nullptr, threads);
        }
        EXPECT_EQ(r.outcome, LoadOutcome::failed(LoadFailure::tooManyOpenFiles)) << threads << " threads";
    }
    std::remove(path.c_str());
}

TEST(AnalysisPipeline, ShortClipsGetEachStagesDefaults)
{
    DecodedClip clip;
    clip.sampleRate = 44100;
    // About 0.09 s, too short for a tempo or a key. The stages then leave 120 BPM, phase 0 and key
    // 0/0 with no confidence, yet the record still counts as analysed.
    clip.frameCount = 4000;
    clip.samples.assign(8000, 0.25f);
    ClipAnalysis r{};
    analyzeDecodedClip(clip, r);
    EXPECT_EQ(r.detectedBpm, 120.0f);
    EXPECT_EQ(r.bpm, 120.0f);
    EXPECT_EQ(r.beatPhaseSec, 0.0f);
    EXPECT_FALSE(r.tempoReliable);
    EXPECT_EQ(r.keyRoot, 0);
    EXPECT_EQ(r.keyMode, 0);
    EXPECT_EQ(r.keyConfidence, 0.0f);
    EXPECT_TRUE(r.hasAnalysis);
}

TEST(AnalysisPipeline, TempoIsReliableFromThreeSecondsOn)
{
    const int32_t rate = 22050;
    struct Case { double seconds; bool reliable; };
    // Even the 2.9 s clip must come out near 120 BPM, so the flag depends on the length and not on
    // a wrong estimate.
    for (const Case& c : {Case{2.9, false}, Case{3.0, true}, Case{5.0, true}}) {
        DecodedClip clip;
        clip.sampleRate = rate;
        clip.samples = tandro_test::clickChordClip(120.0, 57, true, c.seconds, rate);
        clip.frameCount = static_cast<int32_t>(clip.samples.size() / 2);
        ClipAnalysis r{};
        analyzeDecodedClip(clip, r);
        EXPECT_EQ(r.tempoReliable, c.reliable) << c.seconds << " s";
        EXPECT_NEAR(r.bpm, 120.0f, 2.0f) << c.seconds << " s";
    }
}

TEST(AnalysisPipeline, AnalysedFileFillsTheRecord)
{
    tandro_test::TempDir dir;
    const std::string path = dir.file("chord.wav");
    ASSERT_TRUE(tandro_test::writeFloatWav(path, tandro_test::clickChordClip(128.0, 64, false, 5.0, 44100), 44100));
    std::atomic<int32_t> progress{0};
    std::atomic<bool> cancel{false};
    const ClipResult r = analyzeClipFile(path, &progress, &cancel);
    ASSERT_EQ(r.outcome, LoadOutcome::loaded());
    EXPECT_EQ(progress.load(), 90);
    EXPECT_NEAR(r.tempo.bpm, 128.0f, 2.0f);
    EXPECT_EQ(r.analysis.keyRoot, 4) << "E major";
    EXPECT_EQ(r.analysis.keyMode, 0);
    EXPECT_TRUE(r.analysis.hasAnalysis);
    // The view beside it: 5 s in 256-frame columns, the clicks and chord well above silence.
    EXPECT_FLOAT_EQ(r.overview.durationSec, 5.0f);
    // 5 s * 44100 = 220500 frames, and 220500 / 256 = 861.3, so the last, partly filled column
    // counts too.
    EXPECT_EQ(r.overview.columnCount, 862);
    EXPECT_FLOAT_EQ(r.overview.secondsPerColumn, 256.0f / 44100.0f);
    int quietColumns = 0;
    // A column counts as quiet if either side stays within 10 of zero, so each one must swing
    // clearly both ways.
    for (int32_t c = 0; c < r.overview.columnCount; ++c)
        quietColumns += r.overview.high[c] < 10 || r.overview.low[c] > -10;
    EXPECT_EQ(quietColumns, 0);
    EXPECT_GE(r.firstBeatSec, 0.0f);
    // The grid starts within its first period, about 0.47 s at 128 BPM; a later start would leave
    // out a beat.
    EXPECT_LT(r.firstBeatSec, 60.0f / r.analysis.detectedBpm);
}

namespace {

// Stereo clicks (short 1 kHz bursts) at `rate` Hz, the k-th at beat(k) seconds, `seconds` long.
template <typename Beat>
std::vector<float> clickTrack(double seconds, int32_t rate, Beat beat)
{
    std::vector<float> stereo(size_t(seconds * rate) * 2, 0.0f);
    const size_t frames = stereo.size() / 2;
    for (int k = 0;; ++k) {
        // The loop ends only when a beat falls past the last frame, so beat(k) must not be
        // negative and must grow beyond the clip's length.
        const size_t at = size_t(beat(k) * rate);
        if (at >= frames)
            break;
        // 0.03 s is 661 frames at 22050 Hz, by which time the decay is down to about 2 %. Samples
        // are assigned, not added, so clicks must lie further apart than this.
        for (size_t i = 0; i < size_t(0.03 * rate) && at + i < frames; ++i) {
            const double t = double(i) / rate;
            const float v = float(0.8 * std::sin(2.0 * 3.14159265358979 * 1000.0 * t) * std::exp(-t / 0.008));
            stereo[2 * (at + i)] = v;
            stereo[2 * (at + i) + 1] = v;
        }
    }
    return stereo;
}

} // namespace

TEST(AnalysisPipeline, ALongClipsGridSitsOnItsTrackedBeatsAndADriftShowsItsRange)
{
    tandro_test::TempDir dir;
    const int32_t rate = 22050;
    // 20 s at 120 BPM from 0.37 s: steady, the grid on a tracked beat, no range.
    const std::string steady = dir.file("steady.wav");
    ASSERT_TRUE(tandro_test::writeFloatWav(steady, clickTrack(20.0, rate, [](int k) { return 0.37 + 0.5 * k; }), rate));
    const ClipResult s = analyzeClipFile(steady, nullptr, nullptr);
    ASSERT_EQ(s.outcome, LoadOutcome::loaded());
    ASSERT_FALSE(s.beats.timesSec.empty());
    EXPECT_NEAR(s.firstBeatSec, 0.37f, 0.03f);
    bool onABeat = false;
    // Exact equality is meant: the grid's start must be one of the tracked times itself, not a
    // value near one.
    for (const float b : s.beats.timesSec)
        onABeat = onABeat || b == s.firstBeatSec;
    EXPECT_TRUE(onABeat) << s.firstBeatSec;
    EXPECT_FALSE(s.tempoVaries);

    // 30 s from 110 to about 134 BPM: unsure, and its beats say how far it varies.
    const std::string drifting = dir.file("drifting.wav");
    // Sums the intervals anew for each k, the j-th lasting 60 / (110 + 0.4 * j) s. Beat 1 thus
    // falls at 0.2 + 0.545 = 0.745 s, and the tempo rises by 0.4 BPM with each beat.
    ASSERT_TRUE(tandro_test::writeFloatWav(drifting, clickTrack(30.0, rate, [](int k) {
        double t = 0.2;
        for (int j = 0; j < k; ++j)
            t += 60.0 / (110.0 + 0.4 * j);
        return t;
    }), rate));
    const ClipResult d = analyzeClipFile(drifting, nullptr, nullptr);
    ASSERT_EQ(d.outcome, LoadOutcome::loaded());
    EXPECT_FALSE(d.tempo.reliable);
    EXPECT_TRUE(d.tempoVaries);
    // The ramp spans a ratio of about 134 / 110 = 1.22, so a spread of 4 % leaves ample room for
    // smoothing in the tracker.
    EXPECT_GT(d.beats.fastestBpm, d.beats.slowestBpm * 1.04f);
}
