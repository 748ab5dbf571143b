#include "audition/loop_grid.hpp"

#include <cmath>

namespace tandro {

namespace {
// How much of a beat the clip's end may lack for that beat still to count.
constexpr double shortLastBeat = 0.03;
// At most this many beats loop: beyond it the frame arithmetic is still exact, but no clip
// within the length limits gets near it at any tempo the analysis reports.
constexpr double mostBeats = 1.0e6;
} // namespace

LoopGrid loopGridOf(int64_t clipFrames, int32_t sampleRate, double bpm, double firstBeatSec) noexcept
{
    LoopGrid grid;
    if (!(bpm > 0.0) || sampleRate <= 0 || clipFrames <= 0 || !(firstBeatSec >= 0.0))
        return grid;
    const double framesPerBeat = 60.0 / bpm * static_cast<double>(sampleRate);
    const double start = std::floor(firstBeatSec * static_cast<double>(sampleRate) + 0.5);
    if (!(start < static_cast<double>(clipFrames)) || !(framesPerBeat >= 1.0))
        return grid;
    const double whole = std::floor((static_cast<double>(clipFrames) - start) / framesPerBeat + shortLastBeat);
    if (!(whole >= 1.0))
        return grid;
    grid.beats = static_cast<int32_t>(whole < mostBeats ? whole : mostBeats);
    grid.startFrame = static_cast<int64_t>(start);
    grid.lengthFrames = static_cast<int64_t>(std::floor(grid.beats * framesPerBeat + 0.5));
    grid.framesPerBeat = static_cast<double>(grid.lengthFrames) / grid.beats;
    return grid;
}

double beatInLoop(double beat, int32_t beats) noexcept
{
    if (beats <= 0 || !std::isfinite(beat))
        return 0.0;
    double b = std::fmod(beat, static_cast<double>(beats));
    if (b < 0.0)
        b += beats;
    return b < beats ? b : 0.0;
}

} // namespace tandro
