/*
 * Correlates a 12-class chroma with each rotation of two key profiles and reports the best match
 * with a confidence. The chroma is centred and scaled to unit length once, so each score needs
 * just a dot product and the profile's own norm. Confidence multiplies how far the largest class
 * stands out by how clearly the best key beats the runner-up.
 */
#include "analysis/key_profiles.hpp"

#include <cmath>

namespace tandro {

const double majorKeyProfile[12] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                    2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
const double minorKeyProfile[12] = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                    2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

namespace {

constexpr double degenerateNorm = 1e-18;
constexpr double strengthScale = 2.2;
constexpr double fullStrengthPeak = 1.0 / strengthScale;
constexpr double fullMargin = 0.25;
constexpr double marginScale = 4.0;

} // namespace

void matchKeyProfiles(const double meanChroma[12], int32_t& root, int32_t& mode, float& confidence)
{
    root = 0;
    mode = 0;
    confidence = 0.0f;

    double mean = 0.0;
    for (int j = 0; j < 12; ++j)
        mean += meanChroma[j];
    mean /= 12.0;
    double z[12];
    double norm = 0.0;
    for (int j = 0; j < 12; ++j) {
        z[j] = meanChroma[j] - mean;
        norm += z[j] * z[j];
    }
    // Written as a negation so that a NaN norm also returns here, keeping the zeros set above.
    if (!(norm >= degenerateNorm))
        return;
    const double length = std::sqrt(norm);
    double peak = 0.0;
    for (int j = 0; j < 12; ++j) {
        z[j] /= length;
        if (z[j] > peak)
            peak = z[j];
    }

    double best = -2.0;
    double second = -2.0;
    int32_t bestRoot = 0;
    int32_t bestMode = 0;
    const double* profiles[2] = {majorKeyProfile, minorKeyProfile};
    for (int32_t m = 0; m < 2; ++m) {
        for (int32_t k = 0; k < 12; ++k) {
            double r[12];
            double rMean = 0.0;
            for (int32_t j = 0; j < 12; ++j) {
                // Moves the tonic to class k: with k = 7, j = 7 reads entry 0 and j = 0 reads
                // entry 5.
                r[j] = profiles[m][(j - k + 12) % 12];
                rMean += r[j];
            }
            rMean /= 12.0;
            double dot = 0.0;
            double rNorm = 0.0;
            for (int32_t j = 0; j < 12; ++j) {
                const double c = r[j] - rMean;
                dot += z[j] * c;
                rNorm += c * c;
            }
            if (rNorm < degenerateNorm)
                continue;
            const double score = dot / std::sqrt(rNorm);
            // A later key that ties the best goes to second instead, making the margin and so the
            // confidence 0.
            if (score > best) {
                second = best;
                best = score;
                bestRoot = k;
                bestMode = m;
            } else if (score > second) {
                second = score;
            }
        }
    }
    root = bestRoot;
    mode = bestMode;

    if (peak <= 1e-9)
        return;
    const double strength = peak < fullStrengthPeak ? strengthScale * peak : 1.0;
    const double margin = best - second;
    double c = strength;
    // A narrow margin scales the strength down: peak 0.3 gives strength 0.66, and margin 0.1 then
    // gives 0.66 * 4 * 0.1 = 0.264.
    if (margin < fullMargin) {
        c = strength * marginScale * margin;
        if (!(c > 0.0))
            c = 0.0;
    }
    confidence = float(c);
}

} // namespace tandro
