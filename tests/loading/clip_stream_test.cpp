// Streaming a file into a consumer: junk refused from its first bytes, whatever its size;
// a stop request honoured at the next block in every format; the loader's verdicts kept.
#include "loading/clip_stream.hpp"
#include "loading/load_clip.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <ostream>
#include <string>

namespace tandro {
namespace {

using test::Bytes;

// Counts what it is given; once it has seen `stopAfterBlocks` blocks it sets `stop` and
// refuses the block, as the analysis does when its job is cancelled.
class CountingConsumer final : public FrameConsumer {
public:
    CountingConsumer(std::atomic<bool>* stop, int stopAfterBlocks) : stop_(stop), stopAfter_(stopAfterBlocks) { }
    void begin(int32_t, int64_t) override { ++begun; }
    bool consume(const float*, int64_t count) override
    {
        ++blocks;
        frames += count;
        if (stop_ != nullptr && blocks >= stopAfter_)
            stop_->store(true);
        return stop_ == nullptr || !stop_->load();
    }
    int begun = 0;
    int blocks = 0;
    int64_t frames = 0;

private:
    std::atomic<bool>* stop_;
    int stopAfter_;
};

// A sparse file of `size` bytes that starts with `head`; no block of it is written but the head.
std::string sparseFile(test::ScratchDir& dir, const std::string& name, const Bytes& head, off_t size)
{
    const std::string path = dir.write(name, head);
    EXPECT_EQ(::truncate(path.c_str(), size), 0);
    return path;
}

Bytes text(const char* t)
{
    Bytes b;
    test::appendText(b, t);
    return b;
}

struct JunkCase {
    const char* name;
    Bytes head;
};

void PrintTo(const JunkCase& c, std::ostream* os) { *os << c.name; }

class LargeJunk : public testing::TestWithParam<JunkCase> { };

// 1.5 GB of something that is not audio is refused after its first bytes: the count of
// bytes read, not the time taken, shows that the rest was never read.
TEST_P(LargeJunk, IsRefusedWithoutReadingItWhole)
{
    test::ScratchDir dir;
    constexpr off_t kSize = 1536LL * 1024 * 1024;
    const std::string path = sparseFile(dir, "junk.bin", GetParam().head, kSize);
    FileByteSource source;
    ASSERT_EQ(source.open(path.c_str()), FileOpenStatus::Ok);
    CountingConsumer consumer(nullptr, 0);
    const ClipStreamResult result = streamClip(source, consumer);
    ::unlink(path.c_str());
    EXPECT_EQ(result.outcome, LoadOutcome::failed(LoadFailure::unsupportedFormat));
    EXPECT_EQ(consumer.blocks, 0);
    EXPECT_LE(source.bytesRead(), 256u * 1024) << "of " << kSize;
    EXPECT_GT(source.bytesRead(), 0u);
}

Bytes id3Header()
{
    // An ID3v2 tag of 1000 bytes, then nothing that is audio.
    Bytes b = text("ID3");
    b.insert(b.end(), { 4, 0, 0, 0, 0, 0x07, 0x68 });
    return b;
}

Bytes oggNotVorbis()
{
    Bytes b = text("OggS");
    b.resize(26, 0);
    b.push_back(1);  // one segment
    b.push_back(30); // of 30 bytes
    test::appendText(b, "\x7FOpusHead and the rest of it.");
    return b;
}

Bytes riffWaveThenZeros()
{
    Bytes b = text("RIFF");
    b.insert(b.end(), 4, 0);
    test::appendText(b, "WAVE");
    return b;
}

INSTANTIATE_TEST_SUITE_P(Table, LargeJunk,
    testing::Values(JunkCase { "zeros", {} }, JunkCase { "text", text("plain text, not audio\n") },
        JunkCase { "id3_tag_then_zeros", id3Header() }, JunkCase { "ogg_not_vorbis", oggNotVorbis() },
        JunkCase { "riff_not_wave", text("RIFF\xFF\xFF\xFF\xFFJUNKjunk") },
        // Headers that pass, then zeros: nothing but empty chunks with no name.
        JunkCase { "riff_wave_then_zeros", riffWaveThenZeros() },
        JunkCase { "form_aiff_then_zeros", text("FORM\xFF\xFF\xFF\xFF" "AIFF") }),
    [](const testing::TestParamInfo<JunkCase>& info) { return std::string(info.param.name); });

TEST(ClipStream, FileOfTwoGibibytesOrMoreSaysSo)
{
    test::ScratchDir dir;
    const std::string path = sparseFile(dir, "huge.wav", text("RIFF"), 3LL * 1024 * 1024 * 1024);
    DecodedClip clip;
    std::string message;
    EXPECT_FALSE(loadClip(path.c_str(), clip, message));
    ::unlink(path.c_str());
    EXPECT_EQ(message, "file too large (2 GiB or more)");
    EXPECT_EQ(clip.frameCount, 0);
}

// A 16-bit mono AIFF of `frames` silent frames at 8000 Hz.
Bytes silentAiff(uint32_t frames)
{
    Bytes b = text("FORM");
    test::appendBe(b, 4 + 26 + 16 + 2 * uint64_t(frames), 4);
    test::appendText(b, "AIFFCOMM");
    test::appendBe(b, 18, 4);
    test::appendBe(b, 1, 2);
    test::appendBe(b, frames, 4);
    test::appendBe(b, 16, 2);
    b.insert(b.end(), { 0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0 }); // 8000 Hz
    test::appendText(b, "SSND");
    test::appendBe(b, 8 + 2 * uint64_t(frames), 4);
    test::appendBe(b, 0, 8);
    b.resize(b.size() + 2 * size_t(frames), 0);
    return b;
}

// A 16-bit stereo WAV of `frames` silent frames at 8000 Hz.
Bytes silentWav(uint32_t frames)
{
    Bytes b = text("RIFF");
    test::appendLe(b, 36 + 4 * uint64_t(frames), 4);
    test::appendText(b, "WAVEfmt ");
    test::appendLe(b, 16, 4);
    test::appendLe(b, 1, 2);
    test::appendLe(b, 2, 2);
    test::appendLe(b, 8000, 4);
    test::appendLe(b, 32000, 4);
    test::appendLe(b, 4, 2);
    test::appendLe(b, 16, 2);
    test::appendText(b, "data");
    test::appendLe(b, 4 * uint64_t(frames), 4);
    b.resize(b.size() + 4 * size_t(frames), 0);
    return b;
}

struct StopCase {
    const char* name;
    std::string path; // empty: written from `bytes`
    Bytes bytes;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopMidDecode : public testing::TestWithParam<StopCase> { };

// A stop requested while a block is handed over ends the decode there: no further block
// reaches the consumer, in any format, and the file is not read to its end.
TEST_P(StopMidDecode, EndsAtTheBlockThatAskedToStop)
{
    const StopCase& c = GetParam();
    test::ScratchDir dir;
    const std::string path = c.path.empty() ? dir.write(c.name, c.bytes) : test::fixturePath(c.path);

    CountingConsumer whole(nullptr, 0);
    ASSERT_EQ(streamClipFile(path.c_str(), whole, nullptr).outcome, LoadOutcome::loaded());
    ASSERT_GE(whole.blocks, 4) << "too short to stop part-way";

    std::atomic<bool> stop { false };
    CountingConsumer stopping(&stop, 2);
    const ClipStreamResult result = streamClipFile(path.c_str(), stopping, &stop);
    EXPECT_EQ(result.outcome, LoadOutcome::stopped());
    EXPECT_EQ(stopping.blocks, 2);
    EXPECT_LT(stopping.frames, whole.frames);
}

// One frame over ten minutes at 8000 Hz: past the plug-in's limit, well within a track's.
struct LongCase {
    const char* name;
    std::string path; // empty: written from `bytes`
    Bytes bytes;
};

void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

class OverTenMinutes : public testing::TestWithParam<LongCase> { };

TEST_P(OverTenMinutes, FailsUnderThePluginsLimitsAndStreamsUnderATracks)
{
    const LongCase& c = GetParam();
    test::ScratchDir dir;
    const std::string path = c.path.empty() ? dir.write(c.name, c.bytes) : test::fixturePath(c.path);
    struct Run {
        const ClipLimits& limits;
        LoadOutcome outcome;
        int64_t frames;
    };
    const Run runs[] = { { kClipLimits, LoadOutcome::failed(LoadFailure::tooLong), 0 },
        { kTrackLimits, LoadOutcome::loaded(), 4800001 } };
    for (const Run& run : runs) {
        FileByteSource source;
        ASSERT_EQ(source.open(path.c_str()), FileOpenStatus::Ok);
        CountingConsumer consumer(nullptr, 0);
        const ClipStreamResult result = streamClip(source, consumer, 0, run.limits);
        EXPECT_EQ(result.outcome, run.outcome) << run.limits.maxSeconds;
        if (run.outcome.isLoaded()) {
            EXPECT_EQ(result.frameCount, run.frames);
            EXPECT_EQ(consumer.frames, run.frames);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, OverTenMinutes,
    testing::Values(LongCase { "aiff", "", silentAiff(4800001) }, LongCase { "flac", "silence_over_600s_8k.flac", {} }),
    [](const testing::TestParamInfo<LongCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Formats, StopMidDecode,
    testing::Values(StopCase { "wav", "", silentWav(100000) }, StopCase { "aiff", "", silentAiff(100000) },
        StopCase { "flac", "silence_600s_8k.flac", {} }, StopCase { "mp3", "quiet_20s_8k.mp3", {} },
        StopCase { "ogg", "quiet_20s_8k.ogg", {} }),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tandro
