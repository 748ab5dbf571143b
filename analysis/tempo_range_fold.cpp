#include "analysis/tempo_range_fold.hpp"

#include <cmath>

namespace tandro {

bool holdsEveryOctave(const TempoRange& range)
{
    return std::isfinite(range.highBpm) && range.lowBpm > 0.0f && range.highBpm >= 2.0f * range.lowBpm;
}

float foldTempoIntoRange(float bpm, const TempoRange& range)
{
    if (!holdsEveryOctave(range) || !std::isfinite(bpm) || !(bpm > 0.0f))
        return bpm;
    // Doubling ends in [low, 2 * low), halving in (high / 2, high]: both inside the range.
    while (bpm < range.lowBpm)
        bpm *= 2.0f;
    while (bpm > range.highBpm)
        bpm *= 0.5f;
    return bpm;
}

} // namespace tandro
