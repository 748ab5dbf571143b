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
// Thirty-seconds are a layer of their own when they hold this much more than the sixty-fourths
// between them.
constexpr double layerContrast = 1.5;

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

namespace {

// The share of `both` (count values) on the grid at `period` values, its first beat at
// `firstBeatSec` when 0 or more, else where the beats collect the most; the offset used in `offset`.
float shareOfSum(const std::vector<float>& both, double rate, double period, double firstBeatSec, double& offset)
{
    double bestOn = -1.0;
    offset = 0.0;
    if (firstBeatSec >= 0.0) {
        offset = std::fmod(firstBeatSec * rate, period);
        bestOn = combMean(both, offset, period);
    }
    for (double o = 0.0; firstBeatSec < 0.0 && o < period; o += 1.0) {
        const double on = combMean(both, o, period);
        if (on > bestOn) {
            bestOn = on;
            offset = o;
        }
    }
    if (!(bestOn > 0.0))
        return -1.0f;
    return float(combMean(both, offset + 0.5 * period, period) / bestOn);
}

// The grid's period in values, 0 when too short or the envelopes hold too few beats of it.
double periodOf(int64_t count, double rate, double bpm)
{
    if (count <= 0 || !(rate > 0.0) || !(bpm > 0.0))
        return 0.0;
    const double period = 60.0 * rate / bpm;
    if (!(period >= 4.0) || double(count) < double(minBeatsForLevel) * period)
        return 0.0;
    return period;
}

void addScaled(std::vector<float>& sum, const float* band, int64_t count)
{
    const float peak = *std::max_element(band, band + count);
    if (peak > 0.0f)
        for (int64_t i = 0; i < count; ++i)
            sum[size_t(i)] += band[i] / peak;
}

// The three bands, each scaled to its own peak, summed.
std::vector<float> allBands(const float* low, const float* mid, const float* high, int64_t count)
{
    std::vector<float> all(static_cast<size_t>(count), 0.0f);
    addScaled(all, low, count);
    addScaled(all, mid, count);
    addScaled(all, high, count);
    return all;
}

} // namespace

float offBeatShareOfAll(const float* low, const float* mid, const float* high, int64_t count, double rate,
                        double bpm, double firstBeatSec)
{
    const double period = periodOf(count, rate, bpm);
    if (low == nullptr || mid == nullptr || high == nullptr || period == 0.0)
        return -1.0f;
    const std::vector<float> all = allBands(low, mid, high, count);
    double offset = 0.0;
    return shareOfSum(all, rate, period, firstBeatSec, offset);
}

float thirtySecondShare(const float* low, const float* mid, const float* high, int64_t count, double rate,
                        double bpm, double firstBeatSec)
{
    const double period = periodOf(count, rate, bpm);
    if (low == nullptr || mid == nullptr || high == nullptr || period == 0.0 || period < 32.0)
        return -1.0f;
    const std::vector<float> all = allBands(low, mid, high, count);
    double offset = 0.0;
    if (shareOfSum(all, rate, period, firstBeatSec, offset) < 0.0f)
        return -1.0f;
    const double on = combMean(all, offset, period);
    double odd = 0.0;
    for (const int k : {1, 3, 5, 7})
        odd += combMean(all, offset + double(k) * period / 8.0, period);
    double between = 0.0;
    for (int k = 1; k < 16; k += 2)
        between += combMean(all, offset + double(k) * period / 16.0, period);
    // Onsets smeared over the beat (strummed or bowed notes, a sweep) fill the thirty-seconds and
    // what lies between them alike: no layer of thirty-seconds.
    if (odd / 4.0 < layerContrast * between / 8.0)
        return 0.0f;
    return float(odd / 4.0 / on);
}

float offBeatShare(const float* low, const float* mid, int64_t count, double rate, double bpm, double firstBeatSec,
                   float* midShare)
{
    if (midShare != nullptr)
        *midShare = -1.0f;
    const double period = periodOf(count, rate, bpm);
    if (low == nullptr || mid == nullptr || period == 0.0)
        return -1.0f;
    std::vector<float> both(static_cast<size_t>(count), 0.0f);
    addScaled(both, low, count);
    addScaled(both, mid, count);
    double offset = 0.0;
    const float share = shareOfSum(both, rate, period, firstBeatSec, offset);
    if (share < 0.0f)
        return share;
    if (midShare != nullptr && *std::max_element(mid, mid + count) > 0.0f) {
        const std::vector<float> midOnly(mid, mid + count);
        // Snares only off the beats (none on them) is as high a share as there is.
        const double on = combMean(midOnly, offset, period);
        const double off = combMean(midOnly, offset + 0.5 * period, period);
        *midShare = on > 0.0 ? float(std::min(off / on, maxShare)) : off > 0.0 ? float(maxShare) : 0.0f;
    }
    return share;
}

} // namespace tandro
