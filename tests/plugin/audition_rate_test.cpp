// Audition at the host's rate: a 44.1 kHz clip of steady tones played by the plug-in in hosts at
// other rates keeps each tone's level (no transposition: the stretcher's pitch scale is 1, so its
// formant keeping has nothing to warp).
#include "plugin_host.hpp"
#include "clip_files.hpp"

#include "TandroLitePlugin.hpp"
#include "plugin/parameters.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

using tandro_test::HostTimeStep;
using tandro_test::PluginHost;

namespace {

constexpr uint32_t block = 256;
constexpr double clipBpm = 100.0;
const double toneHz[] = {110.0, 220.0, 262.0, 1800.0};
const double toneLevel[] = {0.2, 0.15, 0.15, 0.1};

std::vector<float> tonesClip(int32_t rate, double seconds)
{
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> stereo(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        double v = 0.0;
        for (int k = 0; k < 4; ++k)
            v += toneLevel[k] * std::sin(2 * M_PI * toneHz[k] * static_cast<double>(i) / rate + k);
        stereo[2 * i] = stereo[2 * i + 1] = static_cast<float>(v);
    }
    return stereo;
}

// The amplitude of the `hz` component of `x` at `rate` Hz (a Goertzel filter over whole periods).
double amplitudeAt(const std::vector<float>& x, size_t from, size_t count, double hz, double rate)
{
    const double periods = std::floor(count * hz / rate);
    count = static_cast<size_t>(std::floor(periods * rate / hz));
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double w = 2 * M_PI * hz * static_cast<double>(i) / rate;
        re += x[from + i] * std::cos(w);
        im += x[from + i] * std::sin(w);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(count);
}

} // namespace

TEST(AuditionRate, EveryToneKeepsItsLevelAtTheHostsRate)
{
    tandro_test::TempDir dir;
    const std::string path = dir.file("tones 100bpm.wav");
    ASSERT_TRUE(tandro_test::writeFloatWav(path, tonesClip(44100, 12.0), 44100));
    for (const double rate : {22050.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        PluginHost host{block, rate};
        host.activate();
        auto& engine = static_cast<DISTRHO_NAMESPACE::TandroLitePlugin*>(host.instance())->engine();
        host.setState("file_a", path.c_str());
        ASSERT_TRUE(engine.waitForLoads(std::chrono::seconds(60)));
        engine.setSlotBpm(0, static_cast<float>(clipBpm));
        host.setParameter(tandro::paramAudition, 1.0f);
        host.setParameter(tandro::paramAuditionLevel, 0.0f);

        // The host rolls at the clip's own tempo: no stretch either, the clip as it is.
        std::vector<float> left;
        std::vector<float> l(block), r(block);
        auto play = [&](double seconds, bool keep) {
            for (int64_t b = 0; b < static_cast<int64_t>(seconds * rate / block); ++b) {
                const int64_t frame = static_cast<int64_t>(left.size());
                const double beat = static_cast<double>(frame) * clipBpm / 60.0 / rate;
                HostTimeStep t;
                t.playing = true;
                t.valid = true;
                t.bpm = clipBpm;
                t.bar = static_cast<int32_t>(std::floor(beat) / 4.0) + 1;
                t.beat = static_cast<int32_t>(std::floor(beat)) % 4 + 1;
                t.tick = (beat - std::floor(beat)) * 1920.0;
                t.ticksPerBeat = 1920.0;
                t.frame = frame;
                std::fill(l.begin(), l.end(), 0.0f);
                std::fill(r.begin(), r.end(), 0.0f);
                const float* ins[2] = {l.data(), r.data()};
                float* outs[2] = {l.data(), r.data()};
                host.run(ins, outs, block, t);
                if (keep)
                    left.insert(left.end(), l.begin(), l.end());
            }
        };
        play(0.02, false);
        ASSERT_TRUE(engine.waitForAudition(std::chrono::seconds(60)));
        play(6.0, true);
        // Two seconds from the third on: the voice has settled, no seam of the loop in it.
        for (int k = 0; k < 4; ++k) {
            const double a = amplitudeAt(left, static_cast<size_t>(2.5 * rate), static_cast<size_t>(2.0 * rate),
                                         toneHz[k], rate);
            const double db = 20.0 * std::log10(a / toneLevel[k]);
            std::printf("%.0f Hz host, %.0f Hz tone: %+.2f dB\n", rate, toneHz[k], db);
            EXPECT_LE(std::fabs(db), 2.0) << toneHz[k] << " Hz";
        }
    }
}
