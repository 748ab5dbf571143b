#include "analysis/beat_level.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tandro {

namespace {

// A hit is looked for this many values either side of where the grid puts it: a player's few ms
// and the hop's own coarseness.
constexpr int64_t reach = 2;
// A share is capped here: off-beats with onsets over beats with none.
constexpr double maxShare = 100.0;

// The mean, over the grid's teeth from `offset` (in values, may be fractional) by `period`, of
// the largest value within `reach` of each tooth.
double combMean(const std::vector<float>& e, double offset, double period)
{
    const int64_t n = int64_t(e.size());
    double sum = 0.0;
    int teeth = 0;
    for (double t = offset; t < double(n); t += period) {
        const int64_t i = int64_t(t + 0.5);
        if (i >= n)
            break;
        float peak = 0.0f;
        for (int64_t j = std::max<int64_t>(0, i - reach); j <= std::min(n - 1, i + reach); ++j)
            peak = std::max(peak, e[size_t(j)]);
        sum += double(peak);
        ++teeth;
    }
    return teeth > 0 ? sum / double(teeth) : 0.0;
}

} // namespace

float offBeatShare(const float* low, const float* mid, int64_t count, double rate, double bpm, double firstBeatSec,
                   float* midShare)
{
    if (midShare != nullptr)
        *midShare = -1.0f;
    if (low == nullptr || mid == nullptr || count <= 0 || !(rate > 0.0) || !(bpm > 0.0))
        return -1.0f;
    const double period = 60.0 * rate / bpm;
    if (!(period >= 4.0) || double(count) < double(minBeatsForLevel) * period)
        return -1.0f;
    const float lowPeak = *std::max_element(low, low + count);
    const float midPeak = *std::max_element(mid, mid + count);
    if (!(lowPeak > 0.0f) && !(midPeak > 0.0f))
        return -1.0f;
    std::vector<float> both(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        both[size_t(i)] = (lowPeak > 0.0f ? low[i] / lowPeak : 0.0f) + (midPeak > 0.0f ? mid[i] / midPeak : 0.0f);

    double bestOn = -1.0;
    double bestOffset = 0.0;
    if (firstBeatSec >= 0.0) {
        bestOffset = std::fmod(firstBeatSec * rate, period);
        bestOn = combMean(both, bestOffset, period);
    }
    for (double offset = 0.0; firstBeatSec < 0.0 && offset < period; offset += 1.0) {
        const double on = combMean(both, offset, period);
        if (on > bestOn) {
            bestOn = on;
            bestOffset = offset;
        }
    }
    if (!(bestOn > 0.0))
        return -1.0f;
    if (midShare != nullptr && midPeak > 0.0f) {
        const std::vector<float> midOnly(mid, mid + count);
        // Snares only off the beats (none on them) is as high a share as there is.
        const double on = combMean(midOnly, bestOffset, period);
        const double off = combMean(midOnly, bestOffset + 0.5 * period, period);
        *midShare = on > 0.0 ? float(std::min(off / on, maxShare)) : off > 0.0 ? float(maxShare) : 0.0f;
    }
    return float(combMean(both, bestOffset + 0.5 * period, period) / bestOn);
}

} // namespace tandro
