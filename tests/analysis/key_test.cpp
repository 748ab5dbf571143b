/*
 * Feeds synthetic chroma and sine clips to the key and tuning code and checks the answers. Chroma
 * goes straight to the profile matcher, which isolates the scoring; whole clips go through the
 * tuning estimate and the key detection, which also covers framing and detuned chords. Pitch
 * classes count from C = 0, and mode is 0 for major and 1 for minor. Clips that cannot be analysed
 * must give root 0, mode 0 and confidence 0, so only the confidence tells them from C major.
 */
#include "analysis/key_detector.hpp"
#include "analysis/key_profiles.hpp"
#include "analysis/tuning_estimator.hpp"
#include "reference/whole_clip_key.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

using namespace tandro;

namespace {

constexpr double twoPi = 6.283185307179586;

// Sum of equal-amplitude sines, the same in both channels.
DecodedClip tones(int32_t frames, int32_t sampleRate, std::initializer_list<double> freqs)
{
    // Samples are interleaved left, right. An empty frequency list leaves every sample at zero,
    // which is how the tests make silence.
    DecodedClip c;
    c.frameCount = frames;
    c.sampleRate = sampleRate;
    c.samples.resize(size_t(frames) * 2);
    for (int32_t i = 0; i < frames; ++i) {
        double v = 0.0;
        for (double f : freqs)
            v += 0.2 * std::sin(twoPi * f * double(i) / double(sampleRate));
        c.samples[size_t(2 * i)] = float(v);
        c.samples[size_t(2 * i + 1)] = float(v);
    }
    return c;
}

double note(int midi, double sharpSemitones = 0.0)
{
    // MIDI note 69 is 440 Hz and 12 semitones double it, so note 57 is 220 Hz; sharpSemitones may
    // be fractional or negative.
    return 440.0 * std::pow(2.0, (double(midi) - 69.0 + sharpSemitones) / 12.0);
}

// Frequency of bin k of an 8192-point frame.
double binHz(int k, int32_t sampleRate)
{
    return double(k) * double(sampleRate) / 8192.0;
}

} // namespace

// A tolerance of 0 demands the exact confidence.
struct ChromaCase {
    const char* what;
    double chroma[12];
    int32_t root;
    int32_t mode;
    float confidence;
    float tolerance;
};

TEST(KeyProfiles, ChromaToKey)
{
    // Scaling the chroma must not change the result, and transposing it must move only the root: E
    // G# B is C E G four semitones up, with the same 0.29.
    const ChromaCase cases[] = {
        {"flat", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0, 0.0f, 0.0f},
        {"silent", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0.0f, 0.0f},
        // A minor scores 0.6842 against A major's 0.6845: A major, barely.
        {"A only", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 9, 0, 0.0012f, 0.0005f},
        {"A C E", {1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}, 9, 1, 1.0f, 0.0f},
        {"A C E scaled", {0.25, 0, 0, 0, 0.25, 0, 0, 0, 0, 0.25, 0, 0}, 9, 1, 1.0f, 0.0f},
        // Shown only from 0.4.
        {"C E G", {1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0}, 0, 0, 0.29f, 0.01f},
        {"E G# B", {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1}, 4, 0, 0.29f, 0.01f},
        {"F# A C#", {0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0}, 6, 1, 1.0f, 0.0f},
    };
    for (const ChromaCase& c : cases) {
        // Starting from -1, which no valid result uses, shows up an output that was never written.
        int32_t root = -1;
        int32_t mode = -1;
        float confidence = -1.0f;
        matchKeyProfiles(c.chroma, root, mode, confidence);
        EXPECT_EQ(root, c.root) << c.what;
        EXPECT_EQ(mode, c.mode) << c.what;
        EXPECT_NEAR(confidence, c.confidence, c.tolerance) << c.what;
    }
}

TEST(KeyProfiles, OnlyTheTopTwoKeysSetTheConfidence)
{
    // A-only chroma: any confidence above 0.01 would mean the margin was taken against
    // something other than A minor.
    const double chroma[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    int32_t root = 0;
    int32_t mode = 0;
    float confidence = 0.0f;
    matchKeyProfiles(chroma, root, mode, confidence);
    EXPECT_GT(confidence, 0.0f);
    EXPECT_LT(confidence, 0.01f);
}

TEST(KeyDetector, HopWidensForLongClips)
{
    // An 8192-frame window stepping by 4096 first fits 900 times at 3690496 frames: (3690496 -
    // 8192) / 4096 + 1 = 900. From there the expected hops equal frames / 900 rounded down to an
    // even number: 26461799 gives 29401, so 29400, and one frame more gives 29402.
    const struct {
        int32_t frames;
        int32_t hop;
    } cases[] = {{8192, 4096}, {3690495, 4096}, {3690496, 4100}, {26460000, 29400}, {26461799, 29400},
                 {26461800, 29402}};
    for (const auto& c : cases)
        EXPECT_EQ(keyFrameHop(c.frames), c.hop) << c.frames;
}

TEST(KeyDetector, ClipsTooShortOrEmptyHaveNoKey)
{
    // With a sample rate of 0 the generator divides by zero and fills the clip with NaN, so the
    // zeros expected below must not depend on the samples.
    const DecodedClip cases[] = {
        tones(8191, 44100, {note(57), note(60), note(64)}), // loud A minor, one frame short
        tones(44100, 44100, {}),                           // silence
        tones(44100, 0, {note(57), note(60), note(64)}),    // no sample rate
    };
    for (const DecodedClip& c : cases) {
        int32_t root = -1;
        int32_t mode = -1;
        float confidence = -1.0f;
        detectKey(c, root, mode, confidence);
        EXPECT_EQ(root, 0) << c.frameCount;
        EXPECT_EQ(mode, 0) << c.frameCount;
        EXPECT_EQ(confidence, 0.0f) << c.frameCount;
        EXPECT_EQ(estimateTuning(c), 0.0f) << c.frameCount;
    }
}

TEST(TuningEstimator, PeaksOnAndOffTheGrid)
{
    // At 45056 Hz the A notes 220, 440 and 880 Hz fall exactly on bins 40, 80 and 160.
    EXPECT_NEAR(estimateTuning(tones(3 * 45056, 45056, {220.0, 440.0, 880.0})), 0.0f, 0.002f);
    // At 45844 Hz the same bins lie 0.3 semitone above A.
    const double sharp = 12.0 * std::log2(binHz(80, 45844) / 440.0);
    // Checks the hand-picked rate before the estimator is judged by it. Doubling a bin adds
    // exactly 12 semitones, so the three tones share one deviation.
    ASSERT_NEAR(sharp, 0.3, 0.001);
    EXPECT_NEAR(estimateTuning(tones(3 * 45844, 45844, {binHz(40, 45844), binHz(80, 45844),
                                                        binHz(160, 45844)})),
                sharp, 0.002);
    // Deviations are taken from the nearest semitone: bins 77 and 154 lie 0.66 below A,
    // which is 0.34 above G#.
    const double flat = 12.0 * std::log2(binHz(77, 45056) / 440.0);
    ASSERT_NEAR(flat, -0.66, 0.01);
    EXPECT_NEAR(estimateTuning(tones(3 * 45056, 45056, {binHz(77, 45056), binHz(154, 45056)})),
                flat + 1.0, 0.002);
}

// The notes member only refers to its braced values, which live as long as the local array of
// cases; a copy kept longer would dangle.
struct ChordCase {
    const char* what;
    std::initializer_list<int> notes;
    int32_t root;
    int32_t mode;
};

TEST(KeyDetector, ChordsInTuneAndSharp)
{
    const ChordCase cases[] = {
        {"A minor", {57, 60, 64, 69}, 9, 1},
        {"C major", {48, 60, 64, 67, 72}, 0, 0},
        {"D minor", {50, 62, 65, 69, 74}, 2, 1},
    };
    for (const ChordCase& c : cases) {
        // Shifts below half a semitone leave the nearest note unchanged, so the expected key stays
        // the same.
        for (double shift : {0.0, 0.3, -0.3}) {
            DecodedClip clip;
            clip.frameCount = 3 * 44100;
            clip.sampleRate = 44100;
            clip.samples.assign(size_t(clip.frameCount) * 2, 0.0f);
            for (int32_t i = 0; i < clip.frameCount; ++i) {
                double v = 0.0;
                for (int n : c.notes)
                    v += 0.15 * std::sin(twoPi * note(n, shift) * double(i) / 44100.0);
                clip.samples[size_t(2 * i)] = float(v);
                clip.samples[size_t(2 * i + 1)] = float(v);
            }
            const float tuning = estimateTuning(clip);
            // Looser than the on-bin tests: these notes fall between bins, and one bin of 44100 /
            // 8192 = 5.4 Hz is about 0.4 semitone at 220 Hz.
            EXPECT_NEAR(tuning, shift, 0.1) << c.what << " shifted " << shift;
            int32_t root = -1;
            int32_t mode = -1;
            float confidence = -1.0f;
            // The tuning is not passed in, so the detector has to cope with the shift from the
            // clip alone.
            detectKey(clip, root, mode, confidence);
            EXPECT_EQ(root, c.root) << c.what << " shifted " << shift;
            EXPECT_EQ(mode, c.mode) << c.what << " shifted " << shift;
            EXPECT_GE(confidence, 0.4f) << c.what << " shifted " << shift;
        }
    }
}
