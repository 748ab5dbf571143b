#include "loading/byte_source.hpp"
#include "loading/clip_limits.hpp"
#include "loading/load_clip.hpp"
#include "loading/wav_reader.hpp"
#include "descriptor_limit.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace tandro {
namespace {

using test::Bytes;

void expectCleared(const DecodedClip& clip)
{
    EXPECT_TRUE(clip.samples.empty());
    EXPECT_EQ(clip.samples.capacity(), 0u);
    EXPECT_EQ(clip.frameCount, 0);
    EXPECT_EQ(clip.sampleRate, 44100);
}

// Loads `path` into a clip that starts dirty, so clearing is checked too.
bool load(const std::string& path, DecodedClip& clip, std::string& message)
{
    clip.samples.assign(10, 1.0f);
    clip.frameCount = 5;
    clip.sampleRate = 8000;
    message = "stale";
    return loadClip(path.c_str(), clip, message);
}

std::string expectFailure(const std::string& path)
{
    DecodedClip clip;
    std::string message;
    EXPECT_FALSE(load(path, clip, message)) << path;
    expectCleared(clip);
    return message;
}

double rms(const DecodedClip& clip, int channel)
{
    double sum = 0;
    for (int32_t i = 0; i < clip.frameCount; ++i)
        sum += static_cast<double>(clip.samples[2 * i + channel]) * clip.samples[2 * i + channel];
    return clip.frameCount ? std::sqrt(sum / clip.frameCount) : 0.0;
}

Bytes wav16Mono(int32_t rate, std::initializer_list<int16_t> samples, uint16_t tag = 1)
{
    Bytes b;
    test::appendText(b, "RIFF");
    test::appendLe(b, 0, 4);
    test::appendText(b, "WAVEfmt ");
    test::appendLe(b, 16, 4);
    test::appendLe(b, tag, 2);
    test::appendLe(b, 1, 2);
    test::appendLe(b, static_cast<uint32_t>(rate), 4);
    test::appendLe(b, 0, 6);
    test::appendLe(b, 16, 2);
    test::appendText(b, "data");
    test::appendLe(b, samples.size() * 2, 4);
    for (int16_t s : samples)
        test::appendLe(b, static_cast<uint16_t>(s), 2);
    return b;
}

TEST(LoadClip, PathAndFileFailures)
{
    test::ScratchDir dir;
    DecodedClip clip;
    std::string message = "stale";
    EXPECT_FALSE(loadClip(nullptr, clip, message));
    EXPECT_EQ(message, "no file");
    EXPECT_FALSE(loadClip("", clip, message));
    EXPECT_EQ(message, "no file");
    expectCleared(clip);
    EXPECT_EQ(expectFailure(dir.write("empty.wav", {})), "empty file");
    EXPECT_EQ(expectFailure(dir.path() + "/missing.wav"), "cannot open file");
    // Opening a directory succeeds on some systems; it must still fail cleanly.
    EXPECT_EQ(expectFailure(dir.path()), "cannot open file");
}

TEST(LoadClip, UnreadableFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to root";
    test::ScratchDir dir;
    const std::string path = dir.write("locked.wav", wav16Mono(44100, { 1 }));
    ::chmod(path.c_str(), 0);
    EXPECT_EQ(expectFailure(path), "cannot open file");
}

TEST(LoadClip, OutOfDescriptorsIsNamedAsSuch)
{
    test::ScratchDir dir;
    const std::string path = dir.write("fine.wav", wav16Mono(44100, { 1, 2, 3 }));
    FileByteSource first;
    ASSERT_EQ(first.open(path.c_str()), FileOpenStatus::Ok);
    // Loaded once first: a sanitizer checking a type for the first time needs descriptors of
    // its own.
    DecodedClip clip;
    std::string message;
    ASSERT_TRUE(load(path, clip, message)) << message;
    tandro_test::NoDescriptorLeft limit;
    ASSERT_TRUE(limit.active());
    FileByteSource second;
    EXPECT_EQ(second.open(path.c_str()), FileOpenStatus::TooManyOpen);
    EXPECT_EQ(second.openSameFile(first), FileOpenStatus::TooManyOpen);
    EXPECT_EQ(expectFailure(path), "too many open files");
    EXPECT_EQ(expectFailure(dir.path() + "/missing.wav"), "too many open files")
        << "no descriptor to be had says nothing of whether the file is there";
}

TEST(LoadClip, WavLimitEndsLoadingWithItsMessage)
{
    // 8-bit mono at 1000 Hz, one frame over 600 s.
    Bytes b = wav16Mono(1000, {});
    b[34] = 8;
    const size_t frames = 600001;
    b[40] = frames & 0xFF;
    b[41] = (frames >> 8) & 0xFF;
    b[42] = (frames >> 16) & 0xFF;
    b.resize(b.size() + frames, 0x80);
    test::ScratchDir dir;
    EXPECT_EQ(expectFailure(dir.write("long.wav", b)), "file longer than 10 minutes (the plug-in's limit)");
}

TEST(LoadClip, WavThroughTheFile)
{
    test::ScratchDir dir;
    DecodedClip clip;
    std::string message;
    ASSERT_TRUE(load(dir.write("a.wav", wav16Mono(22050, { -32768, 16384 })), clip, message));
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(clip.sampleRate, 22050);
    EXPECT_EQ(clip.samples, (std::vector<float> { -1, -1, 0.5f, 0.5f }));
}

TEST(LoadClip, ARateNoRealFileHasIsAnUnsupportedFormat)
{
    test::ScratchDir dir;
    for (int32_t rate : { 0, -44100, 1000000 })
        EXPECT_EQ(expectFailure(dir.write("bad.wav", wav16Mono(rate, { 1, 2 }))), "unsupported format") << rate;
}

TEST(LoadClip, AiffThroughTheFileWithLimits)
{
    // 8-bit mono AIFF at 1000 Hz: 600,000 frames load, 600,001 do not.
    const auto aiff = [](uint32_t frames) {
        Bytes b;
        test::appendText(b, "FORM");
        test::appendBe(b, 0, 4);
        test::appendText(b, "AIFFCOMM");
        test::appendBe(b, 18, 4);
        test::appendBe(b, 1, 2);
        test::appendBe(b, frames, 4);
        test::appendBe(b, 8, 2);
        test::appendBytes(b, { 0x40, 0x08, 0xFA, 0, 0, 0, 0, 0, 0, 0 }); // 1000 Hz
        test::appendText(b, "SSND");
        test::appendBe(b, 8 + frames, 4);
        test::appendBe(b, 0, 8);
        b.resize(b.size() + frames, 0x40);
        return b;
    };
    test::ScratchDir dir;
    DecodedClip clip;
    std::string message;
    ASSERT_TRUE(load(dir.write("ok.aif", aiff(600000)), clip, message)) << message;
    EXPECT_EQ(clip.frameCount, 600000);
    EXPECT_EQ(clip.sampleRate, 1000);
    EXPECT_EQ(clip.samples[1199999], 0.5f);
    EXPECT_EQ(expectFailure(dir.write("long.aif", aiff(600001))), "file longer than 10 minutes (the plug-in's limit)");
}

struct MessageCase {
    const char* name;
    Bytes image;
    const char* message;
};

Bytes fixture(const char* name) { return test::readBytes(test::fixturePath(name)); }
Bytes head(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + std::min(n, b.size())); }
Bytes concat(const Bytes& a, const Bytes& b)
{
    Bytes c = a;
    test::appendBytes(c, b);
    return c;
}
Bytes noise(size_t n)
{
    Bytes b(n);
    uint32_t x = 12345;
    for (auto& v : b) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(x >> 24);
    }
    return b;
}
Bytes text(const char* s)
{
    Bytes b;
    test::appendText(b, s);
    return b;
}
// MP3 frames without the tag in front, so only the frames remain.
Bytes mp3Frames() { return fixture("mono_22k.mp3"); }

class LoadFailureReason : public testing::TestWithParam<MessageCase> { };

// Data that is no audio, or audio cut short, must end as a failure and never
// come out of a lenient decoder as noise.
TEST_P(LoadFailureReason, EndsWithTheLastReadersReason)
{
    test::ScratchDir dir;
    EXPECT_EQ(expectFailure(dir.write("clip.bin", GetParam().image)), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Table, LoadFailureReason,
    testing::Values(MessageCase { "text", text("just some words, no audio at all\n"), "unsupported format" },
        MessageCase { "png", concat(text("\x89PNG\r\n\x1a\n"), noise(3000)), "unsupported format" },
        MessageCase { "random_bytes", noise(65536), "unsupported format" },
        MessageCase { "adpcm_wav", wav16Mono(44100, { 1, 2, 3, 4 }, 2), "unsupported format" },
        MessageCase { "truncated_flac_header", head(fixture("stereo_22k.flac"), 30), "unsupported format" },
        MessageCase { "truncated_ogg_header", head(fixture("mono_22k.ogg"), 80), "unsupported format" },
        MessageCase { "mp3_frames_behind_ogg_page", concat(text("OggS"), mp3Frames()), "unsupported format" },
        MessageCase { "mp3_frames_behind_flac_marker", concat(text("fLaC"), mp3Frames()), "unsupported format" },
        MessageCase { "mp3_frames_deep_in_junk", concat(Bytes(6000, 0x20), mp3Frames()), "unsupported format" },
        MessageCase { "single_mp3_header_in_junk", concat(head(mp3Frames(), 4), noise(2000)), "unsupported format" },
        // The FLAC reader opens it but gets no frames and says nothing: the AIFF reason stands.
        MessageCase { "flac_without_total", fixture("no_total_22k.flac"), "not an AIFF file" },
        MessageCase { "silence_over_600s", fixture("silence_over_600s_8k.flac"), "file longer than 10 minutes (the plug-in's limit)" },
        // 52,428,801 frames at 8000 Hz break both limits: compressed streams report the size.
        MessageCase { "silence_over_400mb", fixture("silence_over_400mb_8k.flac"), "file too large for analysis (over 400 MB decoded)" }),
    [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST(LoadClip, IncompleteAiffGivesTheCompressedReadersReason)
{
    test::ScratchDir dir;
    Bytes b = text("FORM\0\0\0\0AIFF");
    b.resize(12);
    std::memcpy(b.data() + 8, "AIFF", 4);
    b.resize(40, 0);
    EXPECT_EQ(expectFailure(dir.write("x.aif", b)), "unsupported format");
}

// Each compressed fixture must come out of its own decoder: FLAC exactly
// equal to its lossless source, Vorbis mono with a silent right side (the
// MP3 decoder would duplicate it), MP3 mono identical on both sides.
struct FixtureCase {
    const char* file;
    int32_t frames;
    int32_t rate;
    const char* sameAsWav;  // exact match expected, or nullptr
    double leftRms;         // minimum
    enum { Duplicated, RightSilent, RightQuiet, Any } right;
};

class LoadFixture : public testing::TestWithParam<FixtureCase> { };

TEST_P(LoadFixture, DecodesWithTheRightDecoder)
{
    const FixtureCase& c = GetParam();
    DecodedClip clip;
    std::string message;
    ASSERT_TRUE(load(test::fixturePath(c.file), clip, message)) << message;
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(clip.frameCount, c.frames);
    EXPECT_EQ(clip.sampleRate, c.rate);
    ASSERT_EQ(clip.samples.size(), static_cast<size_t>(c.frames) * 2);
    if (c.sameAsWav) {
        DecodedClip wav;
        ASSERT_TRUE(load(test::fixturePath(c.sameAsWav), wav, message));
        EXPECT_EQ(clip.samples, wav.samples);
    }
    EXPECT_GT(rms(clip, 0), c.leftRms);
    bool duplicated = true, rightZero = true;
    for (int32_t i = 0; i < clip.frameCount; ++i) {
        duplicated = duplicated && clip.samples[2 * i] == clip.samples[2 * i + 1];
        rightZero = rightZero && clip.samples[2 * i + 1] == 0.0f;
    }
    if (c.right == FixtureCase::Duplicated) {
        EXPECT_TRUE(duplicated);
    } else if (c.right == FixtureCase::RightSilent) {
        EXPECT_TRUE(rightZero);
    } else if (c.right == FixtureCase::RightQuiet) {
        EXPECT_LT(rms(clip, 1), 0.05 * rms(clip, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LoadFixture,
    testing::Values(FixtureCase { "stereo_22k.flac", 2205, 22050, "stereo_22k.wav", 0.4, FixtureCase::Any },
        FixtureCase { "stereo_22k.oga", 2205, 22050, "stereo_22k.wav", 0.4, FixtureCase::Any },
        FixtureCase { "mono_22k.flac", 2205, 22050, "mono_22k.wav", 0.3, FixtureCase::Duplicated },
        FixtureCase { "six_8k.flac", 400, 8000, "six_8k.wav", 0.3, FixtureCase::Any },
        FixtureCase { "mono_22k.mp3", 5760, 22050, nullptr, 0.2, FixtureCase::Duplicated },
        FixtureCase { "left_only_22k.mp3", 5760, 22050, nullptr, 0.2, FixtureCase::RightQuiet },
        FixtureCase { "mono_22k.ogg", 4410, 22050, nullptr, 0.2, FixtureCase::RightSilent },
        FixtureCase { "left_only_22k.ogg", 4410, 22050, nullptr, 0.2, FixtureCase::RightQuiet },
        FixtureCase { "left_only_48k.ogg", 9600, 48000, nullptr, 0.2, FixtureCase::RightQuiet },
        FixtureCase { "silence_600s_8k.flac", 4800000, 8000, nullptr, -1.0, FixtureCase::Duplicated }),
    [](const testing::TestParamInfo<FixtureCase>& info) {
        std::string name = info.param.file;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(LoadClip, VorbisCommentLengthsThatLieAreRefused)
{
    // The Vorbis decoder would write a 4 GiB comment into its buffer.
    Bytes ogg = fixture("mono_22k.ogg");
    const Bytes marker = { 3, 'v', 'o', 'r', 'b', 'i', 's' };
    const auto at = std::search(ogg.begin(), ogg.end(), marker.begin(), marker.end());
    ASSERT_NE(at, ogg.end());
    std::fill(at + 7, at + 11, 0xFF);
    test::ScratchDir dir;
    EXPECT_EQ(expectFailure(dir.write("lying.ogg", ogg)), "unsupported format");
}

TEST(LoadClip, SixChannelFlacKeepsItsFirstTwoChannels)
{
    // The six-channel source has a different tone per channel; the first two
    // must be the ones kept, so the right side differs from the left.
    DecodedClip clip;
    std::string message;
    ASSERT_TRUE(load(test::fixturePath("six_8k.flac"), clip, message));
    int differing = 0;
    for (int32_t i = 0; i < clip.frameCount; ++i)
        differing += clip.samples[2 * i] != clip.samples[2 * i + 1];
    EXPECT_GT(differing, clip.frameCount / 2);
}

// Rewrites the 36-bit total of a FLAC image's STREAMINFO.
Bytes withFlacTotal(Bytes b, uint64_t total)
{
    b[21] = static_cast<uint8_t>((b[21] & 0xF0) | ((total >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i)
        b[22 + i] = static_cast<uint8_t>(total >> (24 - 8 * i));
    return b;
}

TEST(LoadClip, FlacTotalBoundsTheFramesButNeverSizesTheBuffer)
{
    test::ScratchDir dir;
    const Bytes flac = fixture("stereo_22k.flac");
    DecodedClip clip;
    std::string message;
    // A total far beyond the limits and the data: only the real frames come out.
    ASSERT_TRUE(load(dir.write("huge.flac", withFlacTotal(flac, (uint64_t { 1 } << 36) - 1)), clip, message)) << message;
    EXPECT_EQ(clip.frameCount, 2205);
    // A smaller total stops the read there.
    ASSERT_TRUE(load(dir.write("short.flac", withFlacTotal(flac, 1000)), clip, message));
    EXPECT_EQ(clip.frameCount, 1000);
}

// Ogg page checksum: CRC-32, polynomial 04C11DB7, no reflection, computed
// with the checksum field zeroed.
void resealOggPage(Bytes& b, size_t page)
{
    const size_t segments = b[page + 26];
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments; ++i)
        length += b[page + 27 + i];
    std::memset(b.data() + page + 22, 0, 4);
    uint32_t crc = 0;
    for (size_t i = page; i < page + length; ++i) {
        crc ^= static_cast<uint32_t>(b[i]) << 24;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i)
        b[page + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

TEST(LoadClip, OggLengthFromTheLastPageIsNotTrusted)
{
    // The last page claims 2^32 samples (saturated to 2^32 - 2 by the
    // decoder) for a stream of 4410.
    Bytes ogg = fixture("mono_22k.ogg");
    size_t last = 0;
    for (size_t i = 0; i + 4 <= ogg.size(); ++i)
        if (std::memcmp(ogg.data() + i, "OggS", 4) == 0)
            last = i;
    ASSERT_GT(last, 0u);
    for (int i = 0; i < 8; ++i)
        ogg[last + 6 + i] = i == 4 ? 0x01 : 0x00;
    resealOggPage(ogg, last);
    test::ScratchDir dir;
    DecodedClip clip;
    std::string message;
    ASSERT_TRUE(load(dir.write("long.ogg", ogg), clip, message)) << message;
    // The decoder's handling of the bad last page may shift the end by a
    // block; what comes out is about the real audio, never the claim.
    EXPECT_GE(clip.frameCount, 4410 - 2048);
    EXPECT_LE(clip.frameCount, 4410 + 2048);
}

} // namespace
} // namespace tandro
