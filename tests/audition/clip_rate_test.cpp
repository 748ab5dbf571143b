// Bringing a clip to the host's rate: length, level of every band, no aliasing back into the
// band, and a loop's seam that joins as the clip does.
#include "audition/clip_rate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tandro;

namespace {

// A loop of whole periods of `hz` at `rate`: its end leads into its start as a sine goes on.
DecodedClip sineLoop(int32_t rate, double hz, int32_t frames, double level)
{
    DecodedClip c;
    c.sampleRate = rate;
    c.frameCount = frames;
    c.samples.resize(2 * static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        const double phase = 2 * M_PI * hz * i / rate;
        c.samples[2 * static_cast<size_t>(i)] = static_cast<float>(level * std::sin(phase));
        c.samples[2 * static_cast<size_t>(i) + 1] = static_cast<float>(level * std::cos(phase));
    }
    return c;
}

// The amplitude of `hz` in one channel of `c` (a Goertzel-style sum over whole periods).
double amplitudeAt(const DecodedClip& c, int channel, double hz)
{
    const double periods = std::floor(c.frameCount * hz / c.sampleRate);
    const int32_t count = static_cast<int32_t>(std::floor(periods * c.sampleRate / hz));
    double re = 0.0, im = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const double w = 2 * M_PI * hz * i / c.sampleRate;
        re += c.samples[2 * static_cast<size_t>(i) + channel] * std::cos(w);
        im += c.samples[2 * static_cast<size_t>(i) + channel] * std::sin(w);
    }
    return 2.0 * std::hypot(re, im) / count;
}

} // namespace

TEST(ClipRate, KeepsLengthAndLevelAtEveryHostRate)
{
    // Host rates of whole phase tables and one that is not (it takes the library's converter).
    const int32_t hostRates[] = {22050, 32000, 48000, 88200, 96000, 192000, 44101};
    const double tones[] = {110.0, 1800.0, 9000.0};
    for (const int32_t rate : hostRates) {
        for (const double hz : tones) {
            SCOPED_TRACE(testing::Message() << rate << " Hz host, " << hz << " Hz tone");
            // One second holds whole periods of each tone at 44.1 kHz.
            const DecodedClip in = sineLoop(44100, hz, 44100, 0.5);
            DecodedClip out;
            ASSERT_TRUE(resampleClip(in, rate, out));
            EXPECT_EQ(out.sampleRate, rate);
            EXPECT_EQ(out.frameCount, rate);
            ASSERT_EQ(out.samples.size(), 2 * static_cast<size_t>(rate));
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_NEAR(20.0 * std::log10(amplitudeAt(out, channel, hz) / 0.5), 0.0, 0.1) << channel;
            // A loop: every step, the one across the seam too, as small as the sine's own.
            const double largestStep = 2.0 * std::sin(M_PI * hz / rate) * 0.5;
            double worst = 0.0;
            for (int32_t i = 0; i < out.frameCount; ++i) {
                const int32_t next = (i + 1) % out.frameCount;
                worst = std::max(worst, static_cast<double>(std::fabs(out.samples[2 * static_cast<size_t>(next)]
                                                                      - out.samples[2 * static_cast<size_t>(i)])));
            }
            EXPECT_LE(worst, largestStep * 1.01 + 1e-3);
        }
    }
}

TEST(ClipRate, DownsamplingLeavesOutWhatTheHostCannotHold)
{
    // 15 kHz does not fit under 22.05 kHz's Nyquist frequency: it must not fold back to 7.05 kHz.
    const DecodedClip in = sineLoop(44100, 15000.0, 44100, 0.5);
    DecodedClip out;
    ASSERT_TRUE(resampleClip(in, 22050, out));
    const double folded = amplitudeAt(out, 0, 22050.0 - 15000.0);
    EXPECT_LT(20.0 * std::log10(folded / 0.5 + 1e-12), -60.0);
}

TEST(ClipRate, RefusesWhatItCannotConvert)
{
    DecodedClip empty;
    DecodedClip out;
    out.frameCount = 5;
    EXPECT_FALSE(resampleClip(empty, 48000, out));
    EXPECT_EQ(out.frameCount, 0);
    const DecodedClip one = sineLoop(44100, 100.0, 441, 0.5);
    EXPECT_FALSE(resampleClip(one, 0, out));
    DecodedClip shortSamples = one;
    shortSamples.samples.resize(10);
    EXPECT_FALSE(resampleClip(shortSamples, 48000, out));
    EXPECT_TRUE(out.samples.empty());
}

TEST(ClipRate, PiecesGiveTheSameClipAsOnePiece)
{
    // Long enough to be cut in pieces; the runner takes them last first.
    const DecodedClip in = sineLoop(44100, 441.0, 44100 * 13, 0.5);
    DecodedClip whole;
    ASSERT_TRUE(resampleClip(in, 48000, whole));
    int32_t ran = 0;
    const PartRunner backwards = [&](int32_t parts, const std::function<void(int32_t)>& part) {
        for (int32_t k = parts - 1; k >= 0; --k) {
            part(k);
            ++ran;
        }
    };
    DecodedClip pieced;
    ASSERT_TRUE(resampleClip(in, 48000, pieced, backwards));
    EXPECT_GT(ran, 1);
    EXPECT_EQ(pieced.frameCount, whole.frameCount);
    EXPECT_TRUE(pieced.samples == whole.samples);
}
