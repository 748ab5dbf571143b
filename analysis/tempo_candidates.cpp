/*
 * Turns scored lags into a short ranked list of distinct tempos. One pass collects the score's
 * local peaks, refining each lag on the autocorrelation; sorting them before near-equal tempos are
 * dropped lets the better-scored one survive.
 */
#include "analysis/tempo_candidates.hpp"

#include <algorithm>
#include <cmath>

namespace tandro {

namespace {

// Two peaks closer than this (relative) are one tempo.
constexpr double sameTempo = 0.01;

} // namespace

std::vector<TempoCandidate> tempoCandidatesOf(const TempoScores& scores)
{
    if (scores.empty())
        return {};
    const int64_t minLag = scores.minLag;
    const int64_t maxScored = scores.maxScored;
    const auto score = [&](int64_t l) { return double(scores.score[size_t(l)]); };

    struct Peak {
        double bpm, score;
    };
    std::vector<Peak> peaks;
    double best = 0.0;
    for (int64_t l = minLag; l <= maxScored; ++l) {
        const double s = score(l);
        // A run of equal scores counts once, at its last lag: 2, 5, 5, 1 peaks at the second 5.
        const bool peak = (l == minLag || s >= score(l - 1)) && (l == maxScored || s > score(l + 1));
        // Skipping zero, negative and NaN scores keeps best above 0 for the division below.
        if (!peak || !(s > 0.0))
            continue;
        // Each peak's lag refined in double precision, on the correlations as they were summed.
        double lag = double(l);
        if (l > minLag && l < maxScored) {
            const double y0 = scores.acf[size_t(l - 1)];
            const double y1 = scores.acf[size_t(l)];
            const double y2 = scores.acf[size_t(l + 1)];
            const double den = (y0 + y2) - 2.0 * y1;
            if (std::fabs(den) > 1e-12) {
                // Correlations 1, 3, 2 give den -3 and delta 1/6, so lag 40 becomes about 40.17.
                const double delta = (y0 - y2) * 0.5 / den;
                if (delta > -1.0 && delta < 1.0)
                    lag += delta;
            }
        }
        peaks.push_back(Peak{tempoOfLag(lag, scores.rate), s});
        best = std::max(best, s);
    }
    // Stable, so among equal scores the shortest lag stays first, as in estimateTempo's choice.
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
