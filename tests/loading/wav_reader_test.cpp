/*
 * Builds WAV images byte by byte in memory, hands them to readWavImage and checks three things
 * together: the outcome, the clip and the message. The builder wavImage serves the conversion,
 * rejection and limit tables, and the chunk tests cut pieces out of its result at fixed offsets,
 * so its layout is part of what they rely on. A rejected image must leave clip and message as they
 * were, while an image over a limit must set the message and leave the clip empty. The ClipLimits
 * tests at the end skip the reader and ask the limit functions directly.
 */
#include "loading/clip_limits.hpp"
#include "loading/wav_reader.hpp"
#include "image_reads.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace tandro {
namespace {

using test::Bytes;
using test::ImageRead;
using test::readWavImage;

// A RIFF/WAVE image with a fmt chunk of fmtLength bytes (16, 18 or 40) and a data chunk.
Bytes wavImage(uint16_t tag, uint16_t channels, int32_t rate, uint16_t bits, const Bytes& data, uint32_t fmtLength = 16,
    uint16_t subFormat = 0)
{
    Bytes fmt;
    test::appendLe(fmt, tag, 2);
    test::appendLe(fmt, channels, 2);
    test::appendLe(fmt, static_cast<uint32_t>(rate), 4);
    test::appendLe(fmt, 0, 4); // byte rate, ignored
    test::appendLe(fmt, 0, 2); // block align, ignored
    test::appendLe(fmt, bits, 2);
    // Cuts fields off the end: a length of 14 loses the two bytes of bits per sample. The chunk
    // header below takes fmt.size(), so the shorter chunk still declares its true length.
    if (fmtLength < 16)
        fmt.resize(fmtLength);
    // The size of the extension that follows this field: 0 for a length of 18, 22 for 40.
    if (fmtLength >= 18)
        test::appendLe(fmt, fmtLength - 18, 2);
    // The extensible layout: valid bits, channel mask, then the sub-format, of which only the
    // first two bytes carry a value. That makes 26 bytes, and the last 14 are filler of 0x11.
    if (fmtLength >= 40) {
        test::appendLe(fmt, bits, 2);
        test::appendLe(fmt, 0, 4);
        test::appendLe(fmt, subFormat, 2);
        fmt.resize(40, 0x11);
    }
    // With a fmt length of 16 the "fmt " header starts at byte 12, its body at 20, the "data"
    // header at 36 and the samples at 44. Tests below index and slice by these numbers.
    Bytes b;
    test::appendText(b, "RIFF");
    // The RIFF size stays 0 in the accepted images too, so the reader must not depend on it.
    test::appendLe(b, 0, 4);
    test::appendText(b, "WAVEfmt ");
    test::appendLe(b, fmt.size(), 4);
    test::appendBytes(b, fmt);
    test::appendText(b, "data");
    // No pad byte follows data of odd length, as in the three-byte u8_mono case.
    test::appendLe(b, data.size(), 4);
    test::appendBytes(b, data);
    return b;
}

Bytes le(std::initializer_list<uint64_t> values, int bytes)
{
    Bytes b;
    for (uint64_t v : values)
        test::appendLe(b, v, bytes);
    return b;
}

// Copies the bit pattern, so that le() can write a float as an integer; 1.0f gives 0x3F800000.
uint32_t floatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
uint64_t doubleBits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

struct ConversionCase {
    const char* name;
    uint16_t tag;
    uint16_t channels;
    uint16_t bits;
    Bytes data;
    // Two values per frame whatever the file's channel count, so each mono sample appears twice.
    std::vector<float> expected; // interleaved L, R
};

class WavConversion : public testing::TestWithParam<ConversionCase> { };

TEST_P(WavConversion, ConvertsToTwoChannelFloats)
{
    const ConversionCase& c = GetParam();
    DecodedClip clip;
    std::string message;
    // 48000 differs from the 44100 a fresh clip holds, so the rate check below shows that the
    // field was read.
    const Bytes image = wavImage(c.tag, c.channels, 48000, c.bits, c.data);
    ASSERT_EQ(readWavImage(image, clip, message), ImageRead::Accepted);
    EXPECT_EQ(clip.frameCount, static_cast<int32_t>(c.expected.size() / 2));
    EXPECT_EQ(clip.sampleRate, 48000);
    // Compares floats exactly, so the expected values must be the very results of the conversion,
    // without a tolerance.
    EXPECT_EQ(clip.samples, c.expected);
    EXPECT_TRUE(message.empty());
}

// The largest 24-bit sample, 0x7FFFFF, over 2^23. The numerator fits a float's significand and the
// divisor is a power of two, so the value is exact.
const float k24Max = 8388607.0f / 8388608.0f;

// Integers are scaled by their negative full scale: 8-bit 255 gives (255 - 128) / 128 = 0.9921875,
// and 16-bit 0x4000 gives 16384 / 32768 = 0.5. The 32-bit 0x7FFFFFFF rounds up to 1 as a float.
// Widths that are accepted but not converted give silence of the right length, with the bytes per
// sample rounded down: 12 bits count as one byte, so two mono bytes make two frames, and 20 bits
// count as two, so four stereo bytes make one.
INSTANTIATE_TEST_SUITE_P(Table, WavConversion,
    testing::Values(ConversionCase { "u8_mono", 1, 1, 8, { 0, 128, 255 }, { -1, -1, 0, 0, 0.9921875f, 0.9921875f } },
        ConversionCase { "s16_stereo", 1, 2, 16, le({ 0x8000, 0x7FFF, 0x4000, 0xC000 }, 2),
            { -1.0f, 32767.0f / 32768.0f, 0.5f, -0.5f } },
        ConversionCase { "bits0_is_16", 1, 1, 0, le({ 0x4000 }, 2), { 0.5f, 0.5f } },
        ConversionCase { "s24_mono", 1, 1, 24, { 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F }, { -1, -1, k24Max, k24Max } },
        ConversionCase { "s32_narrowed", 1, 1, 32, le({ 0x7FFFFFFF, 0x80000000 }, 4), { 1, 1, -1, -1 } },
        ConversionCase { "three_channels_keep_first_two", 1, 3, 16, le({ 1000, 2000, 3000 }, 2),
            { 1000.0f / 32768.0f, 2000.0f / 32768.0f } },
        ConversionCase { "f32_unclipped", 3, 2, 32, le({ floatBits(1.5f), floatBits(-0.25f) }, 4), { 1.5f, -0.25f } },
        ConversionCase { "f64_narrowed", 3, 1, 64, le({ doubleBits(0.1) }, 8), { 0.1f, 0.1f } },
        ConversionCase { "int12_silent", 1, 1, 12, { 0x12, 0x34 }, { 0, 0, 0, 0 } },
        ConversionCase { "int20_silent", 1, 2, 20, le({ 0x1234, 0x5678 }, 2), { 0, 0 } },
        ConversionCase { "int64_silent", 1, 1, 64, le({ 0x123456789 }, 8), { 0, 0 } },
        ConversionCase { "float16_silent", 3, 1, 16, le({ 0x3C00, 0x3C00, 0x3C00 }, 2), { 0, 0, 0, 0, 0, 0 } }),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

struct RejectCase {
    const char* name;
    Bytes image;
};

class WavRejection : public testing::TestWithParam<RejectCase> { };

TEST_P(WavRejection, LeavesClipAndMessageAlone)
{
    // Both outputs start with values a fresh object would not have, so a reader that resets or
    // fills them before rejecting the image is caught.
    DecodedClip clip;
    clip.frameCount = 7;
    std::string message = "before";
    const Bytes& image = GetParam().image;
    EXPECT_EQ(readWavImage(image, clip, message), ImageRead::Rejected);
    EXPECT_EQ(clip.frameCount, 7);
    EXPECT_EQ(message, "before");
}

// Takes the image by value, so the shared kGood stays intact; the offset must lie inside it.
Bytes withByte(Bytes b, size_t at, uint8_t v)
{
    b[at] = v;
    return b;
}
// 48 bytes: the 44 before the samples and two 16-bit mono frames. Each rejection made from it
// differs by one byte or by its length.
const Bytes kGood = wavImage(1, 1, 44100, 16, le({ 1, 2 }, 2));

// Bytes 0, 8, 12 and 36 begin "RIFF", "WAVE", "fmt " and "data", so one changed letter hides that
// part. The other images mostly break one rule while keeping enough data: bits_72 needs nine bytes
// a sample and gets 18, so a lack of data cannot be the reason. In less_than_one_frame a stereo
// 16-bit frame needs four bytes and finds two. An extensible fmt of 18 bytes ends before the
// sub-format.
INSTANTIATE_TEST_SUITE_P(Table, WavRejection,
    testing::Values(RejectCase { "not_riff", withByte(kGood, 0, 'X') }, RejectCase { "not_wave", withByte(kGood, 8, 'X') },
        RejectCase { "shorter_than_20", Bytes(kGood.begin(), kGood.begin() + 19) },
        RejectCase { "no_fmt", withByte(kGood, 12, 'x') }, RejectCase { "no_data", withByte(kGood, 36, 'x') },
        RejectCase { "fmt_shorter_than_16", wavImage(1, 1, 44100, 16, le({ 1 }, 2), 14) },
        RejectCase { "adpcm", wavImage(2, 1, 44100, 4, le({ 1, 2 }, 2)) },
        RejectCase { "extensible_fmt_18", wavImage(0xFFFE, 1, 44100, 16, le({ 1, 2 }, 2), 18) },
        RejectCase { "extensible_unknown_sub", wavImage(0xFFFE, 1, 44100, 16, le({ 1, 2 }, 2), 40, 2) },
        RejectCase { "no_channels", wavImage(1, 0, 44100, 16, le({ 1, 2 }, 2)) },
        RejectCase { "bits_7", wavImage(1, 1, 44100, 7, le({ 1, 2 }, 2)) },
        RejectCase { "bits_72", wavImage(1, 1, 44100, 72, Bytes(18, 1)) },
        RejectCase { "less_than_one_frame", wavImage(1, 2, 44100, 16, le({ 1 }, 2)) },
        // The fmt body declares 16 bytes but the image ends after 10 of them.
        RejectCase { "fmt_cut_by_end", Bytes(kGood.begin(), kGood.begin() + 30) }),
    [](const testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.name); });

TEST(WavReader, ExtensibleTakesFormatFromSubFormat)
{
    // Sub-format 3 means float. Taken as a 32-bit integer, the same bits, 0x3F400000, would give
    // about 0.494 and not 0.75.
    const Bytes image = wavImage(0xFFFE, 1, 44100, 32, le({ floatBits(0.75f) }, 4), 40, 3);
    DecodedClip clip;
    std::string message;
    ASSERT_EQ(readWavImage(image, clip, message), ImageRead::Accepted);
    EXPECT_EQ(clip.samples, (std::vector<float> { 0.75f, 0.75f }));
}

TEST(WavReader, ChunkWalk)
{
    // An odd-length chunk and its pad byte before "fmt ", then a later "fmt "
    // that replaces the first, then data whose declared length passes the end.
    Bytes b;
    test::appendText(b, "RIFF");
    test::appendLe(b, 0, 4);
    test::appendText(b, "WAVELIST");
    // The declared length of 3 leaves out the pad byte, though four bytes are written. A walk that
    // does not round up to an even position would look for the next chunk one byte early.
    test::appendLe(b, 3, 4);
    b.insert(b.end(), { 'a', 'b', 'c', 0 });
    const Bytes first = wavImage(1, 2, 8000, 8, {});
    b.insert(b.end(), first.begin() + 12, first.begin() + 36); // its fmt chunk only
    // Differs from the first in channels, rate and width, so the rate and the samples below both
    // show which one was used.
    const Bytes second = wavImage(1, 1, 16000, 16, {});
    b.insert(b.end(), second.begin() + 12, second.begin() + 36);
    test::appendText(b, "data");
    // Only five bytes follow, so the reader must cut the length to what is there: two 16-bit mono
    // frames and one byte over.
    test::appendLe(b, 1000, 4);
    test::appendBytes(b, le({ 0x4000, 0xC000 }, 2));
    b.push_back(0x7F); // a partial frame, ignored
    DecodedClip clip;
    std::string message;
    ASSERT_EQ(readWavImage(b, clip, message), ImageRead::Accepted);
    EXPECT_EQ(clip.sampleRate, 16000);
    EXPECT_EQ(clip.samples, (std::vector<float> { 0.5f, 0.5f, -0.5f, -0.5f }));
}

TEST(WavReader, HugeChunkLengthEndsTheWalk)
{
    Bytes b = kGood;
    test::appendText(b, "junk");
    // The chunk's body starts at byte 56. In 32 bits, 56 + 0xFFFFFFFF wraps to 55, which would
    // send the walk backwards; it must end here and keep the audio already found.
    test::appendLe(b, 0xFFFFFFFF, 4);
    b.resize(b.size() + 10, 0);
    DecodedClip clip;
    std::string message;
    ASSERT_EQ(readWavImage(b, clip, message), ImageRead::Accepted);
    EXPECT_EQ(clip.frameCount, 2);
}

TEST(WavReader, ManyChunksBeforeTheAudioAreWalked)
{
    // Cue points, markers and tags: a thousand small chunks ahead of "fmt " and "data".
    Bytes b;
    test::appendText(b, "RIFF");
    test::appendLe(b, 0, 4);
    test::appendText(b, "WAVE");
    for (int i = 0; i < 1000; ++i) {
        test::appendText(b, "cue ");
        test::appendLe(b, 4, 4);
        test::appendLe(b, static_cast<uint64_t>(i), 4);
    }
    const Bytes audio = wavImage(1, 1, 16000, 16, le({ 0x4000 }, 2));
    // Skips the 12 bytes of the second image's RIFF header, so its "fmt " and "data" chunks
    // continue the same list.
    b.insert(b.end(), audio.begin() + 12, audio.end());
    DecodedClip clip;
    std::string message;
    ASSERT_EQ(readWavImage(b, clip, message), ImageRead::Accepted);
    EXPECT_EQ(clip.sampleRate, 16000);
    EXPECT_EQ(clip.samples, (std::vector<float> { 0.5f, 0.5f }));
}

TEST(WavReader, OnlyRatesRealFilesUseAreAccepted)
{
    // The rate field is read as signed: 0xFFFF5124 is -44764 and 0x80000000 the most negative.
    struct Case { int32_t rate; bool accepted; };
    // Both ends of the range are accepted, 1000 and 768000, and their outer neighbours 999 and
    // 768001 are not.
    const Case cases[] = {
        { 1000, true }, { 8000, true }, { 44100, true }, { 96000, true }, { 768000, true },
        { 0, false }, { -5, false }, { static_cast<int32_t>(0xFFFF5124u), false }, { INT32_MIN, false },
        { 999, false }, { 768001, false }, { 1000000, false }, { INT32_MAX, false },
    };
    for (const Case& c : cases) {
        const Bytes image = wavImage(1, 1, c.rate, 16, le({ 1 }, 2));
        DecodedClip clip;
        std::string message;
        const ImageRead outcome = readWavImage(image, clip, message);
        EXPECT_EQ(outcome, c.accepted ? ImageRead::Accepted : ImageRead::Rejected) << c.rate;
        // 44100 is the rate a fresh clip holds, so a rejected rate must not reach the clip.
        EXPECT_EQ(clip.sampleRate, c.accepted ? c.rate : 44100) << c.rate;
        EXPECT_EQ(message, "") << c.rate;
    }
}

struct LimitCase {
    const char* name;
    int32_t rate;
    // 64 bits wide, to match the type of the limit arithmetic.
    int64_t frames;
    const char* message; // nullptr: accepted
};

class WavLimits : public testing::TestWithParam<LimitCase> { };

TEST_P(WavLimits, TestsDurationThenSize)
{
    const LimitCase& c = GetParam();
    // 8-bit mono makes one byte per frame, so the vector's size is the frame count, and 128 is
    // silence. This keeps the image small beside its decoded form of two floats per frame.
    const Bytes image = wavImage(1, 1, c.rate, 8, Bytes(static_cast<size_t>(c.frames), 128));
    DecodedClip clip;
    std::string message;
    const ImageRead outcome = readWavImage(image, clip, message);
    if (c.message == nullptr) {
        EXPECT_EQ(outcome, ImageRead::Accepted);
        EXPECT_EQ(clip.frameCount, c.frames);
    } else {
        EXPECT_EQ(outcome, ImageRead::LimitFailure);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(clip.frameCount, 0);
        // Zero capacity, not just zero size: a refused clip must not keep a large buffer.
        EXPECT_EQ(clip.samples.capacity(), 0u);
        EXPECT_EQ(clip.sampleRate, 44100);
    }
}

// 600000 frames at 1000 Hz last exactly 600 s and pass. At 88200 Hz, 600 s would be 52920000
// frames, more than kMaxClipFrames, so one frame over that bound breaks the size alone. At 44100
// Hz the same count breaks both limits, and the duration is named.
INSTANTIATE_TEST_SUITE_P(Table, WavLimits,
    testing::Values(LimitCase { "exactly_600s", 1000, 600000, nullptr },
        LimitCase { "one_frame_over_600s", 1000, 600001, "file longer than 10 minutes (the plug-in's limit)" },
        LimitCase { "over_size_at_88200", 88200, kMaxClipFrames + 1, "file too large for analysis (over 400 MB decoded)" },
        LimitCase { "both_broken_reports_duration", 44100, kMaxClipFrames + 1, "file longer than 10 minutes (the plug-in's limit)" }),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(ClipLimits, BoundariesAndOrder)
{
    // The result is the smaller of rate * 600 and kMaxClipFrames. At 87381 Hz the duration still
    // decides, with 52428600 frames; at 88200 Hz the size does.
    EXPECT_EQ(maxFramesWithinLimits(88200), kMaxClipFrames);
    EXPECT_EQ(maxFramesWithinLimits(87381), 52428600);
    EXPECT_EQ(maxFramesWithinLimits(44100), 26460000);
    EXPECT_EQ(maxFramesWithinLimits(1), 600);
    EXPECT_FALSE(limitFailure(kMaxClipFrames, 88200, LimitOrder::DurationFirst).has_value());
    EXPECT_EQ(limitFailure(kMaxClipFrames + 1, 88200, LimitOrder::DurationFirst), LoadFailure::tooLargeDecoded);
    // The same count and rate break both limits here and in the next check, so only the order
    // argument changes the reason.
    EXPECT_EQ(limitFailure(kMaxClipFrames + 1, 44100, LimitOrder::DurationFirst), LoadFailure::tooLong);
    EXPECT_EQ(limitFailure(kMaxClipFrames + 1, 44100, LimitOrder::SizeFirst), LoadFailure::tooLargeDecoded);
    // One frame over 600 s but far below the size bound: testing the size first finds nothing, and
    // the duration is still reported.
    EXPECT_EQ(limitFailure(26460001, 44100, LimitOrder::SizeFirst), LoadFailure::tooLong);
    // 9.5 minutes at 96 kHz is within the duration but over the size.
    EXPECT_EQ(limitFailure(54720000, 96000, LimitOrder::DurationFirst), LoadFailure::tooLargeDecoded);
}

TEST(ClipLimits, ATracksBoundariesAndReasons)
{
    // Three hours exactly pass at 44.1 kHz and at 192 kHz; one frame more does not.
    EXPECT_EQ(maxFramesWithinLimits(44100, kTrackLimits), 476280000);
    EXPECT_EQ(maxFramesWithinLimits(192000, kTrackLimits), 2073600000);
    EXPECT_FALSE(limitFailure(476280000, 44100, LimitOrder::DurationFirst, kTrackLimits).has_value());
    EXPECT_EQ(limitFailure(476280001, 44100, LimitOrder::SizeFirst, kTrackLimits), LoadFailure::tooLongTrack);
    // Where three hours hold more frames than 31 bits count, the frame bound speaks first.
    EXPECT_EQ(maxFramesWithinLimits(768000, kTrackLimits), int64_t(INT32_MAX));
    // Widened before the addition, because INT32_MAX + 1 would overflow as an int.
    EXPECT_EQ(limitFailure(int64_t(INT32_MAX) + 1, 768000, LimitOrder::DurationFirst, kTrackLimits),
              LoadFailure::tooManyFrames);
    // What passes a track is no longer a clip the plug-in takes.
    EXPECT_EQ(limitFailure(476280000, 44100, LimitOrder::DurationFirst), LoadFailure::tooLong);
}

} // namespace
} // namespace tandro
