// The key estimate from hand-made spectra: the notes of a key with its tonic in the bass, the
// relative and neighbouring keys decided by the bass and the opening chord, reliability only when
// the cues agree, and sums that do not mind how the frames are split.
#include "analysis/key_evidence.hpp"
#include "analysis/pitch_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

// A chord held for a bar spans many key frames; four are enough for the opening to hear one chord.
constexpr int barFrames = 4;

double note(int32_t midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Frames of a progression: each chord's notes over its root in the bass (none when `bassMidi0`
// is 0), `hold` frames each, after `silent` silent frames.
KeyEvidence evidenceOf(const std::vector<std::vector<int32_t>>& chords, int32_t bassMidi0, int repeats, int silent = 0,
                       int hold = 1)
{
    KeyEvidence e(rate);
    std::vector<float> re;
    std::vector<float> im;
    for (int i = 0; i < silent; ++i) {
        spectrum({}, re, im);
        e.addFrame(re.data(), im.data());
    }
    for (int r = 0; r < repeats; ++r)
        for (const std::vector<int32_t>& chord : chords) {
            std::vector<double> hz;
            for (const int32_t n : chord)
                hz.push_back(note(n));
            if (bassMidi0 > 0)
                hz.push_back(note(bassMidi0 + (chord[0] % 12 - bassMidi0 % 12 + 12) % 12));
            spectrum(hz, re, im);
            for (int h = 0; h < hold; ++h)
                e.addFrame(re.data(), im.data());
        }
    return e;
}

// Triads in root position from MIDI roots: major unless listed in `minorRoots`.
std::vector<std::vector<int32_t>> triads(const std::vector<int32_t>& roots, const std::vector<int32_t>& minorRoots)
{
    std::vector<std::vector<int32_t>> out;
    for (const int32_t r : roots) {
        const bool minor = std::find(minorRoots.begin(), minorRoots.end(), r) != minorRoots.end();
        out.push_back({r, r + (minor ? 3 : 4), r + 7});
    }
    return out;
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

TEST(KeyEvidence, TheOpeningAndTheBassNameTheTonicAmongNeighbours)
{
    // Each progression's notes fit a neighbour (the key a fifth away or the relative) about as
    // well as its own key; the tonic's chord opening the loop, or the bass's dwelling on the tonic
    // after a cadence, decides.
    struct Case {
        const char* what;
        std::vector<int32_t> roots;
        std::vector<int32_t> minorRoots;
        int32_t root;
        int32_t mode;
    };
    const Case cases[] = {
        // Gm F Eb F: F major's triad is everywhere, but the loop opens on G minor.
        {"i-VII-VI-VII", {55, 53, 51, 53}, {55}, 7, 1},
        // Am F G Am... the relative C major shares every note.
        {"i-VI-VII-i", {57, 53, 55, 57}, {57}, 9, 1},
        // F Bb C C: C major's notes are one away, C's chord twice, yet F opens and ends.
        {"I-IV-V-V", {53, 58, 60, 60}, {}, 5, 0},
        // Bb C F F in F major: opens away from the tonic, the cadence and the bass settle on F.
        {"IV-V-I-I", {58, 60, 53, 53}, {}, 5, 0},
        // D minor's relative F major: Dm Gm A Dm with a major dominant.
        {"i-iv-V-i", {62, 55, 57, 62}, {62, 55}, 2, 1},
    };
    for (const Case& c : cases) {
        const KeyEstimate k = evidenceOf(triads(c.roots, c.minorRoots), 33, 4, 0, barFrames).estimate(0.0f);
        ASSERT_TRUE(k.found) << c.what;
        EXPECT_EQ(k.root, c.root) << c.what;
        EXPECT_EQ(k.mode, c.mode) << c.what;
    }
}

TEST(KeyEvidence, ReliableOnlyWhenProfileBassAndOpeningAgree)
{
    // C major's cadence I-IV-V-I with the tonic in the bass: every cue names C major.
    const std::vector<std::vector<int32_t>> cadence = triads({60, 65, 67, 60}, {});
    const KeyEstimate sure = evidenceOf(cadence, 33, 4, 0, barFrames).estimate(0.0f);
    EXPECT_EQ(sure.root, 0);
    EXPECT_EQ(sure.mode, 0);
    EXPECT_TRUE(sure.reliable);
    // The same chords without a bass line: no bass to vouch for the tonic.
    const KeyEstimate noBass = evidenceOf(cadence, 0, 4, 0, barFrames).estimate(0.0f);
    EXPECT_EQ(noBass.root, 0);
    EXPECT_FALSE(noBass.reliable);
    // One chord held throughout, with no bass: the clip names its key by it.
    const KeyEstimate held = evidenceOf(triads({57}, {57}), 0, 8, 0, barFrames).estimate(0.0f);
    EXPECT_EQ(held.root, 9);
    EXPECT_EQ(held.mode, 1);
    EXPECT_TRUE(held.reliable);
    // Opening on the subdominant (F C G C): the opening's chord and the bass's tonic part ways.
    const KeyEstimate split = evidenceOf(triads({65, 60, 67, 60}, {}), 33, 4, 0, barFrames).estimate(0.0f);
    EXPECT_TRUE(split.found);
    EXPECT_FALSE(split.reliable);
    // Am C over A in the bass all along, then F G: the relative pair stays open.
    const KeyEstimate pair = evidenceOf(triads({57, 60, 53, 55}, {57}), 33, 4, 0, barFrames).estimate(0.0f);
    EXPECT_TRUE(pair.found);
    EXPECT_FALSE(pair.reliable && (pair.root != 9 || pair.mode != 1));
}

TEST(KeyEvidence, TheOpeningIsTheFirstStretchsFirstSoundingFrames)
{
    // Gm F Eb F opens on G minor; the same loop started on F reads F major. Split anywhere, the
    // halves added first to later give the whole clip's estimate; a silent start is skipped.
    const std::vector<std::vector<int32_t>> fromG = triads({55, 53, 51, 53}, {55});
    const std::vector<std::vector<int32_t>> fromF = triads({53, 51, 53, 55}, {55});
    const KeyEvidence whole = evidenceOf(fromG, 31, 2, 3, barFrames);
    EXPECT_EQ(whole.openingCount(), keyOpeningFrames);
    KeyEvidence first = evidenceOf({}, 31, 0, 3); // the silence alone
    first.add(evidenceOf(fromG, 31, 2, 0, barFrames));
    const KeyEstimate a = first.estimate(0.0f);
    const KeyEstimate b = whole.estimate(0.0f);
    EXPECT_EQ(a.root, 7);
    EXPECT_EQ(a.mode, 1);
    EXPECT_EQ(a.root, b.root);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.strength, b.strength);
    EXPECT_EQ(a.reliable, b.reliable);
    // The later stretch's opening does not replace the first's.
    KeyEvidence g = evidenceOf(fromG, 31, 1, 0, barFrames);
    g.add(evidenceOf(fromF, 31, 1, 0, barFrames));
    KeyEvidence f = evidenceOf(fromF, 31, 1, 0, barFrames);
    f.add(evidenceOf(fromG, 31, 1, 0, barFrames));
    EXPECT_EQ(g.estimate(0.0f).root, 7);
    EXPECT_EQ(f.estimate(0.0f).root, 5);
    for (int32_t s = 0; s < keyEvidenceSlots; ++s)
        EXPECT_EQ(g.lowestNoteCounts()[s], f.lowestNoteCounts()[s]) << s;
}
