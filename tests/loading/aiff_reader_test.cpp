/*
 * Builds AIFF and AIFC images in memory and checks what readAiffImage makes of them. An AiffShape
 * holds the numbers of one image, small helpers return changed copies of it, and aiffImage turns
 * it into bytes. One table pairs accepted images with the stereo samples and rate they must yield,
 * the other pairs refused ones with their exact message. Two further tests cover sound data cut
 * short and chunks that occur twice. Constants are built in the order they are written, so each
 * must follow those it uses.
 */
#include "loading/aiff_reader.hpp"
#include "image_reads.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

namespace tandro {
namespace {

using test::Bytes;
using test::ImageRead;
using test::readAiffImage;

// The first two bytes are sign and exponent, biased by 16383, and the rest is the mantissa with
// its leading 1 stored. 0x400E gives 2^15, so the top 16 mantissa bits read directly as the rate:
// 0xAC44 is 44100.
const Bytes kRate44100 = { 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0 };
const Bytes kRate48000 = { 0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0 };

// Shape of one image: form type, COMM numbers, optional AIFC compression, SSND offset and data.
struct AiffShape {
    const char* form = "AIFF";
    uint16_t channels = 1;
    // Zero unless withFrames sets it; the reader then takes the frames from the length of the
    // sound data.
    int32_t frames = 0;
    uint16_t bits = 16;
    Bytes rate = kRate44100;
    const char* compression = nullptr;
    uint32_t ssndOffset = 0;
    Bytes data;
    bool withComm = true;
    bool withSsnd = true;
};

Bytes aiffImage(const AiffShape& s)
{
    Bytes b;
    test::appendText(b, "FORM");
    // The FORM size stays 0 in each image, so the reads that succeed show that the extent is taken
    // from the image itself.
    test::appendBe(b, 0, 4);
    test::appendText(b, s.form);
    if (s.withComm) {
        test::appendText(b, "COMM");
        test::appendBe(b, s.compression ? 22 : 18, 4);
        test::appendBe(b, s.channels, 2);
        test::appendBe(b, static_cast<uint32_t>(s.frames), 4);
        test::appendBe(b, s.bits, 2);
        test::appendBytes(b, s.rate);
        if (s.compression)
            test::appendText(b, s.compression);
    }
    if (s.withSsnd) {
        test::appendText(b, "SSND");
        // The eight bytes are the offset and block size fields. The pad byte added below for an
        // odd length is not counted: three 8-bit samples give 11 and take 12 bytes.
        const size_t length = 8 + s.ssndOffset + s.data.size();
        test::appendBe(b, length, 4);
        test::appendBe(b, s.ssndOffset, 4);
        test::appendBe(b, 0, 4);
        // The filler is not zero, so a reader that ignored the offset would return wrong samples
        // instead of silence.
        b.resize(b.size() + s.ssndOffset, 0xEE);
        test::appendBytes(b, s.data);
        if (length & 1)
            b.push_back(0);
    }
    return b;
}

struct AiffCase {
    const char* name;
    AiffShape shape;
    std::vector<float> expected; // interleaved L, R
    int32_t rate = 44100;
};

AiffShape shape(const char* form, uint16_t channels, uint16_t bits, Bytes data, const char* compression = nullptr)
{
    AiffShape s;
    s.form = form;
    s.channels = channels;
    s.bits = bits;
    s.data = std::move(data);
    s.compression = compression;
    return s;
}

// Takes and returns the shape by value, so these helpers can be wrapped around shape() within a
// table row.
AiffShape withFrames(AiffShape s, int32_t frames)
{
    s.frames = frames;
    return s;
}
AiffShape withRate(AiffShape s, Bytes rate)
{
    s.rate = std::move(rate);
    return s;
}
AiffShape withOffset(AiffShape s, uint32_t offset)
{
    s.ssndOffset = offset;
    return s;
}

class AiffConversion : public testing::TestWithParam<AiffCase> { };

TEST_P(AiffConversion, ReadsFrames)
{
    const AiffCase& c = GetParam();
    const Bytes image = aiffImage(c.shape);
    DecodedClip clip;
    std::string message = "untouched";
    ASSERT_EQ(readAiffImage(image, clip, message), ImageRead::Accepted) << message;
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(clip.frameCount, static_cast<int32_t>(c.expected.size() / 2));
    // Floats are compared exactly: the integer samples are divided by a power of two, as 0x7F /
    // 128 = 0.9921875, and the 32-bit 0x7FFFFFFF rounds to 1 as a float.
    EXPECT_EQ(clip.samples, c.expected);
    EXPECT_EQ(clip.sampleRate, c.rate);
}

// Big-endian these are -32768 and 16384, which over 32768 give -1 and 0.5; in the wrong byte order
// they would be 128 and 64.
const Bytes kS16 = { 0x80, 0x00, 0x40, 0x00 };

// fl32 and FL64 override the 16 bits given in COMM. Channels after the second are dropped: 0x40,
// 0xC0, 0x7F gives 64 / 128 and -64 / 128. A COMM count of 1 shortens the two frames of data,
// while 9 and -3 change nothing. The lowest rate has exponent 0x4008, or 2^9, and mantissa 0xFA00:
// 64000 / 2^6 = 1000; the highest is 48000 * 2^4 = 768000.
INSTANTIATE_TEST_SUITE_P(Table, AiffConversion,
    testing::Values(AiffCase { "s16_big_endian", shape("AIFF", 1, 16, kS16), { -1, -1, 0.5f, 0.5f } },
        AiffCase { "s16_sowt", shape("AIFC", 1, 16, { 0x00, 0x80 }, "sowt"), { -1, -1 } },
        AiffCase { "s8", shape("AIFF", 1, 8, { 0x80, 0x00, 0x7F }), { -1, -1, 0, 0, 0.9921875f, 0.9921875f } },
        AiffCase { "s24", shape("AIFF", 1, 24, { 0x80, 0, 0 }), { -1, -1 } },
        AiffCase { "s24_sowt", shape("AIFC", 1, 24, { 0, 0, 0x80 }, "sowt"), { -1, -1 } },
        AiffCase { "s32", shape("AIFF", 1, 32, { 0x7F, 0xFF, 0xFF, 0xFF }), { 1, 1 } },
        AiffCase { "fl32", shape("AIFC", 1, 16, { 0x3F, 0x80, 0, 0 }, "fl32"), { 1, 1 } },
        AiffCase { "FL64", shape("AIFC", 1, 16, { 0x3F, 0xF0, 0, 0, 0, 0, 0, 0 }, "FL64"), { 1, 1 } },
        AiffCase { "aifc_none_is_big_endian", shape("AIFC", 1, 16, kS16, "NONE"), { -1, -1, 0.5f, 0.5f } },
        AiffCase { "compressed_read_as_integers", shape("AIFC", 1, 16, kS16, "ima4"), { -1, -1, 0.5f, 0.5f } },
        AiffCase { "stereo", shape("AIFF", 2, 16, kS16), { -1, 0.5f } },
        AiffCase { "three_channels", shape("AIFF", 3, 8, { 0x40, 0xC0, 0x7F }), { 0.5f, -0.5f } },
        AiffCase { "bits12_silent_comm_count", withFrames(shape("AIFF", 1, 12, { 1, 2, 3 }), 2), { 0, 0, 0, 0 } },
        AiffCase { "comm_count_below_data", withFrames(shape("AIFF", 1, 16, kS16), 1), { -1, -1 } },
        AiffCase { "comm_count_above_data", withFrames(shape("AIFF", 1, 16, kS16), 9), { -1, -1, 0.5f, 0.5f } },
        AiffCase { "comm_count_negative", withFrames(shape("AIFF", 1, 16, kS16), -3), { -1, -1, 0.5f, 0.5f } },
        AiffCase { "ssnd_offset_4", withOffset(shape("AIFF", 1, 16, kS16), 4), { -1, -1, 0.5f, 0.5f } },
        AiffCase { "rate_48000", withRate(shape("AIFF", 1, 16, { 0, 0 }), kRate48000), { 0, 0 }, 48000 },
        AiffCase { "rate_lowest_real", withRate(shape("AIFF", 1, 16, { 0, 0 }), { 0x40, 0x08, 0xFA, 0, 0, 0, 0, 0, 0, 0 }),
            { 0, 0 }, 1000 },
        AiffCase { "rate_8000", withRate(shape("AIFF", 1, 16, { 0, 0 }), { 0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0 }),
            { 0, 0 }, 8000 },
        AiffCase { "rate_highest_real", withRate(shape("AIFF", 1, 16, { 0, 0 }), { 0x40, 0x12, 0xBB, 0x80, 0, 0, 0, 0, 0, 0 }),
            { 0, 0 }, 768000 },
        // 44100.5 rounds up, 22050.25 down.
        AiffCase { "rate_half_up", withRate(shape("AIFF", 1, 16, { 0, 0 }), { 0x40, 0x0E, 0xAC, 0x44, 0x80, 0, 0, 0, 0, 0 }),
            { 0, 0 }, 44101 },
        AiffCase { "rate_fraction_down",
            withRate(shape("AIFF", 1, 16, { 0, 0 }), { 0x40, 0x0D, 0xAC, 0x44, 0x80, 0, 0, 0, 0, 0 }), { 0, 0 }, 22050 }),
    [](const testing::TestParamInfo<AiffCase>& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    Bytes image;
    const char* message;
};

class AiffFailure : public testing::TestWithParam<FailureCase> { };

TEST_P(AiffFailure, GivesReasonAndLeavesClip)
{
    const FailureCase& c = GetParam();
    DecodedClip clip;
    // A frame count set beforehand shows whether a rejected image touches the clip.
    clip.frameCount = 5;
    std::string message;
    EXPECT_EQ(readAiffImage(c.image, clip, message), ImageRead::Rejected);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(clip.frameCount, 5);
}

Bytes truncated(Bytes b, size_t size)
{
    b.resize(size);
    return b;
}
AiffShape without(AiffShape s, bool comm, bool ssnd)
{
    s.withComm = !comm;
    s.withSsnd = !ssnd;
    return s;
}
Bytes withByte(Bytes b, size_t at, uint8_t v)
{
    b[at] = v;
    return b;
}
// 58 bytes: 12 of FORM header, 26 of COMM, and 20 of SSND with its four sample bytes. A cut at 30
// therefore falls inside COMM, whose body runs from 20 to 38.
const Bytes kGood = aiffImage(shape("AIFF", 1, 16, kS16));

// Missing or cut chunks and zero channels are incomplete, as is an SSND with nothing after its
// eight bytes of fields. Sample widths of 4 and 72 bits, or two bytes where a stereo frame needs
// four, count as empty. Two rates lie just outside the accepted range: mantissa 0xF9C0 = 63936
// over 2^6 is 999, and 0xBB8010 at 2^19 is 48000.0625 * 16 = 768001.
INSTANTIATE_TEST_SUITE_P(Table, AiffFailure,
    testing::Values(FailureCase { "shorter_than_12", truncated(kGood, 11), "not an AIFF file" },
        FailureCase { "no_form", withByte(kGood, 0, 'X'), "not an AIFF file" },
        FailureCase { "form_type_wave", withByte(kGood, 8, 'W'), "not an AIFF file" },
        FailureCase { "shorter_than_20", truncated(kGood, 19), "incomplete AIFF file" },
        FailureCase { "no_ssnd", aiffImage(without(shape("AIFF", 1, 16, kS16), false, true)), "incomplete AIFF file" },
        FailureCase { "no_comm", aiffImage(without(shape("AIFF", 1, 16, kS16), true, false)), "incomplete AIFF file" },
        FailureCase { "zero_channels", aiffImage(shape("AIFF", 0, 16, kS16)), "incomplete AIFF file" },
        FailureCase { "ssnd_offset_past_body", aiffImage(withOffset(shape("AIFF", 1, 16, {}), 0)), "incomplete AIFF file" },
        // COMM declares 18 bytes but the image stops inside them.
        FailureCase { "comm_cut_by_end", truncated(kGood, 30), "incomplete AIFF file" },
        FailureCase { "bits_4", aiffImage(shape("AIFF", 1, 4, kS16)), "empty AIFF file" },
        FailureCase { "bits_72", aiffImage(shape("AIFF", 1, 72, Bytes(9, 0))), "empty AIFF file" },
        FailureCase { "less_than_one_frame", aiffImage(shape("AIFF", 2, 16, { 1, 2 })), "empty AIFF file" },
        // Sample rates no real file has; 80-bit extended floats, sign and exponent first.
        FailureCase { "rate_zero", aiffImage(withRate(shape("AIFF", 1, 16, kS16), Bytes(10, 0))), "unsupported format" },
        FailureCase { "rate_negative",
            aiffImage(withRate(shape("AIFF", 1, 16, kS16), { 0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0 })), "unsupported format" },
        FailureCase { "rate_infinite",
            aiffImage(withRate(shape("AIFF", 1, 16, kS16), { 0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0 })), "unsupported format" },
        FailureCase { "rate_nan",
            aiffImage(withRate(shape("AIFF", 1, 16, kS16), { 0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0 })), "unsupported format" },
        FailureCase { "rate_denormal",
            aiffImage(withRate(shape("AIFF", 1, 16, kS16), { 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 })), "unsupported format" },
        FailureCase { "rate_999",
            aiffImage(withRate(shape("AIFF", 1, 16, kS16), { 0x40, 0x08, 0xF9, 0xC0, 0, 0, 0, 0, 0, 0 })), "unsupported format" },
        FailureCase { "rate_768001",
            aiffImage(withRate(shape("AIFF", 1, 16, kS16), { 0x40, 0x12, 0xBB, 0x80, 0x10, 0, 0, 0, 0, 0 })), "unsupported format" },
        FailureCase { "rate_one_million",
            aiffImage(withRate(shape("AIFF", 1, 16, kS16), { 0x40, 0x12, 0xF4, 0x24, 0, 0, 0, 0, 0, 0 })), "unsupported format" }),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(AiffReader, SoundDataCutByEndIsReadToTheEnd)
{
    // SSND declares 6 samples; the image holds 2 and a half.
    Bytes image = aiffImage(shape("AIFF", 1, 16, { 0x80, 0, 0x40, 0, 0x20, 0, 0, 0, 0, 0, 0, 0 }));
    // No pad follows the 12 data bytes, so taking seven away leaves five: two whole samples and
    // one byte of the third, which is dropped.
    image.resize(image.size() - 7);
    DecodedClip clip;
    std::string message;
    ASSERT_EQ(readAiffImage(image, clip, message), ImageRead::Accepted);
    EXPECT_EQ(clip.samples, (std::vector<float> { -1, -1, 0.5f, 0.5f }));
}

TEST(AiffReader, LaterChunksReplaceEarlierAndMarkersStay)
{
    // A "sowt" COMM, then a plain COMM of two channels, then two SSNDs: the
    // second SSND and the second COMM's numbers win, little-endian stays set.
    AiffShape first = shape("AIFC", 1, 16, { 1, 1 }, "sowt");
    Bytes image = aiffImage(first);
    AiffShape second = shape("AIFC", 2, 16, { 0x00, 0x80, 0x00, 0x40 }, "NONE");
    const Bytes more = aiffImage(second);
    // The first 12 bytes are the second image's FORM header; skipping them leaves bare chunks that
    // continue the first file. Read little-endian, the new data is -32768 and 16384, one stereo
    // frame.
    image.insert(image.end(), more.begin() + 12, more.end());
    DecodedClip clip;
    std::string message;
    ASSERT_EQ(readAiffImage(image, clip, message), ImageRead::Accepted);
    EXPECT_EQ(clip.samples, (std::vector<float> { -1, 0.5f }));
}

} // namespace
} // namespace tandro
