/*
 * Checks the FLAC, MP3 and Vorbis readers and the detection that recognises their streams.
 * Fixtures are streamed through a ByteSource into a ClipCollector, by streamClip as the loader
 * does it, or by a decoder directly where a test needs to set an argument of its own.
 * MemoryByteSource offers the bytes in place and ImageAsFile hands them out block by block, so a
 * difference between the two points to the reading and not to the data. The detection tests need
 * no source and work on plain byte arrays.
 */
#include "loading/byte_source.hpp"
#include "loading/clip_collector.hpp"
#include "loading/clip_stream.hpp"
#include "loading/compressed_decoder.hpp"
#include "loading/flac_decoder.hpp"
#include "loading/load_clip.hpp"
#include "loading/mp3_frame_scan.hpp"
#include "loading/source_reader.hpp"
#include "loading/vorbis_decoder.hpp"
#include "loading/vorbis_headers.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace tandro {
namespace {

using test::Bytes;

// A fixture's bytes in memory, streamed as the loader streams a file (streamClip), into `clip`.
ClipStreamResult streamFixture(const char* name, DecodedClip& clip)
{
    const Bytes bytes = test::readBytes(test::fixturePath(name));
    MemoryByteSource source(bytes.data(), bytes.size());
    ClipCollector collector(clip.samples);
    const ClipStreamResult result = streamClip(source, collector);
    // On failure the frame count and rate keep the caller's values, so the tests check the outcome
    // before using the clip.
    if (result.outcome.isLoaded()) {
        collector.finish();
        clip.frameCount = static_cast<int32_t>(result.frameCount);
        clip.sampleRate = result.sampleRate;
    }
    return result;
}

// Content no decoder opens is refused in its own words; a stream that opens but yields nothing
// reports the reason it was handed, the one of the reader tried before.
TEST(CompressedDecoder, NoClipGivesItsReasonOrTheOneHandedIn)
{
    Bytes textFile;
    test::appendText(textFile, "plain text, not audio");
    const Bytes noTotal = test::readBytes(test::fixturePath("no_total_22k.flac"));
    struct Case { const char* name; const Bytes* bytes; LoadFailure handedIn; LoadFailure expected; };
    const Case cases[] = {
        { "text, AIFF reason handed in", &textFile, LoadFailure::notAiff, LoadFailure::unsupportedFormat },
        { "text, other reason handed in", &textFile, LoadFailure::emptyAiff, LoadFailure::unsupportedFormat },
        { "FLAC without total", &noTotal, LoadFailure::notAiff, LoadFailure::notAiff },
        { "FLAC without total, other reason", &noTotal, LoadFailure::incompleteAiff, LoadFailure::incompleteAiff },
    };
    for (const Case& c : cases) {
        MemoryByteSource source(c.bytes->data(), c.bytes->size());
        std::vector<float> samples;
        ClipCollector collector(samples);
        DecodedStream stream;
        // The decoder is called without streamClip, because the handed-in reason is an argument of
        // this call. Start frame and limits keep their defaults.
        const LoadOutcome outcome = decodeCompressedSource(source,
            FrameDestination { KeepPolicy::WithinLimits, &collector }, stream, c.handedIn);
        EXPECT_EQ(outcome, LoadOutcome::failed(c.expected)) << c.name;
        EXPECT_TRUE(samples.empty()) << c.name;
    }
}

TEST(CompressedDecoder, FlacBlockIsInterleavedTwoChannels)
{
    DecodedClip clip;
    const ClipStreamResult result = streamFixture("mono_22k.flac", clip);
    ASSERT_EQ(result.outcome, LoadOutcome::loaded()) << loadFailureText(result.outcome.failure);
    EXPECT_EQ(clip.frameCount, 2205);
    EXPECT_EQ(clip.sampleRate, 22050);
    ASSERT_EQ(clip.samples.size(), size_t(2 * 2205));
    const Bytes wav = test::readBytes(test::fixturePath("mono_22k.wav"));
    // The source WAV's 16-bit samples start after its 44-byte header.
    for (int32_t i = 0; i < clip.frameCount; ++i) {
        // The low byte comes first, and the cast to 16 bits restores the sign: bytes 00 C0 make
        // 49152, then -16384, then -0.5. A mono FLAC sample goes unchanged to both sides.
        const float expected = static_cast<int16_t>(wav[44 + 2 * i] | (wav[45 + 2 * i] << 8)) / 32768.0f;
        ASSERT_EQ(clip.samples[size_t(2 * i)], expected) << i;
        ASSERT_EQ(clip.samples[size_t(2 * i + 1)], expected) << i;
    }
}

// The two formats treat mono differently: here the right side stays zero, while the FLAC test
// above finds the sample on both sides. The rates 22050 and 48000 show that a stream keeps its own
// rate and is not converted to a common one.
TEST(CompressedDecoder, VorbisMonoHasSilentRightAndOwnRate)
{
    DecodedClip mono;
    ASSERT_EQ(streamFixture("mono_22k.ogg", mono).outcome, LoadOutcome::loaded());
    EXPECT_EQ(mono.sampleRate, 22050);
    // Without a frame the loop below would pass with nothing checked.
    ASSERT_GT(mono.frameCount, 0);
    for (int32_t i = 0; i < mono.frameCount; ++i)
        ASSERT_EQ(mono.samples[size_t(2 * i + 1)], 0.0f);
    DecodedClip high;
    ASSERT_EQ(streamFixture("left_only_48k.ogg", high).outcome, LoadOutcome::loaded());
    EXPECT_EQ(high.sampleRate, 48000);
}

// A source in memory is decoded in place, a file through the readers' own buffers, and the
// pipeline may read any file twice: a file and its image in memory must give the same frames,
// bit for bit.
class MemoryAgrees : public testing::TestWithParam<const char*> { };

TEST_P(MemoryAgrees, WithTheFile)
{
    DecodedClip fromMemory;
    const ClipStreamResult result = streamFixture(GetParam(), fromMemory);
    ASSERT_EQ(result.outcome, LoadOutcome::loaded()) << loadFailureText(result.outcome.failure);
    DecodedClip clip;
    std::string message;
    ASSERT_TRUE(loadClip(test::fixturePath(GetParam()).c_str(), clip, message)) << message;
    EXPECT_EQ(clip.frameCount, fromMemory.frameCount);
    EXPECT_EQ(clip.sampleRate, fromMemory.sampleRate);
    ASSERT_EQ(clip.samples.size(), fromMemory.samples.size());
    // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal and a NaN as unequal
    // to itself.
    EXPECT_EQ(std::memcmp(clip.samples.data(), fromMemory.samples.data(), clip.samples.size() * sizeof(float)), 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MemoryAgrees,
    testing::Values("stereo_22k.flac", "stereo_22k.oga", "six_8k.flac", "mono_22k.mp3", "left_only_22k.mp3",
        "mono_22k.ogg", "left_only_48k.ogg", "silence_600s_8k.flac"),
    [](const testing::TestParamInfo<const char*>& info) {
        // Test names may hold only letters, digits and underscores. The extension stays in the
        // name, so stereo_22k_flac and stereo_22k_oga remain distinct.
        std::string name = info.param;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// An image read as a file is: a block at a time, nothing in place. Reads from `failFrom` on
// come back short, as from a file that shrank or a disk that failed.
class ImageAsFile final : public ByteSource {
public:
    // Keeps a reference, so the image must outlive the source; by default no read fails.
    explicit ImageAsFile(const Bytes& bytes, uint64_t failFrom = UINT64_MAX) : bytes_(bytes), failFrom_(failFrom) { }
    // Reports the full length even when reads fail early, so a short read cannot pass for a
    // shorter file.
    uint64_t size() const override { return bytes_.size(); }

protected:
    size_t readBytes(uint64_t offset, uint8_t* destination, size_t bytes) override
    {
        // With failFrom_ at 2000, 500 bytes asked from 1900 give 100, and a request from 2500
        // gives none. Only that limit is applied here, so a request has to lie within size().
        const uint64_t end = std::min<uint64_t>(offset + bytes, failFrom_);
        const size_t count = end > offset ? size_t(end - offset) : 0;
        std::memcpy(destination, bytes_.data() + offset, count);
        return count;
    }

private:
    const Bytes& bytes_;
    uint64_t failFrom_;
};

struct Streamed {
    ClipStreamResult result;
    std::vector<float> samples;
};

Streamed streamFrom(ByteSource& source, int64_t firstFrame)
{
    Streamed out;
    ClipCollector collector(out.samples);
    out.result = streamClip(source, collector, firstFrame, kClipLimits);
    return out;
}

struct Decoded {
    StreamOutcome outcome = StreamOutcome::NotOpened;
    DecodedStream stream;
    std::vector<float> samples;
};

// Goes to decodeVorbis directly, since the calls to streamClip here have no way to set the buffer
// size.
Decoded decodeWith(ByteSource& source, int64_t firstFrame, size_t bufferBytes)
{
    Decoded out;
    ClipCollector collector(out.samples);
    out.outcome = decodeVorbis(source,
        FrameDestination { KeepPolicy::WithinLimits, &collector, firstFrame, kClipLimits }, out.stream, bufferBytes);
    return out;
}

// What a Vorbis stream gives, from its first frame or after a seek, does not depend on
// whether it lies in memory or is read from a file through a buffer of any size: whole, cut
// short or damaged. A buffer smaller than the file makes every seek of the decoder's a read.
TEST(VorbisFromAFile, GivesWhatTheImageInMemoryGives)
{
    struct Damage {
        const char* name;
        std::function<void(Bytes&)> apply;
    };
    // XOR with a non-zero value is certain to change the byte. The last entry overwrites 20 bytes
    // that end 20 before the end of the file, leaving its length as it was.
    const Damage damages[] = {
        { "whole", [](Bytes&) {} },
        { "cut_in_the_headers", [](Bytes& b) { b.resize(b.size() / 16); } },
        { "cut_at_a_third", [](Bytes& b) { b.resize(b.size() / 3); } },
        { "cut_at_half", [](Bytes& b) { b.resize(b.size() / 2); } },
        { "cut_before_the_end", [](Bytes& b) { b.resize(b.size() - 7); } },
        { "flipped_at_a_third", [](Bytes& b) { b[b.size() / 3] ^= 0x5A; } },
        { "flipped_at_two_thirds", [](Bytes& b) { b[2 * b.size() / 3] ^= 0xFF; } },
        { "last_page_mangled", [](Bytes& b) { std::fill(b.end() - 40, b.end() - 20, uint8_t(0xEE)); } },
    };
    int compared = 0;
    for (const char* name : { "mono_22k.ogg", "left_only_48k.ogg", "quiet_20s_8k.ogg" }) {
        const Bytes original = test::readBytes(test::fixturePath(name));
        ASSERT_GT(original.size(), 1000u) << name;
        for (const Damage& damage : damages) {
            Bytes bytes = original;
            damage.apply(bytes);
            // The decoder sees only streams whose headers pass the check.
            MemoryByteSource memory(bytes.data(), bytes.size());
            SourceWindow window(memory);
            if (!vorbisHeadersAreSound(window))
                continue;
            // Frame 0 decodes from the start and the others after a seek. With three buffer sizes
            // each, a stream whose headers pass gives 12 comparisons.
            for (const int64_t firstFrame : { int64_t(0), int64_t(1000), int64_t(3001), int64_t(90000) }) {
                const Decoded inMemory = decodeWith(memory, firstFrame, kVorbisBufferBytes);
                for (const size_t bufferBytes : { kVorbisBufferBytes, size_t(700), size_t(1) }) {
                    const std::string what = std::string(name) + " " + damage.name + " from "
                        + std::to_string(firstFrame) + " buffer " + std::to_string(bufferBytes);
                    ImageAsFile file(bytes);
                    const Decoded fromFile = decodeWith(file, firstFrame, bufferBytes);
                    EXPECT_EQ(fromFile.outcome, inMemory.outcome) << what;
                    EXPECT_EQ(fromFile.stream.keptFrames, inMemory.stream.keptFrames) << what;
                    EXPECT_EQ(fromFile.stream.countedFrames, inMemory.stream.countedFrames) << what;
                    EXPECT_EQ(fromFile.stream.sampleRate, inMemory.stream.sampleRate) << what;
                    ASSERT_EQ(fromFile.samples.size(), inMemory.samples.size()) << what;
                    // An empty vector may give a null pointer, which memcmp must not be handed.
                    if (!fromFile.samples.empty()) {
                        EXPECT_EQ(std::memcmp(fromFile.samples.data(), inMemory.samples.data(),
                                      fromFile.samples.size() * sizeof(float)), 0) << what;
                    }
                    // Counts just the pairs where the decode from memory succeeded; two failures
                    // that agree are checked but not counted.
                    compared += inMemory.outcome == StreamOutcome::Decoded ? 1 : 0;
                }
            }
        }
    }
    // Damage that leaves nothing to compare would prove nothing.
    EXPECT_GE(compared, 60);
}

// A read that fails part-way through a Vorbis file is a read error, wherever it falls: never
// a shorter clip, nor a format the file is not.
TEST(VorbisFromAFile, FailedReadIsAReadError)
{
    const Bytes bytes = test::readBytes(test::fixturePath("quiet_20s_8k.ogg"));
    const uint64_t size = bytes.size();
    for (const uint64_t failFrom : { uint64_t(60), uint64_t(2000), size / 2, size - 100, size - 1 }) {
        ImageAsFile file(bytes, failFrom);
        const Streamed streamed = streamFrom(file, 0);
        EXPECT_EQ(streamed.result.outcome, LoadOutcome::failed(LoadFailure::readError)) << failFrom
            << ": " << loadFailureText(streamed.result.outcome.failure);
    }
    // The same class without a failure point must load, which ties the errors above to the failed
    // reads.
    ImageAsFile whole(bytes);
    EXPECT_EQ(streamFrom(whole, 0).result.outcome, LoadOutcome::loaded());
}

TEST(FlacDetection, ByContentAlone)
{
    // A hundred bytes from the start are enough to tell native FLAC, FLAC in Ogg and Vorbis in Ogg
    // apart.
    EXPECT_EQ(detectFlac(test::readBytes(test::fixturePath("stereo_22k.flac")).data(), 100), FlacContainer::Native);
    EXPECT_EQ(detectFlac(test::readBytes(test::fixturePath("stereo_22k.oga")).data(), 100), FlacContainer::Ogg);
    EXPECT_EQ(detectFlac(test::readBytes(test::fixturePath("mono_22k.ogg")).data(), 100), FlacContainer::None);
    // Flag 0x10 announces a footer and the size field says 3, so the tag takes 10 + 3 + 10 = 23
    // bytes and fLaC begins at 23. Cut to 20 bytes, the data ends inside the tag and nothing is
    // detected.
    Bytes tagged = { 'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 3, 'a', 'b', 'c' };
    tagged.resize(tagged.size() + 10, 0); // footer
    test::appendText(tagged, "fLaC");
    EXPECT_EQ(id3v2TagsLength(tagged.data(), tagged.size()), 23u);
    EXPECT_EQ(detectFlac(tagged.data(), tagged.size()), FlacContainer::Native);
    EXPECT_EQ(detectFlac(tagged.data(), 20), FlacContainer::None);
}

struct HeaderCase {
    const char* name;
    Bytes header;
    bool valid;
    int rate;
    size_t frameBytes;
};

class MpegHeader : public testing::TestWithParam<HeaderCase> { };

TEST_P(MpegHeader, Parses)
{
    MpegFrameHeader h;
    ASSERT_EQ(parseMpegFrameHeader(GetParam().header.data(), h), GetParam().valid);
    if (GetParam().valid) {
        EXPECT_EQ(h.sampleRate, GetParam().rate);
        EXPECT_EQ(h.frameBytes, GetParam().frameBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MpegHeader,
    testing::Values(HeaderCase { "mpeg1_l3_128k_44k", { 0xFF, 0xFB, 0x90, 0x00 }, true, 44100, 417 },
        HeaderCase { "mpeg1_l3_padded", { 0xFF, 0xFB, 0x92, 0x00 }, true, 44100, 418 },
        HeaderCase { "mpeg2_l3_32k_22k", { 0xFF, 0xF3, 0x40, 0x00 }, true, 22050, 104 },
        HeaderCase { "mpeg25_l3_8k", { 0xFF, 0xE3, 0x18, 0x00 }, true, 8000, 72 },
        HeaderCase { "mpeg1_l2_192k_48k", { 0xFF, 0xFD, 0xA4, 0x00 }, true, 48000, 576 },
        HeaderCase { "mpeg1_l1_32k_32k", { 0xFF, 0xFF, 0x18, 0x00 }, true, 32000, 48 },
        HeaderCase { "no_sync", { 0xFF, 0x1B, 0x90, 0x00 }, false, 0, 0 },
        HeaderCase { "reserved_version", { 0xFF, 0xEB, 0x90, 0x00 }, false, 0, 0 },
        HeaderCase { "reserved_layer", { 0xFF, 0xF9, 0x90, 0x00 }, false, 0, 0 },
        HeaderCase { "free_format", { 0xFF, 0xFB, 0x00, 0x00 }, false, 0, 0 },
        HeaderCase { "bad_bitrate", { 0xFF, 0xFB, 0xF0, 0x00 }, false, 0, 0 },
        HeaderCase { "reserved_rate", { 0xFF, 0xFB, 0x9C, 0x00 }, false, 0, 0 },
        HeaderCase { "reserved_emphasis", { 0xFF, 0xFB, 0x90, 0x02 }, false, 0, 0 }),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// A run of `count` MPEG-1 layer III frames of 417 bytes.
Bytes mpegFrames(int count)
{
    Bytes b;
    for (int i = 0; i < count; ++i) {
        test::appendBytes(b, { 0xFF, 0xFB, 0x90, 0x00 });
        // Four header bytes and 413 of filler make 417, the length this header implies. The filler
        // holds no 0xFF, so no frame can seem to start inside it.
        b.resize(b.size() + 413, 0x55);
    }
    return b;
}

TEST(MpegStream, NeedsARunOfFramesNearTheStart)
{
    const Bytes four = mpegFrames(4);
    EXPECT_EQ(findMpegStream(four.data(), four.size()), 0);
    const Bytes two = mpegFrames(2); // two frames ending exactly at the end
    EXPECT_EQ(findMpegStream(two.data(), two.size()), 0);
    const Bytes one = mpegFrames(1);
    EXPECT_EQ(findMpegStream(one.data(), one.size()), -1);
    // After three frames the next header is due at 3 * 417 = 1251, but 0x55 is there, so the run
    // is refused though three headers match.
    Bytes broken = mpegFrames(3);
    broken.resize(broken.size() + 100, 0x55); // third frame followed by junk, not a fourth
    EXPECT_EQ(findMpegStream(broken.data(), broken.size()), -1);
    // The result is the position of the first frame, here after 100 bytes of junk; behind 5000
    // bytes the same four frames are no longer found.
    Bytes nearJunk(100, 0);
    test::appendBytes(nearJunk, four);
    EXPECT_EQ(findMpegStream(nearJunk.data(), nearJunk.size()), 100);
    Bytes deepJunk(5000, 0);
    test::appendBytes(deepJunk, four);
    EXPECT_EQ(findMpegStream(deepJunk.data(), deepJunk.size()), -1);
    // Four bytes of junk would be near enough to the start, so it is the Ogg marker that rules
    // this out.
    Bytes ogg;
    test::appendText(ogg, "OggS");
    test::appendBytes(ogg, four);
    EXPECT_EQ(findMpegStream(ogg.data(), ogg.size()), -1);
    const Bytes tagged = test::readBytes(test::fixturePath("left_only_22k.mp3"));
    EXPECT_EQ(findMpegStream(tagged.data(), tagged.size()), static_cast<int64_t>(id3v2TagsLength(tagged.data(), tagged.size())));
    // The fixture must really carry a tag; without one both sides above would be 0 and prove
    // nothing about skipping it.
    EXPECT_GT(id3v2TagsLength(tagged.data(), tagged.size()), 0u);
}

} // namespace
} // namespace tandro
