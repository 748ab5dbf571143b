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
    const double blockBeats = static_cast<double>(frames) / sampleRate / 60.0;
    if (hostBeatOf(in, &hostBeat)) {
        span.startBeat = hostBeat;
        span.bpm = in.beatsPerMinute;
        const bool continuing = running && following;
        span.jumped = !continuing;
        if (continuing && std::fabs(hostBeat - nextBeat) > jumpToleranceBeats) {
            // The host's tempo is a float in several formats: a change is one beyond its rounding.
            const bool frameJumped = in.frame >= 0 && nextFrame >= 0 && in.frame != nextFrame;
            const bool tempoChanged = std::fabs(in.beatsPerMinute - lastBpm) > 1.0e-4 * lastBpm;
            const bool metreChanged = in.beatsPerBar != lastBeatsPerBar;
            const bool confirmed = doubting && std::fabs(hostBeat - doubtedNext) <= jumpToleranceBeats;
            if (frameJumped || tempoChanged || metreChanged || confirmed) {
                span.jumped = true;
                doubting = false;
            } else {
                // Unexplained: play on, and see whether the next report carries on from this one.
                doubting = true;
                doubtedNext = hostBeat + in.beatsPerMinute * blockBeats;
                span.startBeat = nextBeat;
                span.bpm = lastBpm;
            }
        } else {
            doubting = false;
        }
        following = true;
        lastBpm = span.bpm;
        lastBeatsPerBar = in.beatsPerBar;
        nextFrame = in.frame >= 0 ? in.frame + static_cast<int64_t>(frames) : -1;
    } else {
        if (!(ownBpm > lowestBpm && ownBpm < highestBpm))
            ownBpm = 120.0;
        // A transport that stops goes on from where it was: what plays keeps its beat.
        span.startBeat = running ? nextBeat : 0.0;
        span.bpm = ownBpm;
        span.jumped = !running;
        following = false;
        doubting = false;
        nextFrame = -1;
    }
    running = true;
    nextBeat = span.startBeat + span.bpm * blockBeats;
    return span;
}

} // namespace tandro
