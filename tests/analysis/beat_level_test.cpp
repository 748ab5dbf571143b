// Band onsets of synthesised drums, and which level of the pulse the drums mark as the beat.
#include "analysis/band_onsets.hpp"
#include "analysis/beat_level.hpp"
#include "analysis/onset_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tandro;

namespace {

constexpr int32_t rate = 44100;
constexpr double pi = 3.14159265358979323846;

// Channel sums of a bar pattern at `bpm`: per eighth note, 'k' a kick (a 60 Hz burst), 's' a
// snare (a noise burst), '.' nothing; repeated for `seconds`. The kick swells over 5 ms, as a
// drum's body does, rather than clicking.
std::vector<float> drums(double bpm, const char* eighths, double seconds)
{
    std::vector<float> x(size_t(seconds * rate), 0.0f);
    std::mt19937 noise(7);
    std::normal_distribution<float> n(0.0f, 1.0f);
    const double step = 30.0 / bpm;
    const size_t steps = std::char_traits<char>::length(eighths);
    for (size_t k = 0; double(k) * step < seconds; ++k) {
        const char hit = eighths[k % steps];
        const size_t at = size_t(double(k) * step * rate);
        for (size_t i = 0; i < size_t(0.15 * rate) && at + i < x.size(); ++i) {
            const double t = double(i) / rate;
            if (hit == 'k')
                x[at + i] += float(std::sin(2.0 * pi * 60.0 * t) * std::min(1.0, t / 0.005) * std::exp(-t / 0.06));
            else if (hit == 's')
                x[at + i] += float(0.5 * n(noise) * std::exp(-t / 0.04));
        }
    }
    return x;
}

void pushInBlocks(BandOnsets& bands, const std::vector<float>& x, int64_t block)
{
    for (int64_t at = 0; at < int64_t(x.size()); at += block)
        bands.push(x.data() + at, std::min<int64_t>(block, int64_t(x.size()) - at), at);
}

float shareOf(const BandOnsets& b, double bpm)
{
    return offBeatShare(b.low().data(), b.mid().data(), int64_t(b.low().size()), b.rate(), bpm);
}

} // namespace

TEST(BandOnsets, KicksGoToTheLowBandSnaresToTheMid)
{
    BandOnsets bands;
    bands.begin(rate);
    pushInBlocks(bands, drums(120.0, "k.s.", 4.0), 4096);
    ASSERT_NEAR(bands.rate(), 11025.0 / 128.0, 0.2);
    ASSERT_EQ(bands.low().size(), bands.mid().size());
    // A kick at 0, 1, 2, 3 s; a snare half a second after each.
    const auto at = [&](const std::vector<float>& e, double sec) {
        const size_t i = size_t(sec * bands.rate());
        float peak = 0.0f;
        for (size_t j = i; j < i + 4 && j < e.size(); ++j)
            peak = std::max(peak, e[j]);
        return peak;
    };
    for (int beat = 1; beat < 4; ++beat) {
        EXPECT_GT(at(bands.low(), beat), 3.0f * at(bands.low(), beat + 0.5)) << beat;
        EXPECT_GT(at(bands.mid(), beat + 0.5), 2.0f * at(bands.mid(), beat)) << beat;
    }
}

TEST(BandOnsets, TakesOnlyTheClipsFirstSecondsInOrder)
{
    const std::vector<float> x = drums(100.0, "k.s.", bandOnsetsLongestSec + 3.0);
    BandOnsets whole, blocks, later;
    whole.begin(rate);
    blocks.begin(rate);
    later.begin(rate);
    pushInBlocks(whole, x, int64_t(x.size()));
    pushInBlocks(blocks, x, 1000);
    later.push(x.data() + 4096, int64_t(x.size()) - 4096, 4096);
    EXPECT_EQ(whole.low(), blocks.low());
    EXPECT_EQ(whole.mid(), blocks.mid());
    EXPECT_EQ(whole.low().size(), size_t(int64_t(bandOnsetsLongestSec * rate) / std::lround(128.0 / 11025.0 * rate)));
    EXPECT_TRUE(later.low().empty()) << "a stretch that starts later is not the clip's start";
}

TEST(BeatLevel, TheOffBeatsSayWhetherTheLevelAboveIsTheBeat)
{
    struct Case {
        const char* what;
        const char* eighths; // at 170 BPM
        double bpm;          // the grid asked about
        float low, high;     // the share expected within
    };
    const Case cases[] = {
        {"kick and snare alternate on the half tempo's beats and off-beats", "k.s.k.s.", 85.0, 0.85f, 1.3f},
        {"the tempo's own off-beats are empty", "k.s.k.s.", 170.0, 0.0f, 0.3f},
        {"a half-time snare leaves the half tempo's off-beats empty", "k...s...", 85.0, 0.0f, 0.3f},
    };
    for (const Case& c : cases) {
        BandOnsets bands;
        bands.begin(rate);
        pushInBlocks(bands, drums(170.0, c.eighths, 6.0), 4096);
        const float share = shareOf(bands, c.bpm);
        EXPECT_GE(share, c.low) << c.what;
        EXPECT_LE(share, c.high) << c.what;
    }
}

TEST(BeatLevel, CannotTellWithoutOnsetsOrBeats)
{
    const std::vector<float> silent(500, 0.0f);
    EXPECT_LT(offBeatShare(silent.data(), silent.data(), 500, 86.0, 120.0), 0.0f);
    std::vector<float> pulse(60, 0.0f);
    pulse[0] = 1.0f;
    EXPECT_LT(offBeatShare(pulse.data(), pulse.data(), 60, 86.0, 70.0), 0.0f) << "under two beats";
    EXPECT_LT(offBeatShare(nullptr, pulse.data(), 60, 86.0, 120.0), 0.0f);
}

TEST(OnsetGrid, ABreaksHitsKeepItsSixteenths)
{
    // Hits on sixteenths 0, 3, 4, 6, 8, 11, 12, 14 of a bar at 150 BPM (0.1 s each), two bars.
    const double r = 11025.0 / 128.0;
    std::vector<float> low(size_t(3.3 * r), 0.0f), mid(low.size(), 0.0f);
    const int steps[] = {0, 3, 4, 6, 8, 11, 12, 14};
    for (int bar = 0; bar < 2; ++bar)
        for (const int s : steps)
            ((s % 8 == 4) ? mid : low)[size_t(std::lround((0.05 + 1.6 * bar + 0.1 * s) * r))] = 1.0f;
    const OnsetGrid grid = fitOnsetGrid(low.data(), mid.data(), int64_t(low.size()), r, 146.0);
    EXPECT_EQ(grid.onsets, 16);
    EXPECT_NEAR(grid.bpm, 150.0, 1.0);
    EXPECT_LT(grid.spread, 0.1);

    // The same hits moved off the grid by a third of a sixteenth, every other one.
    std::vector<float> loose(low.size(), 0.0f);
    for (int k = 0; k < 16; ++k)
        loose[size_t(std::lround((0.05 + 0.2 * k + (k % 2 ? 0.033 : 0.0)) * r))] = 1.0f;
    EXPECT_GT(fitOnsetGrid(loose.data(), mid.data(), int64_t(loose.size()), r, 150.0).spread, 0.12);
    EXPECT_EQ(fitOnsetGrid(mid.data(), mid.data(), 3, r, 150.0).bpm, 0.0) << "too few values";
}

TEST(OnsetGrid, SwungSixteenthsStayOnTheirGrid)
{
    // Two bars at 150 BPM (a sixteenth is 0.1 s): kicks and snares on sixteenths 0, 3, 4, 7, 8,
    // 10, 13, 14 of each bar, the odd ones played `late` sixteenths late, the whole `lead` seconds in.
    struct Case {
        const char* what;
        double late;  // how late every odd sixteenth is
        double lead;  // where the first sixteenth lies
        int firstStep; // the first hit kept
        bool onGrid;   // whether the hits keep the grid
        double swing;  // the swing expected when on the grid
    };
    const Case cases[] = {
        {"straight", 0.0, 0.05, 0, true, 0.0},
        {"a light swing", 0.16, 0.05, 0, true, 0.16},
        {"a heavy swing", 0.33, 0.05, 0, true, 0.33},
        {"a swung clip whose first hit is a late one", 0.3, 0.02, 3, true, 0.3},
        {"odd hits each late by another amount: no grid", -1.0, 0.05, 0, false, 0.0},
    };
    const double r = 11025.0 / 128.0;
    const int steps[] = {0, 3, 4, 7, 8, 10, 13, 14};
    const double uneven[] = {0.3, -0.4, 0.35, -0.4};
    for (const Case& c : cases) {
        std::vector<float> low(size_t(3.4 * r), 0.0f), mid(low.size(), 0.0f);
        int n = 0;
        for (int bar = 0; bar < 2; ++bar)
            for (const int s : steps) {
                if (bar == 0 && s < c.firstStep)
                    continue;
                const double late = s % 2 == 0 ? 0.0 : c.late >= 0.0 ? c.late : uneven[n % 4];
                ++n;
                ((s % 8 == 4) ? mid : low)[size_t(std::lround((c.lead + 1.6 * bar + 0.1 * (s + late)) * r))] = 1.0f;
            }
        const OnsetGrid grid = fitOnsetGrid(low.data(), mid.data(), int64_t(low.size()), r, 147.0);
        EXPECT_EQ(grid.onsets, n) << c.what;
        if (c.onGrid) {
            EXPECT_NEAR(grid.bpm, 150.0, 1.0) << c.what;
            EXPECT_LT(grid.spread, 0.08) << c.what;
            EXPECT_NEAR(grid.swing, c.swing, 0.06) << c.what;
        } else {
            EXPECT_GT(grid.spread, 0.12) << c.what;
        }
    }
}

TEST(BeatLevel, ALayerOfThirtySecondsSaysTheGridIsTooSlow)
{
    // Band onsets at 85 BPM over 8 s: per thirty-second of the beat (eight to a beat), 'k' a kick
    // (low band), 's' a snare (mid), 'h' a hat (high), '.' nothing; the second and fourth
    // sixteenths of each beat `late` seconds late (swing); with `everySixtyFourth`, a hat on each
    // sixty-fourth besides (onsets smeared over the beat).
    struct Case {
        const char* what;
        const char* thirtySeconds;
        double late;
        bool everySixtyFourth;
        float low, high; // the share expected within
    };
    const Case cases[] = {
        {"hats in sixteenths", "k.h.h.h.s.h.h.h.", 0.0, false, 0.0f, 0.05f},
        {"swung sixteenths, a third of a sixteenth late", "k.h.h.h.s.h.h.h.", 0.059, false, 0.0f, 0.05f},
        {"a hat roll every other beat", "k.h.h.h.shhhhhhh", 0.0, false, 0.3f, 0.7f},
        {"kicks on the thirty-seconds, as a trap groove at half its tempo", "k.h.h.hks.h.hkh.", 0.0, false, 0.2f, 0.4f},
        {"onsets on every sixty-fourth are no layer of thirty-seconds", "k.h.h.h.s.h.h.h.", 0.0, true, 0.0f, 0.0f},
    };
    const double r = 11025.0 / 128.0;
    const double bpm = 85.0;
    for (const Case& c : cases) {
        const size_t n = size_t(8.0 * r);
        std::vector<float> low(n, 0.0f), mid(n, 0.0f), high(n, 0.0f);
        const size_t steps = std::char_traits<char>::length(c.thirtySeconds);
        for (size_t k = 0;; ++k) {
            const double late = k % 8 == 2 || k % 8 == 6 ? c.late : 0.0;
            const size_t i = size_t((double(k) * 7.5 / bpm + late) * r + 0.5);
            if (i >= n)
                break;
            const char hit = c.thirtySeconds[k % steps];
            (hit == 'k' ? low : hit == 's' ? mid : high)[i] = hit == '.' ? 0.0f : 1.0f;
        }
        for (size_t k = 0; c.everySixtyFourth; ++k) {
            const size_t i = size_t(double(k) * 3.75 / bpm * r + 0.5);
            if (i >= n)
                break;
            high[i] = std::max(high[i], 0.5f);
        }
        const float share = thirtySecondShare(low.data(), mid.data(), high.data(), int64_t(n), r, bpm, 0.0);
        EXPECT_GE(share, c.low) << c.what;
        EXPECT_LE(share, c.high) << c.what;
    }
    const std::vector<float> silent(700, 0.0f);
    EXPECT_LT(thirtySecondShare(silent.data(), silent.data(), silent.data(), 700, r, bpm), 0.0f);
    EXPECT_LT(thirtySecondShare(silent.data(), silent.data(), nullptr, 700, r, bpm), 0.0f);
    EXPECT_LT(thirtySecondShare(silent.data(), silent.data(), silent.data(), 700, r, 180.0), 0.0f)
        << "a thirty-second under four values";
}
