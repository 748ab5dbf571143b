// A voice restarting at a new place (a relocation, a host loop, a jump during a restart): the
// sound goes on, without a silent block or a click, the new place is reached, and the stretcher's
// fill is spread over several blocks instead of done in one.
#include "audition/clip_voice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace tandro;

namespace {

constexpr int32_t hostRate = 48000;
constexpr uint32_t block = 256;
constexpr double clipBpm = 100.0;

// A sustained tone at the host's rate, 16 beats of 100 BPM: a whole number of periods per beat, so
// the loop has no seam of its own, and more than a period per block, so each block's level is
// about the same.
std::shared_ptr<const DecodedClip> padClip()
{
    auto c = std::make_shared<DecodedClip>();
    c->sampleRate = hostRate;
    c->frameCount = static_cast<int32_t>(16 * 60.0 / clipBpm * hostRate);
    c->samples.resize(2 * static_cast<size_t>(c->frameCount));
    for (int32_t i = 0; i < c->frameCount; ++i) {
        const double t = static_cast<double>(i) / hostRate;
        const double v = 0.4 * std::sin(2 * M_PI * 220 * t);
        c->samples[2 * static_cast<size_t>(i)] = c->samples[2 * static_cast<size_t>(i) + 1] = static_cast<float>(v);
    }
    return c;
}

struct Jump {
    double atSec; // the block starting here jumps
    double toBeat;
};

struct Heard {
    std::vector<float> left;
    std::vector<size_t> fedPerBlock;
    std::vector<double> playheadErrorMs; // per block: the voice's place against the cue's
};

Heard play(double seconds, double hostBpm, const std::vector<Jump>& jumps, AuditionEngine engine)
{
    ClipVoice voice(padClip(), hostRate, block, engine, 0.0);
    Heard h;
    std::vector<float> l(block), r(block);
    double beat = 0.0;
    const int64_t blocks = static_cast<int64_t>(seconds * hostRate / block);
    const double framesPerBeat = 60.0 / clipBpm * hostRate;
    for (int64_t b = 0; b < blocks; ++b) {
        const double now = static_cast<double>(b * block) / hostRate;
        VoiceCue cue;
        cue.jumped = b == 0;
        for (const Jump& j : jumps) {
            if (now >= j.atSec && now < j.atSec + static_cast<double>(block) / hostRate) {
                beat = j.toBeat;
                cue.jumped = true;
            }
        }
        cue.clipBeat = beat;
        cue.clipBeatsPerSec = hostBpm / 60.0;
        cue.clipBpm = clipBpm;
        cue.firstBeatSec = 0.0;
        voice.render(l.data(), r.data(), block, cue);
        voice.rearm(); // the worker's part, between blocks here
        h.left.insert(h.left.end(), l.begin(), l.end());
        h.fedPerBlock.push_back(voice.framesFedLastRender());
        beat += hostBpm / 60.0 * block / hostRate;
        // Where the block's end should be in the clip (16-beat loop), against where the voice is.
        const double due = std::fmod(beat, 16.0) * framesPerBeat / hostRate;
        double error = voice.playheadSec() - due;
        error -= std::round(error / (16.0 * 60.0 / clipBpm)) * (16.0 * 60.0 / clipBpm);
        h.playheadErrorMs.push_back(1000.0 * std::fabs(error));
    }
    return h;
}

double rms(const std::vector<float>& x, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(count));
}

double roughness(const std::vector<float>& x, size_t from, size_t to)
{
    double worst = 0.0;
    for (size_t i = std::max<size_t>(from, 1); i + 1 < to; ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(x[i + 1]) - 2.0 * x[i] + x[i - 1]));
    return worst;
}

struct RestartCase {
    const char* name;
    double hostBpm;
    std::vector<Jump> jumps;
    AuditionEngine engine;
};

} // namespace

TEST(VoiceRestart, GoesOnWithoutSilenceOrClickAndSpreadsItsFill)
{
    const RestartCase cases[] = {
        {"relocation", 112.0, {{1.5, 37.41}}, AuditionEngine::faster},
        {"host loop back two bars", 100.0, {{1.5, 16.0}, {3.0, 16.0}}, AuditionEngine::faster},
        {"a jump during the restart", 93.0, {{1.5, 7.25}, {1.5 + 2.0 * block / hostRate, 50.9}}, AuditionEngine::faster},
        {"finer engine", 112.0, {{1.5, 37.41}}, AuditionEngine::finer},
    };
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Heard h = play(4.5, c.hostBpm, c.jumps, c.engine);
        const size_t settled = static_cast<size_t>(0.5 * hostRate);
        const size_t firstJump = static_cast<size_t>(c.jumps.front().atSec * hostRate) / block * block;
        // The steady sound before the first jump is the reference: its quietest block and its
        // roughest step (the stretcher's own, at this stretch).
        ASSERT_GT(rms(h.left, settled, firstJump - settled), 0.1);
        auto quietestBlock = [&](size_t from, size_t to) {
            double q = 1e9;
            for (size_t at = from; at + block <= to; at += block)
                q = std::min(q, rms(h.left, at, block));
            return q;
        };
        const double ownQuietest = quietestBlock(settled, firstJump);
        const double ownRoughness = roughness(h.left, settled, firstJump);
        const double quietest = quietestBlock(firstJump, h.left.size());
        const double roughest = roughness(h.left, firstJump, h.left.size());
        // A cross-fade between the same tone in opposite phases dips to about a third.
        EXPECT_GT(quietest, 0.25 * ownQuietest) << "a block went (nearly) silent";
        EXPECT_LE(roughest, 2.0 * ownRoughness) << "a click";

        // The stretcher's work per block: about one block's input when steady (in chunks that may
        // come every other block); a restart's fill, some eight blocks' input for the faster
        // engine, spread so that no block feeds more than about three more.
        size_t steadyFed = 0;
        for (size_t b = settled / block; b < firstJump / block; ++b)
            steadyFed = std::max(steadyFed, h.fedPerBlock[b]);
        const size_t worstFed = *std::max_element(h.fedPerBlock.begin() + static_cast<std::ptrdiff_t>(settled / block),
                                                  h.fedPerBlock.end());
        std::printf("%s: quietest block %.3f (steady %.3f), roughness %.4f (steady %.4f), fed per block %zu (steady %zu)\n",
                    c.name, quietest, ownQuietest, roughest, ownRoughness, worstFed, steadyFed);
        EXPECT_LE(worstFed, steadyFed + 5 * block);

        // Each jump's new place is reached: within 2 ms of the cue a quarter of a second later.
        for (const Jump& j : c.jumps) {
            const size_t after = static_cast<size_t>((j.atSec + 0.25) * hostRate) / block;
            EXPECT_LE(h.playheadErrorMs[after], 2.0) << "after the jump at " << j.atSec << " s";
        }
        EXPECT_LE(h.playheadErrorMs.back(), 2.0);
    }
}
