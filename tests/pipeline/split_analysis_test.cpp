// A long clip analysed in two halves on two threads, each half with its own decoder: the
// record is the whole clip's, bit for bit, in every format; and whenever the second half
// cannot be trusted (its bytes differ, its file ends early, its decoder's output cannot be
// proved, or there is no second reader) the first thread analyses the rest itself.
// Run under ThreadSanitizer too.
#include "analysis/key_detector.hpp"
#include "analysis/onset_envelope.hpp"
#include "analysis/onset_flux.hpp"
#include "analysis/onset_stream.hpp"
#include "analysis/pitch_frame.hpp"
#include "analysis/tempo_estimator.hpp"
#include "analysis/waveform_overview.hpp"
#include "loading/byte_source.hpp"
#include "loading/clip_stream.hpp"
#include "loading/decoder_block.hpp"
#include "loading/load_clip.hpp"
#include "pipeline/analysis_pipeline.hpp"
#include "pipeline/clip_split.hpp"
#include "pipeline/range_in_two.hpp"
#include "pipeline/second_half.hpp"
#include "pipeline/stream_analyzer.hpp"
#include "reference/whole_clip_analysis.hpp"

#include "clip_files.hpp"
#include "same_bits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace tandro {
namespace {

TEST(ClipSplit, CutsOnlyClipsLongEnoughAndLeavesEachHalfWhatItNeeds)
{
    struct Case {
        int32_t rate;
        double seconds;
        bool cut;
    };
    // At 44.1 kHz the tuning frames fill the first 20.5 s, so a cut needs 41 s; lower rates
    // need longer clips for the same frames.
    const Case cases[] = { { 44100, 29.0, false }, { 44100, 40.0, false }, { 44100, 42.0, true },
                           { 44100, 600.0, true }, { 8000, 100.0, false }, { 8000, 240.0, true },
                           { 48000, 185.0, true }, { 96000, 31.0, true },  { 768000, 30.5, true } };
    for (const Case& c : cases) {
        const int64_t frames = int64_t(c.seconds * c.rate);
        const int64_t hop = keyFrameHop(int32_t(frames));
        ClipSplit split;
        ASSERT_EQ(planClipSplit(c.rate, frames, hop, split), c.cut) << c.rate << " Hz, " << c.seconds << " s";
        if (!c.cut)
            continue;
        OnsetStream onset;
        onset.begin(c.rate);
        EXPECT_EQ(split.decodeFrom % kDecoderBlockFrames, 0);
        EXPECT_GT(split.decodeFrom, 0);
        EXPECT_LT(split.decodeFrom, split.checkFrom);
        EXPECT_LT(split.checkFrom, split.checkTo);
        EXPECT_LE(split.checkTo, split.onsetFrom);
        EXPECT_LE(split.checkTo, split.keyFrom);
        EXPECT_EQ(split.onsetFrom, onset.firstClipFrame(split.onsetFrame - 1));
        EXPECT_EQ(split.keyFrom, split.keyFrame * hop);
        // The first half reaches past the last onset and key frames it makes, and stops short
        // of the end.
        EXPECT_GE(split.firstHalfEnd, onset.firstClipFrame(split.onsetFrame - 1 + onsetFrameLength / onsetHop));
        EXPECT_GE(split.firstHalfEnd, (split.keyFrame - 1) * hop + pitchFrameLength);
        EXPECT_LT(split.firstHalfEnd, frames);
        EXPECT_LE(std::abs(split.keyFrom - frames / 2), hop);
    }
    ClipSplit split;
    EXPECT_FALSE(planClipSplit(0, 10000000, 4096, split));
    EXPECT_FALSE(planClipSplit(44100, 10000000, 0, split));
}

// How the second half's reader is made for a case.
enum class SecondBytes {
    Same,         // the same bytes
    Changed,      // one value in the stretch both halves decode differs
    Cut,          // the file ends before the clip does
    None,         // no second reader can be had
};

struct SplitCase {
    const char* name;
    const char* format;  // file extension: how the WAV is converted
    bool silent;         // silence instead of music
    SecondBytes second;
    bool handedOver;     // whether the second half's results should be used
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Converts `wav` into `out` with the encoder for its extension.
void convert(const std::string& wav, const std::string& out, const std::string& format)
{
    std::string command;
    if (format == "flac")
        command = "sox '" + wav + "' -b 16 '" + out + "'";
    else if (format == "mp3")
        command = "lame --quiet -b 128 '" + wav + "' '" + out + "'";
    else if (format == "ogg")
        command = "oggenc -Q -q 3 -o '" + out + "' '" + wav + "'";
    else if (format == "aiff")
        command = "sox '" + wav + "' -b 16 '" + out + "'";
    ASSERT_FALSE(command.empty()) << format;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class SplitCases : public testing::TestWithParam<SplitCase> { };

TEST_P(SplitCases, GiveTheWholeClipsRecord)
{
    const SplitCase& c = GetParam();
    constexpr int32_t rate = 44100;
    constexpr double seconds = 45.0;
    tandro_test::TempDir dir;
    std::vector<float> samples = c.silent ? std::vector<float>(size_t(seconds * rate) * 2, 0.0f)
                                          : tandro_test::clickChordClip(131.0, 57, true, seconds, rate);
    if (!c.silent) {
        // Another chord in the last third, so that the key needs both halves' frames.
        const std::vector<float> later = tandro_test::clickChordClip(131.0, 62, false, seconds, rate);
        std::copy(later.begin() + std::ptrdiff_t(later.size() / 3 * 2), later.end(),
                  samples.begin() + std::ptrdiff_t(later.size() / 3 * 2));
    }
    for (size_t i = 0; i < samples.size(); i += 7)
        samples[i] *= 0.75f; // left and right differ
    const std::string wav = dir.file("clip.wav");
    ASSERT_TRUE(tandro_test::writeFloatWav(wav, samples, rate));
    std::string path = wav;
    if (std::strcmp(c.format, "wav") != 0) {
        path = dir.file(std::string("clip.") + c.format);
        convert(wav, path, c.format);
    }

    // The record of the clip decoded whole and analysed on one thread.
    DecodedClip clip;
    std::string message;
    ASSERT_TRUE(loadClip(path.c_str(), clip, message)) << message;
    ClipAnalysis expected{};
    analyzeDecodedClip(clip, expected);
    if (!c.silent) {
        EXPECT_GT(expected.keyConfidence, 0.0f);
    }

    const std::vector<uint8_t> image = fileBytes(path);
    ASSERT_FALSE(image.empty());
    std::vector<uint8_t> secondImage = image;
    ClipSplit split;
    ASSERT_TRUE(planClipSplit(clip.sampleRate, clip.frameCount, keyFrameHop(clip.frameCount), split));
    if (c.second == SecondBytes::Changed) {
        // Flip one bit of a sample in the middle of the checked stretch (the WAV's float data
        // starts after a 44- or 58-byte header; 8 bytes per frame).
        const size_t frame = size_t((split.checkFrom + split.checkTo) / 2);
        secondImage[secondImage.size() - size_t(clip.frameCount - int64_t(frame)) * 8 + 2] ^= 0x10;
    } else if (c.second == SecondBytes::Cut) {
        secondImage.resize(secondImage.size() - secondImage.size() / 10);
    }
    MemoryByteSource first(image.data(), image.size());
    SecondReader reader;
    reader.first = &first;
    if (c.second != SecondBytes::None) {
        reader.open = [&secondImage]() {
            return std::make_unique<MemoryByteSource>(secondImage.data(), secondImage.size());
        };
    } else {
        reader.open = []() { return std::unique_ptr<ByteSource>(); };
    }

    StreamAnalyzer analyzer(nullptr, OnsetThreading::SameThread, reader);
    ClipStreamResult stream = streamClip(first, analyzer);
    EXPECT_EQ(analyzer.stop() == StreamAnalyzer::Stop::HandedOver, c.handedOver);
    if (c.handedOver) {
        EXPECT_EQ(stream.outcome, LoadOutcome::stopped());
        stream.frameCount = analyzer.handedOverFrames();
    } else {
        ASSERT_EQ(stream.outcome, LoadOutcome::loaded()) << loadFailureText(stream.outcome.failure);
    }
    EXPECT_EQ(stream.frameCount, clip.frameCount);
    ClipAnalysis streamed{};
    ASSERT_TRUE(analyzer.finish(stream.frameCount, streamed));
    EXPECT_TRUE(tandro_test::sameBits(streamed, expected))
        << "bpm " << streamed.detectedBpm << " vs " << expected.detectedBpm << ", phase " << streamed.beatPhaseSec
        << " vs " << expected.beatPhaseSec << ", key " << streamed.keyRoot << "/" << streamed.keyMode << " "
        << streamed.keyConfidence << " vs " << expected.keyRoot << "/" << expected.keyMode << " "
        << expected.keyConfidence;

    // The waveform overview too is the whole clip's, joined from both halves or made on one.
    WaveformOverview whole;
    whole.begin(clip.sampleRate, clip.frameCount);
    std::vector<float> sums(size_t(clip.frameCount));
    for (size_t i = 0; i < sums.size(); ++i)
        sums[i] = clip.samples[2 * i] + clip.samples[2 * i + 1];
    whole.addSums(sums.data(), clip.frameCount, 0);
    const ClipOverview onePass = clipOverviewOf(whole, clip.frameCount);
    const ClipOverview& joined = analyzer.overview();
    ASSERT_EQ(joined.columnCount, onePass.columnCount);
    EXPECT_EQ(joined.secondsPerColumn, onePass.secondsPerColumn);
    for (int32_t col = 0; col < onePass.columnCount; ++col) {
        ASSERT_EQ(joined.low[col], onePass.low[col]) << "column " << col;
        ASSERT_EQ(joined.high[col], onePass.high[col]) << "column " << col;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SplitCases,
    testing::Values(
        SplitCase { "wav", "wav", false, SecondBytes::Same, true },
        SplitCase { "aiff", "aiff", false, SecondBytes::Same, true },
        SplitCase { "flac", "flac", false, SecondBytes::Same, true },
        SplitCase { "mp3", "mp3", false, SecondBytes::Same, true },
        SplitCase { "ogg", "ogg", false, SecondBytes::Same, true },
        // The encoder's silence decodes to faint noise, which shows the decoders agree.
        SplitCase { "mp3_encoded_silence", "mp3", true, SecondBytes::Same, true },
        SplitCase { "wav_silence", "wav", true, SecondBytes::Same, true },
        SplitCase { "wav_second_bytes_differ", "wav", false, SecondBytes::Changed, false },
        SplitCase { "wav_second_file_cut", "wav", false, SecondBytes::Cut, false },
        SplitCase { "flac_second_file_cut", "flac", false, SecondBytes::Cut, false },
        SplitCase { "wav_no_second_reader", "wav", false, SecondBytes::None, false }),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(SplitAnalysis, OverlapMustMatchBitForBitAndHoldSignalWhenTheSeekIsInexact)
{
    const std::vector<float> brief = { 0.5f, -0.25f, 0.125f, 0.0f };
    std::vector<float> music(8192);
    for (size_t i = 0; i < music.size(); ++i)
        music[i] = float(i % 13) * 0.01f - 0.05f;
    std::vector<float> oneBitOff = music;
    oneBitOff[4000] = std::nextafter(oneBitOff[4000], 1.0f);
    const std::vector<float> silence(8192, 0.0f);
    std::vector<float> negativeZero = silence;
    negativeZero[17] = -0.0f;
    EXPECT_TRUE(overlapAgrees(music, music, false));
    EXPECT_TRUE(overlapAgrees(brief, brief, true));
    EXPECT_TRUE(overlapAgrees(silence, silence, true));
    // Too little signal to show a decoder that seeks inexactly has caught up.
    EXPECT_FALSE(overlapAgrees(brief, brief, false));
    EXPECT_FALSE(overlapAgrees(silence, silence, false));
    // One bit off anywhere, the sign of a zero, or the length.
    EXPECT_FALSE(overlapAgrees(music, oneBitOff, true));
    EXPECT_FALSE(overlapAgrees(silence, negativeZero, true));
    EXPECT_FALSE(overlapAgrees(music, std::vector<float>(music.begin(), music.end() - 2), true));
    EXPECT_FALSE(overlapAgrees({}, {}, true));
}

TEST(SplitAnalysis, ClipEndingBeforeItsFirstHalfDoesIsAnalysedWholeOnTheFirstThread)
{
    // The header states a minute: the clip is split, and the first half holds its key
    // frames' peaks for the merge. The clip ends before the first half does, so the peaks
    // held go to the key after all: before the tuning is settled, and after.
    constexpr int32_t rate = 44100;
    const std::vector<float> samples = tandro_test::clickChordClip(131.0, 57, true, 60.0, rate);
    const int64_t stated = int64_t(samples.size() / 2);
    tandro_test::TempDir dir;
    const std::string wav = dir.file("clip.wav");
    ASSERT_TRUE(tandro_test::writeFloatWav(wav, samples, rate));
    const std::vector<uint8_t> image = fileBytes(wav);
    ClipSplit split;
    ASSERT_TRUE(planClipSplit(rate, stated, keyFrameHop(int32_t(stated)), split));
    for (const double seconds : { 15.0, 25.0 }) {
        DecodedClip clip;
        clip.frameCount = int32_t(seconds * rate);
        clip.sampleRate = rate;
        clip.samples.assign(samples.begin(), samples.begin() + 2 * clip.frameCount);
        ASSERT_LT(clip.frameCount, split.firstHalfEnd);
        ClipAnalysis expected{};
        analyzeDecodedClip(clip, expected);
        EXPECT_GT(expected.keyConfidence, 0.0f);

        int opened = 0;
        SecondReader reader;
        reader.open = [&image, &opened]() {
            ++opened;
            return std::make_unique<MemoryByteSource>(image.data(), image.size());
        };
        StreamAnalyzer analyzer(nullptr, OnsetThreading::SameThread, reader);
        analyzer.begin(rate, stated);
        EXPECT_EQ(opened, 1) << seconds << " s";
        for (int64_t done = 0; done < clip.frameCount; done += kDecoderBlockFrames)
            ASSERT_TRUE(analyzer.consume(clip.samples.data() + 2 * done,
                                         std::min<int64_t>(kDecoderBlockFrames, clip.frameCount - done)));
        EXPECT_EQ(analyzer.stop(), StreamAnalyzer::Stop::None);
        ClipAnalysis streamed{};
        ASSERT_TRUE(analyzer.finish(clip.frameCount, streamed));
        EXPECT_TRUE(tandro_test::sameBits(streamed, expected))
            << seconds << " s: key " << streamed.keyRoot << "/" << streamed.keyMode << " " << streamed.keyConfidence
            << " vs " << expected.keyRoot << "/" << expected.keyMode << " " << expected.keyConfidence;
    }
}

TEST(SplitAnalysis, CancelStopsBothHalves)
{
    constexpr int32_t rate = 44100;
    const std::vector<float> samples = tandro_test::clickChordClip(120.0, 60, false, 45.0, rate);
    tandro_test::TempDir dir;
    const std::string wav = dir.file("clip.wav");
    ASSERT_TRUE(tandro_test::writeFloatWav(wav, samples, rate));
    const std::vector<uint8_t> image = fileBytes(wav);
    MemoryByteSource first(image.data(), image.size());
    std::atomic<bool> cancel { false };
    SecondReader reader;
    reader.first = &first;
    reader.open = [&image]() { return std::make_unique<MemoryByteSource>(image.data(), image.size()); };

    // Cancelled once the first half is a few blocks in: both threads stop, nothing hangs.
    class CancelAfter final : public FrameConsumer {
    public:
        CancelAfter(StreamAnalyzer& inner, std::atomic<bool>& cancel) : inner_(inner), cancel_(cancel) { }
        void begin(int32_t sampleRate, int64_t statedFrames) override { inner_.begin(sampleRate, statedFrames); }
        bool consume(const float* frames, int64_t count) override
        {
            if (++blocks_ == 5)
                cancel_.store(true);
            return inner_.consume(frames, count);
        }
        int blocks_ = 0;

    private:
        StreamAnalyzer& inner_;
        std::atomic<bool>& cancel_;
    };
    StreamAnalyzer analyzer(&cancel, OnsetThreading::SameThread, reader);
    CancelAfter consumer(analyzer, cancel);
    const ClipStreamResult stream = streamClip(first, consumer);
    EXPECT_EQ(stream.outcome, LoadOutcome::stopped());
    EXPECT_EQ(consumer.blocks_, 5);
    EXPECT_EQ(analyzer.stop(), StreamAnalyzer::Stop::Cancelled);
}

TEST(SplitAnalysis, TempoWithAHelperThreadIsTheSame)
{
    // Envelopes of every size class: too short to condition, too short for a tempo, odd lags
    // left over after the groups of four, and a ten-minute clip's.
    const TwoThreadRanges twoThreads;
    uint32_t seed = 12345;
    for (const size_t size : { size_t { 7 }, size_t { 8 }, size_t { 96 }, size_t { 97 }, size_t { 263 },
                               size_t { 2001 }, size_t { 51672 } }) {
        std::vector<float> envelope(size);
        for (size_t i = 0; i < size; ++i) {
            seed = seed * 1664525u + 1013904223u;
            envelope[i] = float(seed >> 8) / 16777216.0f + (i % 37 == 0 ? 4.0f : 0.0f);
        }
        for (const double rate : { 86.1328125, 43.0 }) {
            std::vector<float> one = envelope;
            std::vector<float> two = envelope;
            conditionEnvelope(one, rate);
            conditionEnvelope(two, rate, &twoThreads);
            ASSERT_EQ(std::memcmp(one.data(), two.data(), size * sizeof(float)), 0) << size;
            const TempoScores scores1 = scoreTempoLags(one.data(), int64_t(size), rate);
            const TempoScores scores2 = scoreTempoLags(one.data(), int64_t(size), rate, &twoThreads);
            ASSERT_EQ(scores1.acf.size(), scores2.acf.size()) << size;
            ASSERT_EQ(scores1.score.size(), scores2.score.size()) << size;
            if (!scores1.empty()) {
                EXPECT_EQ(std::memcmp(scores1.acf.data(), scores2.acf.data(), scores1.acf.size() * sizeof(double)), 0)
                    << size;
                EXPECT_EQ(std::memcmp(scores1.score.data(), scores2.score.data(), scores1.score.size() * sizeof(float)), 0)
                    << size;
            }
            const TempoEstimate tempo1 = estimateTempo(one, rate);
            const TempoEstimate tempo2 = estimateTempo(one, rate, &twoThreads);
            for (const auto field : {&TempoEstimate::bpm, &TempoEstimate::confidence, &TempoEstimate::beatPhaseSec,
                                     &TempoEstimate::firstBeatSec})
                EXPECT_EQ(std::memcmp(&(tempo1.*field), &(tempo2.*field), sizeof(float)), 0) << size;
        }
    }
}

} // namespace
} // namespace tandro
