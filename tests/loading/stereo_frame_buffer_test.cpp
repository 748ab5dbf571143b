#include "loading/clip_collector.hpp"
#include "loading/clip_limits.hpp"
#include "loading/decoder_block.hpp"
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

// Keeps what it is given, and asks to stop once it holds `stopAt` frames.
class RecordingConsumer final : public FrameConsumer {
public:
    explicit RecordingConsumer(int64_t stopAt) : stopAt_(stopAt) { }
    void begin(int32_t sampleRate, int64_t statedFrames) override
    {
        ++begun;
        rate = sampleRate;
        stated = statedFrames;
    }
    bool consume(const float* frames, int64_t count) override
    {
        largestBlock = std::max(largestBlock, count);
        samples.insert(samples.end(), frames, frames + 2 * count);
        return static_cast<int64_t>(samples.size() / 2) < stopAt_;
    }
    int begun = 0;
    int32_t rate = 0;
    int64_t stated = 0;
    int64_t largestBlock = 0;
    std::vector<float> samples;

private:
    int64_t stopAt_;
};

struct BufferCase {
    const char* name;
    KeepPolicy policy;
    int32_t sampleRate;
    int64_t frameBound;
    int64_t written;      // frames offered
    int64_t chunk;        // frames per room
    int64_t stopAt;       // the consumer asks to stop once it holds this many
    int64_t expectKept;
    int64_t expectCounted;
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class BufferCases : public testing::TestWithParam<BufferCase> { };

TEST_P(BufferCases, HandsTheKeptFramesOnInOrder)
{
    const BufferCase& c = GetParam();
    RecordingConsumer consumer(c.stopAt);
    DecodedStream out;
    StereoFrameBuffer buffer(FrameDestination { c.policy, &consumer }, c.sampleRate, c.frameBound, 4321);
    ASSERT_GE(writeNumbered(buffer, c.written, c.chunk), c.expectCounted);
    buffer.release(out);
    EXPECT_EQ(consumer.begun, 1);
    EXPECT_EQ(consumer.rate, c.sampleRate > 0 ? c.sampleRate : 44100);
    EXPECT_EQ(consumer.stated, 4321);
    EXPECT_EQ(out.keptFrames, c.expectKept);
    EXPECT_EQ(out.countedFrames, c.expectCounted);
    EXPECT_EQ(buffer.stopped(), c.stopAt <= c.expectKept);
    EXPECT_LE(consumer.largestBlock, kDecoderBlockFrames);
    ASSERT_EQ(consumer.samples.size(), static_cast<size_t>(c.expectKept) * 2);
    for (int64_t i = 0; i < c.expectKept; ++i) {
        ASSERT_EQ(consumer.samples[size_t(2 * i)], static_cast<float>(i)) << i;
        ASSERT_EQ(consumer.samples[size_t(2 * i + 1)], -static_cast<float>(i)) << i;
    }
}

constexpr int64_t kUnknown = INT64_MAX;
constexpr int64_t kNever = INT64_MAX;

INSTANTIATE_TEST_SUITE_P(Table, BufferCases,
    testing::Values(
        BufferCase { "many_small_rooms", KeepPolicy::WithinLimits, 44100, kUnknown, 300000, 3001, kNever, 300000,
            300000 },
        // Rooms larger than the scratch area are cut, never overrun.
        BufferCase { "huge_rooms", KeepPolicy::UpToSizeLimit, 44100, kUnknown, 100000, 60000, kNever, 100000,
            100000 },
        // The frame bound ends the decode.
        BufferCase { "frame_bound", KeepPolicy::WithinLimits, 44100, 7000, 9000, 4096, kNever, 7000, 7000 },
        // At 1 Hz only 600 frames pass; the next room is only counted, then
        // the "too long" message is certain and decoding stops.
        BufferCase { "past_duration_limit", KeepPolicy::WithinLimits, 1, 5000, 5000, 256, kNever, 600, 856 },
        // A rate of 0 counts as 44100 Hz.
        BufferCase { "rate_zero", KeepPolicy::WithinLimits, 0, 5000, 5000, 1000, kNever, 5000, 5000 },
        // A consumer that asks to stop ends the decode after that block.
        BufferCase { "consumer_stops", KeepPolicy::WithinLimits, 44100, kUnknown, 100000, 1000, 2500, 3000, 3000 }),
    [](const testing::TestParamInfo<BufferCase>& info) { return std::string(info.param.name); });


// A stated length far beyond the stream: the unused room goes; a truthful one is never regrown.
TEST(ClipCollector, KeepsEveryFrameAndGivesBackOverstatedRoom)
{
    for (const int64_t stated : { int64_t { -1 }, int64_t { 1234 }, int64_t { 4000000 } }) {
        std::vector<float> samples { 9.0f };
        ClipCollector collector(samples);
        collector.begin(8000, stated);
        EXPECT_TRUE(samples.empty());
        const float frames[6] = { 1, -1, 2, -2, 3, -3 };
        for (int i = 0; i < 411; ++i)
            ASSERT_TRUE(collector.consume(frames, 3));
        ASSERT_TRUE(collector.consume(frames, 1));
        collector.finish();
        ASSERT_EQ(samples.size(), 1234u * 2) << stated;
        EXPECT_EQ(samples[2466], 1.0f);
        EXPECT_LE(samples.capacity(), samples.size() + samples.size() / 4 + 1) << stated;
        EXPECT_FALSE(collector.outOfMemory());
    }
}

} // namespace
} // namespace tandro
