// How well each beat period fits a conditioned onset envelope: the envelope's autocorrelation over
// the lags of 0.3 s to one second, each lag backed by the correlation at two and three periods and
// weighted towards defaultTempoBpm. The estimator takes the best lag from it and the candidate
// list every local peak, so both weigh the same numbers, worked out once.
#pragma once

#include "analysis/range_runner.hpp"

#include <cstdint>
#include <vector>

namespace tandro {

struct TempoScores {
    double rate = 0.0;     // envelope values per second
    int64_t minLag = 0;    // the shortest lag scored, envelope values
    int64_t maxScored = 0; // the longest lag scored (one second of envelope)
    int64_t maxLag = 0;    // the longest lag correlated, for the harmonics of the scored ones
    double meanSquare = 0.0; // the envelope's energy per value
    // By lag, 0..maxLag: the mean product of the values `lag` apart, in double precision as it
    // was summed (0 below minLag).
    std::vector<double> acf;
    // By lag, 0..maxScored: the lag's score in single precision, the estimator's own arithmetic
    // (0 below minLag). Empty when the envelope gives no tempo.
    std::vector<float> score;

    bool empty() const { return score.empty(); }
};

// The scores of the `count` values of `envelope` at `rate` values per second; empty (no estimate)
// with 95 values or fewer, rate <= 0, a lag range too narrow for the rate, or a sum of squares
// below 1e-6. A `runner` (may be null) may cut the lags in two; the result is the same.
TempoScores scoreTempoLags(const float* envelope, int64_t count, double rate, const RangeRunner* runner = nullptr);

// The tempo of a lag (a refined one too) brought into 65..190 BPM by octaves, as every estimate is.
double tempoOfLag(double lag, double rate);

} // namespace tandro
