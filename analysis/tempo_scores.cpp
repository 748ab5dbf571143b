#include "analysis/tempo_scores.hpp"

#include "analysis/tempo_range.hpp"

#include <algorithm>
#include <cmath>

namespace tandro {

namespace {

// Fewer envelope values (about 1.1 s) hold too few beats for an autocorrelation.
constexpr int64_t minEnvelopeValues = 96;
// An envelope with less energy than this is silence: no tempo.
constexpr double minEnergy = 1e-6;
// How much the correlation at two and three beat periods backs a candidate period.
constexpr float secondHarmonicWeight = 0.55f;
constexpr float thirdHarmonicWeight = 0.3f;
// Log-Gaussian of 0.85 octave around priorCentreBpm, floor 0.2.
// The likeliest tempo before the envelope says anything, as when it says nothing at all.
constexpr double priorCentreBpm = defaultTempoBpm;
constexpr double priorSharpness = 1.0 / (2.0 * 0.85 * 0.85);
constexpr double priorPeak = 0.8;  // prior = priorPeak * gaussian + priorFloor, 1 at the centre
constexpr double priorFloor = 0.2; // no tempo in range is ruled out entirely
constexpr double inverseCentre = 1.0 / priorCentreBpm;
constexpr double log2e = 1.4426950408889634;
// The shortest lag scored, in seconds of envelope: 0.3 s is 200 BPM.
constexpr double shortestBeatSec = 0.3;
// A peak's parabolic refinement and the phase search need this many values beyond the shortest lag.
constexpr int64_t minLagSpan = 4;
constexpr double slowestBpm = 65.0;
constexpr double fastestBpm = 190.0;
static_assert(slowestBpm >= minTempoBpm && fastestBpm <= maxTempoBpm,
              "every estimate is a tempo a slot may hold and a session may restore");

double tempoPrior(double bpm)
{
    const double octaves = std::log(bpm * inverseCentre) * log2e;
    return priorPeak * std::exp(-priorSharpness * (octaves * octaves)) + priorFloor;
}

} // namespace

double tempoOfLag(double lag, double rate)
{
    double tempo = 60.0 * rate / lag;
    while (tempo < slowestBpm)
        tempo *= 2.0;
    while (tempo > fastestBpm)
        tempo *= 0.5;
    return tempo;
}

TempoScores scoreTempoLags(const float* e, int64_t n, double rate, const RangeRunner* runner)
{
    TempoScores s;
    if (e == nullptr || n < minEnvelopeValues || !(rate > 0.0))
        return s;

    const int64_t minLag = std::max<int64_t>(2, int64_t(std::floor(shortestBeatSec * rate)));
    const int64_t longestBeat = int64_t(std::ceil(rate));
    const int64_t maxLag = 3 * longestBeat + 2 < n ? 3 * longestBeat : n - 3;
    if (minLag + minLagSpan >= maxLag)
        return s;
    // An envelope shorter than a second and a bit (only at rates far above the analysis's own)
    // is scored up to the longest lag it can correlate.
    const int64_t maxScored = std::min(longestBeat, maxLag);

    double energy = 0.0;
    for (int64_t i = 0; i < n; ++i)
        energy += double(e[i]) * double(e[i]);
    if (energy < minEnergy)
        return s;

    std::vector<double> acf(static_cast<size_t>(maxLag + 1), 0.0);
    // Four lags at a time from minLag, so their sums run side by side; each lag still adds
    // its own products one by one, in order. The lags left over go one at a time.
    const int64_t groups = (maxLag - minLag + 1) / 4;
    const int64_t singles = minLag + 4 * groups;
    const auto lagGroups = [&](int64_t from, int64_t to) {
        for (int64_t g = from; g < to; ++g) {
            const int64_t l = minLag + 4 * g;
            double sum[4] = {};
            const int64_t shared = n - l - 3;
            for (int64_t i = 0; i < shared; ++i) {
                const double a = double(e[i]);
                sum[0] += a * double(e[i + l]);
                sum[1] += a * double(e[i + l + 1]);
                sum[2] += a * double(e[i + l + 2]);
                sum[3] += a * double(e[i + l + 3]);
            }
            for (int k = 0; k < 3; ++k)
                for (int64_t i = shared; i < n - l - k; ++i)
                    sum[k] += double(e[i]) * double(e[i + l + k]);
            for (int k = 0; k < 4; ++k)
                acf[size_t(l + k)] = sum[k] / double(n - l - k);
        }
    };
    runRange(runner, groups / 2, groups, lagGroups);
    for (int64_t l = singles; l <= maxLag; ++l) {
        double sum = 0.0;
        const float* a = e;
        const float* b = e + l;
        const int64_t count = n - l;
        for (int64_t i = 0; i < count; ++i)
            sum += double(a[i]) * double(b[i]);
        acf[size_t(l)] = sum / double(count);
    }

    // The scores add the correlations in single precision.
    std::vector<float> score(static_cast<size_t>(maxScored + 1), 0.0f);
    for (int64_t l = minLag; l <= maxScored; ++l) {
        float sum = float(acf[size_t(l)]);
        if (2 * l <= maxLag)
            sum = sum + secondHarmonicWeight * float(acf[size_t(2 * l)]);
        if (3 * l <= maxLag)
            sum = sum + thirdHarmonicWeight * float(acf[size_t(3 * l)]);
        score[size_t(l)] = float(tempoPrior(60.0 * rate / double(l)) * double(sum));
    }

    s.rate = rate;
    s.minLag = minLag;
    s.maxScored = maxScored;
    s.maxLag = maxLag;
    s.meanSquare = energy / double(n);
    s.acf = std::move(acf);
    s.score = std::move(score);
    return s;
}

} // namespace tandro
