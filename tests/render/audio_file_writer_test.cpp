// The written files read back through the system's own loaders.
#include "render/audio_file_writer.hpp"
#include "render/flac24_writer.hpp"

#include "clip_files.hpp"
#include "loading/load_clip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace tandro;
using tandro_test::TempDir;

// A short stereo ramp pair, left and right different, written in uneven blocks.
std::vector<float> testSignal(int64_t frames)
{
    // Left is a sine within 0.9 of zero, right a sawtooth from -0.5 up to 0.499 that starts again
    // every 1000 frames. Both stay inside full scale, so no sample is clamped on its way to 24
    // bits, and swapped channels would show.
    std::vector<float> s(static_cast<size_t>(frames) * 2);
    for (int64_t i = 0; i < frames; ++i) {
        s[static_cast<size_t>(2 * i)] = static_cast<float>(std::sin(0.01 * i) * 0.9);
        s[static_cast<size_t>(2 * i + 1)] = static_cast<float>(-0.5 + (i % 1000) / 1000.0);
    }
    return s;
}

DecodedClip writeAndLoad(OutputFormat format, const std::vector<float>& signal, int32_t rate, const TempDir& dir)
{
    const std::string path = dir.file(std::string("x.") + outputExtension(format));
    StagedFile file;
    // The checks here are EXPECT because an ASSERT returns without a value, which a function
    // returning a clip cannot do.
    EXPECT_EQ(file.open(path), RenderError::none);
    const int64_t frames = static_cast<int64_t>(signal.size() / 2);
    auto writer = makeAudioFileWriter(format, file, rate, frames);
    // For 10007 frames this makes 12 blocks of 777 and a last one of 683, so the writer has to
    // join blocks and accept a short one.
    for (int64_t at = 0; at < frames; at += 777) {
        const int64_t n = std::min<int64_t>(777, frames - at);
        EXPECT_EQ(writer->write(signal.data() + 2 * at, n), RenderError::none);
    }
    EXPECT_EQ(writer->finish(), RenderError::none);
    // The writer was made over the staged file, so it is finished and destroyed before the file is
    // committed and read back.
    writer.reset();
    EXPECT_EQ(file.commit(), RenderError::none);
    DecodedClip clip;
    std::string message;
    EXPECT_TRUE(loadClip(path.c_str(), clip, message)) << message;
    return clip;
}

TEST(AudioFileWriter, FloatWavReadsBackBitForBit)
{
    TempDir dir;
    const std::vector<float> signal = testSignal(10007);
    const DecodedClip clip = writeAndLoad(OutputFormat::wavFloat, signal, 48000, dir);
    EXPECT_EQ(clip.sampleRate, 48000);
    ASSERT_EQ(clip.frameCount, 10007);
    EXPECT_EQ(clip.samples, signal);
}

TEST(AudioFileWriter, Flac24ReadsBackWithinOneStep)
{
    TempDir dir;
    const std::vector<float> signal = testSignal(10007);
    const DecodedClip clip = writeAndLoad(OutputFormat::flac24, signal, 22050, dir);
    EXPECT_EQ(clip.sampleRate, 22050);
    // The loop below indexes the loaded samples by the signal's size, so a wrong length has to
    // stop the test here.
    ASSERT_EQ(clip.frameCount, 10007);
    double worst = 0.0;
    for (size_t i = 0; i < signal.size(); ++i)
        worst = std::max(worst, std::fabs(double(clip.samples[i]) - signal[i]));
    EXPECT_LE(worst, 1.0 / 8388608.0);
}

TEST(AudioFileWriter, Pcm24ConversionRoundsAndClamps)
{
    // Scaling is by 8388608, so 1.0 lands one past the largest 24-bit value and becomes 8388607,
    // while -1.0 fits exactly. The cases of one and a half steps show rounding to the nearest step
    // rather than truncation, which would give 1 and -1. NaN becomes silence and the infinities
    // clamp.
    const std::pair<float, int32_t> cases[] = {
        {0.0f, 0},           {1.0f, 8388607},          {-1.0f, -8388608}, {1.7f, 8388607},
        {-3.0f, -8388608},   {0.5f, 4194304},          {1.5f / 8388608.0f, 2},
        {-1.5f / 8388608.0f, -2}, {std::nanf(""), 0},  {INFINITY, 8388607}, {-INFINITY, -8388608},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toPcm24(c.first), c.second) << c.first;
}

} // namespace
