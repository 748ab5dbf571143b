// The streamed analysis against the whole-clip functions: every field bit for bit, whatever
// the block sizes, on one thread or two.
#include "analysis/key_detector.hpp"
#include "analysis/onset_envelope.hpp"
#include "pipeline/analysis_pipeline.hpp"
#include "pipeline/stream_analyzer.hpp"
#include "reference/whole_clip_analysis.hpp"

#include "clip_files.hpp"
#include "same_bits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace tandro {
namespace {

struct StreamCase {
    const char* name;
    int32_t sampleRate;
    int64_t frameCount;
    int64_t statedFrames; // what the decoder would claim; -1 for nothing
    int64_t blockFrames;  // frames per consume call
    OnsetThreading threading;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

DecodedClip makeClip(int32_t sampleRate, int64_t frameCount)
{
    // A pulse over a chord, a little sharp, so tempo, tuning and key all have work to do.
    const double seconds = double(frameCount) / double(sampleRate) + 1.0;
    DecodedClip clip;
    clip.samples = tandro_test::clickChordClip(131.0, 57, true, seconds, sampleRate);
    clip.samples.resize(size_t(frameCount) * 2);
    for (size_t i = 0; i < clip.samples.size(); i += 7)
        clip.samples[i] *= 0.75f; // left and right differ
    clip.frameCount = int32_t(frameCount);
    clip.sampleRate = sampleRate;
    return clip;
}

using tandro_test::sameBits;

class StreamCases : public testing::TestWithParam<StreamCase> { };

TEST_P(StreamCases, GivesTheWholeClipsAnalysisBitForBit)
{
    const StreamCase& c = GetParam();
    const DecodedClip clip = makeClip(c.sampleRate, c.frameCount);
    ClipAnalysis expected{};
    analyzeDecodedClip(clip, expected);
    if (c.frameCount >= 100000) {
        // Long enough for every stage to find something: the comparison is not of defaults.
        EXPECT_GT(expected.keyConfidence, 0.0f);
        EXPECT_NE(expected.beatPhaseSec, 0.0f);
    }

    StreamAnalyzer analyzer(nullptr, c.threading);
    analyzer.begin(c.sampleRate, c.statedFrames);
    for (int64_t done = 0; done < c.frameCount;) {
        const int64_t count = std::min(c.blockFrames, c.frameCount - done);
        ASSERT_TRUE(analyzer.consume(clip.samples.data() + 2 * done, count));
        done += count;
    }
    ClipAnalysis streamed{};
    const bool keySettled = analyzer.finish(c.frameCount, streamed);
    const bool hopRight = c.frameCount < 8192
        || keyFrameHop(int32_t(std::max<int64_t>(c.statedFrames, 0))) == keyFrameHop(int32_t(c.frameCount));
    EXPECT_EQ(keySettled, hopRight);
    if (!keySettled) {
        // A misstated length: the key comes from a second pass with the true one.
        KeyPass pass(nullptr, c.frameCount);
        pass.begin(c.sampleRate, c.statedFrames);
        for (int64_t done = 0; done < c.frameCount;) {
            const int64_t count = std::min(c.blockFrames, c.frameCount - done);
            ASSERT_TRUE(pass.consume(clip.samples.data() + 2 * done, count));
            done += count;
        }
        pass.finish(streamed);
    }
    EXPECT_TRUE(sameBits(streamed, expected))
        << "bpm " << streamed.detectedBpm << " vs " << expected.detectedBpm << ", phase " << streamed.beatPhaseSec
        << " vs " << expected.beatPhaseSec << ", key " << streamed.keyRoot << "/" << streamed.keyMode << " "
        << streamed.keyConfidence << " vs " << expected.keyRoot << "/" << expected.keyMode << " "
        << expected.keyConfidence;
}

constexpr int64_t kWideHopFrames = 3690496;

INSTANTIATE_TEST_SUITE_P(Table, StreamCases,
    testing::Values(
        StreamCase { "rate44100_blocks16384", 44100, 1323001, 1323001, 16384, OnsetThreading::SameThread },
        StreamCase { "rate44100_odd_blocks_two_threads", 44100, 1323001, 1323001, 777, OnsetThreading::OwnThread },
        // Blocks that split the four-frame groups of the 44100 Hz resampler every way.
        StreamCase { "rate44100_three_frame_blocks", 44100, 200002, 200002, 3, OnsetThreading::SameThread },
        StreamCase { "rate48000_one_frame_blocks", 48000, 200003, 200003, 1, OnsetThreading::SameThread },
        StreamCase { "rate22050_large_blocks", 22050, 661500, -1, 40000, OnsetThreading::OwnThread },
        // Below 11025 Hz one clip frame feeds several working samples.
        StreamCase { "rate8000", 8000, 240007, 240007, 5000, OnsetThreading::SameThread },
        StreamCase { "rate11025", 11025, 100000, 100000, 16384, OnsetThreading::SameThread },
        StreamCase { "rate96000", 96000, 960001, 960001, 16384, OnsetThreading::OwnThread },
        // The smallest clips: no envelope, one envelope frame's worth, no key, one key frame.
        StreamCase { "frames4095", 44100, 4095, 4095, 1000, OnsetThreading::SameThread },
        StreamCase { "frames8191", 44100, 8191, 8191, 1000, OnsetThreading::SameThread },
        StreamCase { "frames8192", 44100, 8192, 8192, 1000, OnsetThreading::OwnThread },
        StreamCase { "frames9000_at_11025", 11025, 9000, 9000, 3000, OnsetThreading::SameThread },
        // Long enough for the key's wide hop, with the tuning settled long before the end.
        StreamCase { "wide_hop", 44100, kWideHopFrames + 5, kWideHopFrames + 5, 16384, OnsetThreading::OwnThread },
        // A header that states the wrong length: short when it is long, long when it is short.
        StreamCase { "stated_short", 44100, kWideHopFrames + 5, 1000000, 16384, OnsetThreading::SameThread },
        StreamCase { "stated_long", 44100, 1000000, kWideHopFrames + 5, 16384, OnsetThreading::SameThread },
        // A wrong length that gives the same hop needs no second pass.
        StreamCase { "stated_close", 44100, 1000000, 1200000, 16384, OnsetThreading::SameThread }),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tandro
