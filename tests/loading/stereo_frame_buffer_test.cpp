#include "loading/clip_limits.hpp"
#include "loading/stereo_frame_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <vector>

namespace tandro {
namespace {

// Feeds frames numbered 0, 1, 2, ... (left n, right -n) the way a decoder
// does, `chunk` frames per room, until `total` or until the buffer wants no
// more. Returns the frames written, or -1 when a room was refused.
int64_t writeNumbered(StereoFrameBuffer& buffer, int64_t total, int64_t chunk)
{
    int64_t next = 0;
    while (next < total && buffer.framesWanted() > 0) {
        int64_t granted = 0;
        float* dst = buffer.room(std::min({ chunk, total - next, buffer.framesWanted() }), granted);
        if (dst == nullptr)
            return -1;
        for (int64_t i = 0; i < granted; ++i) {
            dst[2 * i] = static_cast<float>(next + i);
            dst[2 * i + 1] = -static_cast<float>(next + i);
        }
        buffer.commit(granted);
        next += granted;
    }
    return next;
}

struct BufferCase {
    const char* name;
    bool intoClip;        // a clip's vector, else a malloc block
    KeepPolicy policy;
    int32_t sampleRate;
    int64_t frameBound;
    int64_t reserved;     // first reservation, frames
    int64_t written;      // frames offered
    int64_t chunk;        // frames per room
    int64_t expectKept;
    int64_t expectCounted;
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class BufferCases : public testing::TestWithParam<BufferCase> { };

TEST_P(BufferCases, KeepsTheFramesInOrderWithinTheLimit)
{
    const BufferCase& c = GetParam();
    std::vector<float> clipSamples;
    DecodedStream out;
    {
        StereoFrameBuffer buffer(FrameDestination { c.policy, c.intoClip ? &clipSamples : nullptr }, c.sampleRate,
            c.frameBound);
        ASSERT_TRUE(buffer.reserve(c.reserved));
        ASSERT_GE(writeNumbered(buffer, c.written, c.chunk), c.expectCounted);
        buffer.release(out);
    }
    EXPECT_EQ(out.keptFrames, c.expectKept);
    EXPECT_EQ(out.countedFrames, c.expectCounted);
    const float* kept = out.samples;
    if (c.intoClip) {
        EXPECT_EQ(out.samples, nullptr);
        ASSERT_EQ(clipSamples.size(), static_cast<size_t>(c.expectKept) * 2);
        // Room reserved for a length that never came is given back.
        EXPECT_LE(clipSamples.capacity(), clipSamples.size() + clipSamples.size() / 4 + 1);
        kept = clipSamples.data();
    } else {
        EXPECT_TRUE(clipSamples.empty());
    }
    ASSERT_TRUE(c.expectKept == 0 || kept != nullptr);
    for (int64_t i = 0; i < c.expectKept; ++i) {
        ASSERT_EQ(kept[2 * i], static_cast<float>(i)) << i;
        ASSERT_EQ(kept[2 * i + 1], -static_cast<float>(i)) << i;
    }
    std::free(out.samples);
}

constexpr int64_t kUnknown = INT64_MAX;

INSTANTIATE_TEST_SUITE_P(Table, BufferCases,
    testing::Values(
        // Growing many times from a tiny reservation keeps every frame in place.
        BufferCase { "clip_grows_from_small", true, KeepPolicy::WithinLimits, 44100, kUnknown, 10, 300000, 3001,
            300000, 300000 },
        BufferCase { "block_grows_from_small", false, KeepPolicy::WithinLimits, 44100, kUnknown, 10, 300000, 3001,
            300000, 300000 },
        // Rooms larger than the scratch area are cut, never overrun.
        BufferCase { "clip_huge_rooms", true, KeepPolicy::UpToSizeLimit, 44100, kUnknown, 50000, 100000, 60000,
            100000, 100000 },
        // A stated length far beyond the stream: the unused room goes.
        BufferCase { "clip_overstated_length", true, KeepPolicy::WithinLimits, 8000, kUnknown, 4000000, 1234, 500,
            1234, 1234 },
        // The frame bound ends the decode.
        BufferCase { "clip_frame_bound", true, KeepPolicy::WithinLimits, 44100, 7000, 7000, 9000, 4096, 7000, 7000 },
        // At 1 Hz only 600 frames pass; the next room is only counted, then
        // the "too long" message is certain and decoding stops.
        BufferCase { "clip_past_duration_limit", true, KeepPolicy::WithinLimits, 1, 5000, 100, 5000, 256, 600, 856 },
        BufferCase { "block_past_duration_limit", false, KeepPolicy::WithinLimits, 1, 5000, 100, 5000, 256, 600,
            856 }),
    [](const testing::TestParamInfo<BufferCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tandro
