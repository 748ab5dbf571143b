// Audition keeps a clip's beats on the host's beats: a click track played through the pair player
// under a simulated host transport, and every click found again in the output.
#include "click_track.hpp"

#include "audition/beat_clock.hpp"
#include "audition/pair_player.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>
#include <cstdlib>

using namespace tandro;
using tandro_test::clickOnsets;
using tandro_test::clickTrack;

namespace {

constexpr int32_t hostRate = 48000;
constexpr uint32_t blockFrames = 256;
constexpr double clipBpm = 100.0;
constexpr double clipFirstBeatSec = 0.61;

// A host transport: its beat position and tempo block by block; `jumpAt` may move it at the
// start of a block (a relocation or a loop), `tempoAt` sets its tempo from the elapsed seconds.
struct Transport {
    std::function<double(double seconds)> tempoAt = [](double) { return 120.0; };
    std::function<bool(double seconds, double beat, double* to)> jumpAt = [](double, double, double*) { return false; };
};

struct Played {
    std::vector<float> left;
    std::vector<double> beatAtBlock; // host beat at each block's first frame
    std::vector<double> bpmOfBlock;
    std::vector<int64_t> jumpFrames;
};

HostBeatInput hostPosition(double beat, double bpm, int64_t frame)
{
    HostBeatInput in;
    in.frame = frame;
    in.playing = true;
    in.bbtValid = true;
    in.beatsPerBar = 4.0;
    in.ticksPerBeat = 1920.0;
    in.beatsPerMinute = bpm;
    const double whole = std::floor(beat);
    in.bar = static_cast<int32_t>(whole / 4.0) + 1;
    in.beat = static_cast<int32_t>(whole - (in.bar - 1) * 4.0) + 1;
    in.tick = (beat - whole) * in.ticksPerBeat;
    return in;
}

Played play(double seconds, const Transport& transport, AuditionEngine engine, std::shared_ptr<const DecodedClip> clip)
{
    PairPlayer player(hostRate, blockFrames);
    player.offer(0, std::make_unique<ClipVoice>(clip, hostRate, blockFrames, engine, 0.0));
    BeatClock clock;

    Played out;
    const int64_t total = static_cast<int64_t>(seconds * hostRate);
    out.left.assign(total, 0.0f);
    std::vector<float> right(blockFrames);
    double beat = 0.0;
    int64_t hostFrame = 0; // the transport's frame, which moves elsewhere when it jumps
    for (int64_t at = 0; at < total; at += blockFrames) {
        const double now = static_cast<double>(at) / hostRate;
        double to = 0.0;
        if (transport.jumpAt(now, beat, &to)) {
            beat = to;
            hostFrame += 10 * hostRate;
            out.jumpFrames.push_back(at);
        }
        const double bpm = transport.tempoAt(now);
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(blockFrames, total - at));
        PairCue cue;
        cue.on = true;
        cue.gain = 1.0f;
        cue.beats = clock.advance(hostPosition(beat, bpm, hostFrame), 120.0, n, hostRate);
        cue.slots[0].clipBpm = clipBpm;
        cue.slots[0].firstBeatSec = clipFirstBeatSec;
        cue.slots[0].beatScale = 1.0;
        std::fill(right.begin(), right.end(), 0.0f);
        player.process(out.left.data() + at, right.data(), n, cue);
        player.rearm(); // the worker's part, here between blocks
        player.collect();
        out.beatAtBlock.push_back(beat);
        out.bpmOfBlock.push_back(bpm);
        beat += bpm / 60.0 * n / hostRate;
        hostFrame += n;
    }
    return out;
}

Played play(double seconds, const Transport& transport, AuditionEngine engine, double toneHz)
{
    return play(seconds, transport, engine,
                std::make_shared<const DecodedClip>(clickTrack(44100, clipBpm, clipFirstBeatSec, 16, toneHz)));
}

// A kick drum on every beat, out of silence: a falling low tone with a click on top, the kind of
// hit a stretcher smears most (its low end takes the longest window).
std::shared_ptr<const DecodedClip> kickTrack()
{
    const double pi = 3.14159265358979323846;
    DecodedClip clip = clickTrack(44100, clipBpm, clipFirstBeatSec, 16);
    std::fill(clip.samples.begin(), clip.samples.end(), 0.0f);
    const int32_t length = static_cast<int32_t>(0.25 * clip.sampleRate);
    for (int32_t k = 0; k < 16; ++k) {
        const int64_t start = std::llround((clipFirstBeatSec + k * 60.0 / clipBpm) * clip.sampleRate);
        double phase = 0.0;
        for (int32_t i = 0; i < length && start + i < clip.frameCount; ++i) {
            const double t = static_cast<double>(i) / clip.sampleRate;
            phase += 2.0 * pi * (50.0 + 100.0 * std::exp(-t / 0.03)) / clip.sampleRate;
            const double v = 0.7 * std::exp(-t / 0.08) * std::sin(phase) + 0.2 * std::exp(-t / 0.002) * std::sin(2.0 * pi * 3000.0 * t);
            clip.samples[2 * (start + i)] = static_cast<float>(v);
            clip.samples[2 * (start + i) + 1] = static_cast<float>(v);
        }
    }
    return std::make_shared<const DecodedClip>(std::move(clip));
}

// The frames where the host passed a whole beat.
std::vector<int64_t> hostBeatFrames(const Played& p)
{
    std::vector<int64_t> frames;
    for (size_t b = 0; b < p.beatAtBlock.size(); ++b) {
        const double start = p.beatAtBlock[b];
        const double perFrame = p.bpmOfBlock[b] / 60.0 / hostRate;
        double next = std::ceil(start - 1e-9);
        while (next < start + perFrame * blockFrames - 1e-12) {
            frames.push_back(static_cast<int64_t>(b * blockFrames) + std::llround((next - start) / perFrame));
            next += 1.0;
        }
    }
    return frames;
}

// Worst distance from a click to its host beat, and the host beats without a click (beats
// within 10 ms after a jump are not due: the voice starts again there).
struct Lock {
    double worstMs = 0.0;
    int missing = 0;
    int stray = 0;
};

Lock lockOf(const Played& p)
{
    const std::vector<int64_t> onsets = clickOnsets(p.left, hostRate);
    const std::vector<int64_t> beats = hostBeatFrames(p);
    const int64_t tolerance = hostRate * 5 / 1000;
    Lock lock;
    for (int64_t onset : onsets) {
        // A click just ahead of a jump or of the end belongs to a beat the host never reached;
        // one that starts as the jump's cross-fade begins is that beat fading out.
        const int64_t fade = static_cast<int64_t>(std::ceil(ClipVoice::restartFadeSec * hostRate));
        bool cutOff = onset + tolerance >= static_cast<int64_t>(p.left.size());
        for (int64_t j : p.jumpFrames)
            cutOff = cutOff || (onset < j && j - onset <= tolerance) || (onset >= j && onset - j < fade);
        if (cutOff)
            continue;
        int64_t best = INT64_MAX;
        for (int64_t b : beats)
            best = std::min<int64_t>(best, std::llabs(onset - b));
        lock.worstMs = std::max(lock.worstMs, 1000.0 * static_cast<double>(best) / hostRate);
        if (best > tolerance)
            ++lock.stray;
    }
    for (int64_t b : beats) {
        bool afterJump = b == 0;
        for (int64_t j : p.jumpFrames)
            afterJump = afterJump || (b >= j && b - j < hostRate / 100);
        // A beat at the very end may have its click just past the output.
        if (afterJump || b + tolerance >= static_cast<int64_t>(p.left.size()))
            continue;
        bool found = false;
        for (int64_t onset : onsets)
            found = found || std::llabs(onset - b) <= tolerance;
        if (!found)
            ++lock.missing;
    }
    return lock;
}

struct LockCase {
    const char* name;
    double seconds;
    Transport transport;
    AuditionEngine engine;
    double toneHz; // a tone under the clicks; 0: clicks alone
};

} // namespace

TEST(BeatLock, ClicksStayOnTheHostsBeats)
{
    Transport steady;
    Transport relocated;
    relocated.jumpAt = [](double s, double, double* to) {
        const double blockSec = static_cast<double>(blockFrames) / hostRate;
        *to = 201.37;
        return s >= 30.0 && s < 30.0 + blockSec;
    };
    Transport looping; // two bars from bar 5, over and over
    looping.jumpAt = [](double, double beat, double* to) {
        if (beat >= 24.0) {
            *to = 16.0 + (beat - 24.0);
            return true;
        }
        return false;
    };
    Transport ramp;
    ramp.tempoAt = [](double s) { return 120.0 - 30.0 * std::min(1.0, s / 60.0); };

    const LockCase cases[] = {
        {"steady 120", 60.0, steady, AuditionEngine::faster, 0.0},
        {"relocation at 30 s", 60.0, relocated, AuditionEngine::faster, 0.0},
        {"host loop", 60.0, looping, AuditionEngine::faster, 0.0},
        {"tempo ramp 120 to 90", 60.0, ramp, AuditionEngine::faster, 0.0},
        // The faster engine smears a click over a tone by several milliseconds; the finer one
        // keeps it sharp, so the tone goes with it.
        {"finer engine, clicks over a tone", 20.0, steady, AuditionEngine::finer, 220.0},
        {"finer engine, tempo ramp", 20.0, ramp, AuditionEngine::finer, 220.0},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Played played = play(c.seconds, c.transport, c.engine, c.toneHz);
        const Lock lock = lockOf(played);
        EXPECT_LE(lock.worstMs, 5.0);
        EXPECT_EQ(lock.stray, 0);
        EXPECT_EQ(lock.missing, 0);
        std::printf("%s: worst %.2f ms\n", c.name, lock.worstMs);
    }
}

// Where a kick out of silence starts to sound, against its beat: the first frame within 40 dB of
// the hit's peak, from 40 ms before the beat. A stretcher's smear ahead of the hit, or a start
// placed by the wrong time ratio, shows as a start well before the beat (or after it).
struct AttackCase {
    const char* name;
    AuditionEngine engine;
    double hostBpm; // the clip is at 100 BPM: the time ratio is 100 / hostBpm
};

TEST(BeatLock, AttacksOutOfSilenceStartOnTheirBeat)
{
    const AttackCase cases[] = {
        {"faster, clip sped up", AuditionEngine::faster, 120.0},
        {"faster, clip slowed down", AuditionEngine::faster, 80.0},
        {"finer, clip sped up", AuditionEngine::finer, 120.0},
        {"finer, clip slowed down", AuditionEngine::finer, 80.0},
    };
    for (const AttackCase& c : cases) {
        SCOPED_TRACE(c.name);
        Transport transport;
        transport.tempoAt = [&c](double) { return c.hostBpm; };
        const Played played = play(6.0, transport, c.engine, kickTrack());
        const int64_t before = hostRate * 40 / 1000;
        const int64_t after = hostRate * 10 / 1000;
        double earliestMs = 1e9;
        double latestMs = -1e9;
        int measured = 0;
        for (int64_t b : hostBeatFrames(played)) {
            // Past the start and its fade-in, and with the whole window played.
            if (b < hostRate || b + after >= static_cast<int64_t>(played.left.size()))
                continue;
            float peak = 0.0f;
            for (int64_t i = b - before; i < b + after; ++i)
                peak = std::max(peak, std::fabs(played.left[i]));
            ASSERT_GT(peak, 0.1f) << "no hit near the beat at frame " << b;
            int64_t start = b - before;
            while (std::fabs(played.left[start]) < 0.01f * peak)
                ++start;
            const double ms = 1000.0 * static_cast<double>(start - b) / hostRate;
            earliestMs = std::min(earliestMs, ms);
            latestMs = std::max(latestMs, ms);
            ++measured;
        }
        EXPECT_GE(measured, 6);
        EXPECT_GE(earliestMs, -5.0);
        EXPECT_LE(latestMs, 5.0);
        std::printf("%s: attacks start %.2f to %.2f ms from their beats\n", c.name, earliestMs, latestMs);
    }
}
