// The key estimate from hand-made spectra: the notes of a key with its tonic in the bass, the
// relative key decided by the bass, and sums that do not mind how the frames are split.
#include "analysis/key_evidence.hpp"
#include "analysis/pitch_frame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tandro;

namespace {

constexpr int32_t rate = 44100;

// One frame's transform holding a peak at each of `hz` (the tone's bin and, weaker, its neighbours).
void spectrum(const std::vector<double>& hz, std::vector<float>& re, std::vector<float>& im)
{
    re.assign(size_t(pitchFrameLength), 0.0f);
    im.assign(size_t(pitchFrameLength), 0.0f);
    for (const double f : hz) {
        const double bin = f * pitchFrameLength / rate;
        const int32_t k = int32_t(std::lround(bin));
        const double d = bin - k;
        re[size_t(k)] += 1.0f;
        re[size_t(k - 1)] += float(0.5 * std::exp(-2.0 * d));
        re[size_t(k + 1)] += float(0.5 * std::exp(2.0 * d));
    }
}

double note(int32_t midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Frames of a progression: each chord's notes over its root in the bass.
KeyEvidence evidenceOf(const std::vector<std::vector<int32_t>>& chords, int32_t bassMidi0, int repeats)
{
    KeyEvidence e(rate);
    std::vector<float> re;
    std::vector<float> im;
    for (int r = 0; r < repeats; ++r)
        for (const std::vector<int32_t>& chord : chords) {
            std::vector<double> hz;
            for (const int32_t n : chord)
                hz.push_back(note(n));
            hz.push_back(note(bassMidi0 + (chord[0] % 12 - bassMidi0 % 12 + 12) % 12));
            spectrum(hz, re, im);
            e.addFrame(re.data(), im.data());
        }
    return e;
}

} // namespace

TEST(KeyEvidence, TheBassTellsAKeyFromItsRelative)
{
    // Am - F - C - G over its roots, the tonic's chord twice: A minor. The same notes with
    // C - F - G - C: C major.
    const std::vector<std::vector<int32_t>> minor = {{57, 60, 64}, {57, 60, 64}, {53, 57, 60}, {60, 64, 67}, {55, 59, 62}};
    const std::vector<std::vector<int32_t>> major = {{60, 64, 67}, {60, 64, 67}, {53, 57, 60}, {55, 59, 62}, {57, 60, 64}};
    const KeyEstimate a = evidenceOf(minor, 33, 4).estimate(0.0f);
    ASSERT_TRUE(a.found);
    EXPECT_EQ(a.root, 9);
    EXPECT_EQ(a.mode, 1);
    const KeyEstimate c = evidenceOf(major, 33, 4).estimate(0.0f);
    EXPECT_EQ(c.root, 0);
    EXPECT_EQ(c.mode, 0);
    KeyEstimate nothing = KeyEvidence(rate).estimate(0.0f);
    EXPECT_FALSE(nothing.found);
}

TEST(KeyEvidence, SplitFramesAddUpToTheWhole)
{
    const std::vector<std::vector<int32_t>> chords = {{57, 60, 64}, {53, 57, 60}, {60, 64, 67}, {55, 59, 62}};
    const KeyEvidence whole = evidenceOf(chords, 33, 2);
    KeyEvidence first = evidenceOf(chords, 33, 1);
    const KeyEvidence second = evidenceOf(chords, 33, 1);
    first.add(second);
    for (int32_t s = 0; s < keyEvidenceSlots; ++s) {
        EXPECT_EQ(first.wholeSums()[s], whole.wholeSums()[s]) << s;
        EXPECT_EQ(first.bassSums()[s], whole.bassSums()[s]) << s;
    }
    const KeyEstimate a = first.estimate(0.1f);
    const KeyEstimate b = whole.estimate(0.1f);
    EXPECT_EQ(a.root, b.root);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.strength, b.strength);
}
