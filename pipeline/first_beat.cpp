#include "pipeline/first_beat.hpp"

#include "analysis/tempo_estimator.hpp"

#include <algorithm>
#include <cmath>

namespace tandro {

namespace {
// A loop's length may miss a whole number of beats by this much (cut a few ms short or long).
constexpr double loopBeatTolerance = 0.05;
// The envelope's first values, which rise from nothing whatever the clip starts with.
constexpr int64_t startValues = 1;
// An attack this close to the clip's start is the start itself: the envelope places an attack at
// 0 s a few tens of milliseconds late (the flux has no earlier frame to rise from).
constexpr double startSnapSec = 0.060;
// The envelope's first values, up to this attack time, cannot show an attack.
constexpr double blindSec = 0.1;
// The beat before the comb's first tooth is taken for the start's hit this far before 0.
constexpr double onGridSec = 0.030;

bool strongPeakAt(const float* e, int64_t n, int64_t i, float strong)
{
    if (i < 0 || i >= n || e[i] < strong)
        return false;
    return (i == 0 || e[i] >= e[i - 1]) && (i + 1 >= n || e[i] >= e[i + 1]);
}

struct PeakAround {
    int64_t at;  // where the strongest value lies, the first of equal ones
    float value; // its strength, 0 at least
};

// The strongest value within two of `i`.
PeakAround peakAround(const float* e, int64_t n, int64_t i)
{
    PeakAround peak{std::max<int64_t>(0, i - 2), 0.0f};
    for (int64_t k = peak.at; k <= std::min<int64_t>(n - 1, i + 2); ++k) {
        if (e[k] > e[peak.at])
            peak.at = k;
        peak.value = std::max(peak.value, e[k]);
    }
    return peak;
}
} // namespace

float firstBeatAt(const std::vector<float>& envelope, double rate, double bpm, double durationSec, bool loudStart)
{
    const float* e = envelope.data();
    const int64_t n = static_cast<int64_t>(envelope.size());
    if (n < 3 || !(rate > 0.0) || !(bpm > 0.0))
        return 0.0f;
    const double period = 60.0 * rate / bpm;
    const double periodSec = 60.0 / bpm;
    if (!(period >= 2.0))
        return 0.0f;
    const float strongest = *std::max_element(envelope.begin(), envelope.end());
    if (!(strongest > 0.0f))
        return 0.0f;
    const float strong = static_cast<float>(strongAttackShare * strongest);

    double first = -1.0;
    const double beats = durationSec * bpm / 60.0;
    const double whole = std::round(beats);
    if (whole >= 1.0 && std::fabs(beats - whole) <= loopBeatTolerance) {
        // The envelope's first values rise from nothing whatever the clip starts with: a hit there
        // is the loud start's to tell.
        for (int64_t i = startValues + 1; i < n && first < 0.0; ++i)
            if (strongPeakAt(e, n, i, strong))
                first = attackSecNear(e, n, rate, i);
        // The envelope cannot show a hit at the clip's very start (it has nothing before it to rise
        // from): a loud start is that hit.
        if (loudStart)
            first = 0.0;
    } else {
        const int64_t offset = beatCombAt(e, n, rate, bpm).offset;
        // The grid's beat before the comb's first tooth may fall in the envelope's blind start.
        const double before = attackSecNear(e, n, rate, offset) - periodSec;
        if (loudStart && before > -onGridSec && before < blindSec)
            first = std::max(0.0, before);
        for (double t = static_cast<double>(offset); first < 0.0; t += period) {
            const int64_t tooth = static_cast<int64_t>(t + 0.5);
            if (tooth >= n)
                break;
            const bool blind = attackSecNear(e, n, rate, tooth) < blindSec;
            const PeakAround peak = peakAround(e, n, tooth);
            if (peak.value < strong && !(blind && loudStart))
                continue;
            // A tooth at the very start has no rise to show: its place is the next one's, a beat back.
            const int64_t next = static_cast<int64_t>(t + period + 0.5);
            if (peak.at <= startValues)
                first = loudStart ? 0.0 : -1.0;
            else
                first = tooth < 3 && next + 2 < n ? attackSecNear(e, n, rate, next) - periodSec
                                                  : attackSecNear(e, n, rate, tooth);
        }
    }
    if (!(first >= startSnapSec))
        return 0.0f;
    return durationSec > 0.0 && first >= durationSec ? 0.0f : static_cast<float>(first);
}

bool startsLoud(const ClipOverview& overview)
{
    constexpr double startSec = 0.050;
    if (overview.columnCount < 4 || !(overview.secondsPerColumn > 0.0f) || overview.secondsPerColumn > startSec)
        return false;
    std::vector<int32_t> levels(static_cast<size_t>(overview.columnCount));
    int32_t start = 0;
    for (int32_t c = 0; c < overview.columnCount; ++c) {
        levels[c] = std::max<int32_t>(overview.high[c], -static_cast<int32_t>(overview.low[c]));
        if (c * static_cast<double>(overview.secondsPerColumn) < startSec)
            start = std::max(start, levels[c]);
    }
    const int32_t loudest = *std::max_element(levels.begin(), levels.end());
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    const int32_t typical = levels[levels.size() / 2];
    // A hit stands out of what sounds most of the time; a chord held from the start does not.
    return loudest > 0 && 5 * start >= 2 * loudest && start >= 2 * typical;
}

} // namespace tandro
