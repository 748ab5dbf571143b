#include "audition/loop_grid.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tandro {

namespace {
// How much of a beat the clip's end may lack for that beat still to count.
constexpr double shortLastBeat = 0.1;
// At most this many beats loop: beyond it the frame arithmetic is still exact, but no clip
// within the length limits gets near it at any tempo the analysis reports.
constexpr double mostBeats = 1.0e6;
} // namespace

LoopGrid loopGridOf(int64_t clipFrames, int32_t sampleRate, double bpm, double firstBeatSec, int32_t beatsPerBar) noexcept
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
    double beats = whole < mostBeats ? whole : mostBeats;
    // Whole bars, so the clip's pattern stays on the host's bars.
    const double bar = beatsPerBar >= 2 && beatsPerBar <= 16 ? beatsPerBar : 4;
    if (beats >= bar)
        beats = std::floor(beats / bar) * bar;
    grid.beats = static_cast<int32_t>(beats);
    grid.startFrame = static_cast<int64_t>(start);
    const double toEnd = static_cast<double>(clipFrames) - start;
    grid.lengthFrames = static_cast<int64_t>(std::min(std::floor(grid.beats * framesPerBeat + 0.5), toEnd));
    grid.framesPerBeat = static_cast<double>(grid.lengthFrames) / grid.beats;
    return grid;
}

int32_t barBeatsOfName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find("waltz") != std::string::npos)
        return 3;
    // "3-4" and its kin, not inside a longer number ("13-45" is no metre).
    for (size_t i = 0; i + 3 <= name.size(); ++i) {
        const bool sep = name[i + 1] == '-' || name[i + 1] == '_' || name[i + 1] == '/';
        if (name[i] != '3' || !sep || name[i + 2] != '4')
            continue;
        const bool before = i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]));
        const bool after = i + 3 < name.size() && std::isdigit(static_cast<unsigned char>(name[i + 3]));
        if (!before && !after)
            return 3;
    }
    return 4;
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
