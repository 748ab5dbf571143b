// The streamed analysis with its onset work on a second thread: the same record as the
// whole-clip functions, and a cancel that ends it at once. Run under ThreadSanitizer too.
#include "pipeline/analysis_pipeline.hpp"
#include "pipeline/stream_analyzer.hpp"
#include "reference/whole_clip_analysis.hpp"

#include "clip_files.hpp"
#include "same_bits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace tandro {
namespace {

DecodedClip makeClip(int32_t sampleRate, int64_t frameCount)
{
    DecodedClip clip;
    clip.samples = tandro_test::clickChordClip(97.0, 62, false, double(frameCount) / sampleRate + 1.0, sampleRate);
    clip.samples.resize(size_t(frameCount) * 2);
    clip.frameCount = int32_t(frameCount);
    clip.sampleRate = sampleRate;
    return clip;
}

TEST(StreamAnalyzerThreads, OnsetThreadGivesTheWholeClipsRecord)
{
    const DecodedClip clip = makeClip(22050, 300001);
    ClipAnalysis expected{};
    analyzeDecodedClip(clip, expected);
    EXPECT_GT(expected.keyConfidence, 0.0f);
    // Blocks smaller and larger than the ring's, so the ring fills and empties.
    for (const int64_t block : { int64_t { 1000 }, int64_t { 16384 }, int64_t { 50000 } }) {
        StreamAnalyzer analyzer(nullptr, OnsetThreading::OwnThread);
        analyzer.begin(clip.sampleRate, clip.frameCount);
        for (int64_t done = 0; done < clip.frameCount; done += block)
            ASSERT_TRUE(analyzer.consume(clip.samples.data() + 2 * done, std::min(block, clip.frameCount - done)));
        ClipAnalysis streamed{};
        ASSERT_TRUE(analyzer.finish(clip.frameCount, streamed));
        EXPECT_TRUE(tandro_test::sameBits(streamed, expected)) << block;
    }
}

TEST(StreamAnalyzer, StopsTakingFramesOnceCancelled)
{
    std::atomic<bool> cancel{false};
    const DecodedClip clip = makeClip(44100, 50000);
    for (const OnsetThreading threading : { OnsetThreading::SameThread, OnsetThreading::OwnThread }) {
        cancel.store(false);
        StreamAnalyzer analyzer(&cancel, threading);
        analyzer.begin(44100, 50000);
        EXPECT_TRUE(analyzer.consume(clip.samples.data(), 20000));
        cancel.store(true);
        EXPECT_FALSE(analyzer.consume(clip.samples.data() + 40000, 20000));
        // Destroyed with blocks possibly still in flight: must end without waiting for more.
    }
}

} // namespace
} // namespace tandro
