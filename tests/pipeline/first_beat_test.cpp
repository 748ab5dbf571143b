// The beat grid starts where the music does, at the tempo in use: clips with hits at known times
// go through the whole analysis (their names state the tempo in use) and the first beat must land
// on the first hit of the grid.
#include "clip_files.hpp"

#include "pipeline/analysis_pipeline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace tandro;

namespace {

constexpr int32_t rate = 44100;

// Drum-like hits (a decaying 180 Hz thump and a noise-edged 1.8 kHz crack) at `firstHitSec` and
// every beat of `bpm` after it, each at the level `pattern` gives in turn (0: no hit), over a soft
// pad; `seconds` long, stereo.
std::vector<float> hitClip(double bpm, double firstHitSec, const std::vector<float>& pattern, double seconds)
{
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> mono(frames, 0.0f);
    for (size_t i = 0; i < frames; ++i)
        mono[i] = static_cast<float>(0.05 * std::sin(2 * M_PI * 220.0 * i / rate));
    uint32_t noise = 12345;
    const double beatSec = 60.0 / bpm;
    for (int k = 0;; ++k) {
        const double at = firstHitSec + k * beatSec;
        if (at >= seconds)
            break;
        const float level = pattern[k % pattern.size()];
        const size_t start = static_cast<size_t>(std::lround(at * rate));
        for (size_t i = 0; i < static_cast<size_t>(0.12 * rate) && start + i < frames; ++i) {
            const double t = static_cast<double>(i) / rate;
            noise = noise * 1664525u + 1013904223u;
            const double n = (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) * std::exp(-t / 0.004);
            const double v = 0.6 * std::sin(2 * M_PI * 180.0 * t) * std::exp(-t / 0.04)
                             + 0.3 * std::sin(2 * M_PI * 1800.0 * t) * std::exp(-t / 0.015) + 0.3 * n;
            mono[start + i] += static_cast<float>(level * v);
        }
    }
    std::vector<float> stereo(frames * 2);
    for (size_t i = 0; i < frames; ++i)
        stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    return stereo;
}

} // namespace

TEST(FirstBeat, LandsOnTheFirstHitOfTheGridAtTheTempoInUse)
{
    struct Case {
        const char* name; // the file's name, which states the tempo in use
        double bpm, firstHitSec, seconds;
        std::vector<float> pattern;
        double firstBeatSec;
    };
    const Case cases[] = {
        {"house loop 142bpm.wav", 142.0, 0.0, 16 * 60.0 / 142.0, {1.0f, 0.5f, 0.8f, 0.5f}, 0.0},
        {"jungle loop 168bpm.wav", 168.0, 0.0, 16 * 60.0 / 168.0, {0.6f, 1.0f, 0.5f, 0.7f}, 0.0},
        {"break loop 152bpm.wav", 152.0, 0.0, 8 * 60.0 / 152.0, {1.0f, 0.7f, 0.9f, 0.7f}, 0.0},
        {"late loop 122bpm.wav", 122.0, 0.35, 16 * 60.0 / 122.0, {1.0f, 0.6f, 0.8f, 0.6f}, 0.35},
        {"groove 122bpm.wav", 122.0, 0.26, 9.3, {1.0f, 0.6f, 0.8f, 0.6f}, 0.26},
        {"song 128bpm.wav", 128.0, 0.0, 33.0, {1.0f, 0.6f, 0.8f, 0.6f}, 0.0},
        {"intro then beat 100bpm.wav", 100.0, 1.8, 9.7, {1.0f, 0.7f, 0.7f, 0.7f}, 1.8},
    };
    tandro_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(tandro_test::writeFloatWav(path, hitClip(c.bpm, c.firstHitSec, c.pattern, c.seconds), rate));
        const ClipResult r = analyzeClipFile(path, nullptr, nullptr);
        ASSERT_EQ(r.outcome, LoadOutcome::loaded());
        ASSERT_NEAR(r.tempo.bpm, c.bpm, 0.01) << "the name states the tempo in use";
        std::printf("%s: first beat %.4f s (hit at %.4f)\n", c.name, r.firstBeatSec, c.firstBeatSec);
        EXPECT_NEAR(r.firstBeatSec, c.firstBeatSec, 0.010);
    }
}
