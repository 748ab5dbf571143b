#include "audition/beat_clock.hpp"

#include <cmath>

namespace tandro {

namespace {
// A host position further than this from the prediction is a jump. Hosts report whole ticks
// (1/1920 beat and coarser) and round their tempo, so the prediction is never exact.
constexpr double jumpToleranceBeats = 0.05;
constexpr double lowestBpm = 20.0;
constexpr double highestBpm = 400.0;
} // namespace

bool hostBeatOf(const HostBeatInput& in, double* beat) noexcept
{
    // Positive range tests, so that NaN fails them.
    const bool usable = in.playing && in.bbtValid && in.bar >= 1 && in.beat >= 1 && in.ticksPerBeat > 0.0
                        && in.beatsPerBar > 0.0 && in.beatsPerMinute > lowestBpm && in.beatsPerMinute < highestBpm
                        && in.tick >= 0.0 && in.tick < in.ticksPerBeat * 2.0;
    if (!usable)
        return false;
    *beat = static_cast<double>(in.bar - 1) * in.beatsPerBar + static_cast<double>(in.beat - 1)
            + in.tick / in.ticksPerBeat;
    return std::isfinite(*beat);
}

BeatSpan BeatClock::advance(const HostBeatInput& in, double ownBpm, uint32_t frames, double sampleRate) noexcept
{
    BeatSpan span;
    double hostBeat = 0.0;
    if (hostBeatOf(in, &hostBeat)) {
        span.startBeat = hostBeat;
        span.bpm = in.beatsPerMinute;
        span.jumped = !running || !following || std::fabs(hostBeat - nextBeat) > jumpToleranceBeats;
        following = true;
    } else {
        if (!(ownBpm > lowestBpm && ownBpm < highestBpm))
            ownBpm = 120.0;
        // A transport that stops goes on from where it was: what plays keeps its beat.
        span.startBeat = running ? nextBeat : 0.0;
        span.bpm = ownBpm;
        span.jumped = !running;
        following = false;
    }
    running = true;
    nextBeat = span.startBeat + span.bpm / 60.0 * static_cast<double>(frames) / sampleRate;
    return span;
}

} // namespace tandro
