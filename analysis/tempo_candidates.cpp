#include "analysis/tempo_candidates.hpp"

#include "analysis/tempo_range.hpp"

#include <algorithm>
#include <cmath>

namespace tandro {

namespace {

// The estimator's own constants (tempo_estimator.cpp): the same lags, the same weights, the same
// prior, so that the strongest candidate is the estimate's lag.
constexpr int64_t minEnvelopeValues = 96;
constexpr double minEnergy = 1e-6;
constexpr double secondHarmonicWeight = 0.55;
constexpr double thirdHarmonicWeight = 0.3;
constexpr double priorCentreBpm = defaultTempoBpm;
constexpr double priorSharpness = 1.0 / (2.0 * 0.85 * 0.85);
constexpr double priorPeak = 0.8;
constexpr double priorFloor = 0.2;
constexpr double shortestBeatSec = 0.3;
constexpr int64_t minLagSpan = 4;
constexpr double slowestBpm = 65.0;
constexpr double fastestBpm = 190.0;
// Two peaks closer than this (relative) are one tempo.
constexpr double sameTempo = 0.01;

double tempoPrior(double bpm)
{
    const double octaves = std::log2(bpm / priorCentreBpm);
    return priorPeak * std::exp(-priorSharpness * (octaves * octaves)) + priorFloor;
}

double foldTempo(double tempo)
{
    while (tempo < slowestBpm)
        tempo *= 2.0;
    while (tempo > fastestBpm)
        tempo *= 0.5;
    return tempo;
}

} // namespace

std::vector<TempoCandidate> scoreTempoCandidates(const float* e, int64_t n, double rate)
{
    if (e == nullptr || n < minEnvelopeValues || !(rate > 0.0))
        return {};
    const int64_t minLag = std::max<int64_t>(2, int64_t(std::floor(shortestBeatSec * rate)));
    const int64_t maxScored = int64_t(std::ceil(rate));
    const int64_t maxLag = 3 * maxScored + 2 < n ? 3 * maxScored : n - 3;
    if (minLag + minLagSpan >= maxLag)
        return {};
    double energy = 0.0;
    for (int64_t i = 0; i < n; ++i)
        energy += double(e[i]) * double(e[i]);
    if (energy < minEnergy)
        return {};

    // Four lags side by side, as the estimator sums them: each lag's products still add in order.
    std::vector<double> acf(size_t(maxLag + 1), 0.0);
    int64_t l = minLag;
    for (; l + 3 <= maxLag; l += 4) {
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
    for (; l <= maxLag; ++l) {
        double sum = 0.0;
        for (int64_t i = 0; i + l < n; ++i)
            sum += double(e[i]) * double(e[i + l]);
        acf[size_t(l)] = sum / double(n - l);
    }
    std::vector<double> score(size_t(maxScored + 2), -1e300);
    for (l = minLag; l <= maxScored; ++l) {
        double s = acf[size_t(l)];
        if (2 * l <= maxLag)
            s += secondHarmonicWeight * acf[size_t(2 * l)];
        if (3 * l <= maxLag)
            s += thirdHarmonicWeight * acf[size_t(3 * l)];
        score[size_t(l)] = tempoPrior(60.0 * rate / double(l)) * s;
    }

    struct Peak {
        double bpm, score;
    };
    std::vector<Peak> peaks;
    double best = 0.0;
    for (l = minLag; l <= maxScored; ++l) {
        const double s = score[size_t(l)];
        const bool peak = (l == minLag || s >= score[size_t(l - 1)]) && (l == maxScored || s > score[size_t(l + 1)]);
        if (!peak || !(s > 0.0))
            continue;
        double lag = double(l);
        if (l > minLag && l < maxScored) {
            const double y0 = acf[size_t(l - 1)];
            const double y1 = acf[size_t(l)];
            const double y2 = acf[size_t(l + 1)];
            const double den = (y0 + y2) - 2.0 * y1;
            if (std::fabs(den) > 1e-12) {
                const double delta = (y0 - y2) * 0.5 / den;
                if (delta > -1.0 && delta < 1.0)
                    lag += delta;
            }
        }
        peaks.push_back(Peak{foldTempo(60.0 * rate / lag), s});
        best = std::max(best, s);
    }
    std::stable_sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.score > b.score; });
    std::vector<TempoCandidate> kept;
    for (const Peak& p : peaks) {
        const bool known = std::any_of(kept.begin(), kept.end(), [&](const TempoCandidate& k) {
            return std::fabs(p.bpm / double(k.bpm) - 1.0) < sameTempo;
        });
        if (known)
            continue;
        kept.push_back(TempoCandidate{float(p.bpm), float(p.score / best)});
        if (int(kept.size()) == maxTempoCandidates)
            break;
    }
    return kept;
}

} // namespace tandro
