// Tempo and beat phase from a conditioned onset envelope: the best of its tempo scores (an
// autocorrelation with weaker support from two and three periods, weighted towards
// defaultTempoBpm), then the comb offset that collects the most envelope energy.
#pragma once

#include "analysis/range_runner.hpp"
#include "analysis/tempo_range.hpp"
#include "analysis/tempo_scores.hpp"

#include <cstdint>
#include <vector>

namespace tandro {

struct TempoEstimate {
    float bpm = defaultTempoBpm; // folded into 65..190; defaultTempoBpm when no estimate is made
    float confidence = 0.0f;     // 0..1
    float beatPhaseSec = 0.0f;   // seconds, 0 <= value < 0.5 (estimateBeatPhase at bpm)
    float firstBeatSec = 0.0f;   // seconds, 0 <= value < 60 / bpm (estimateFirstBeat at bpm)
};

// The estimate from `scores` of the `count` values of `envelope` they were worked out from; the
// default estimate (defaultTempoBpm, the rest 0) when the scores are empty.
TempoEstimate estimateTempo(const TempoScores& scores, const float* envelope, int64_t count);
// The same, scoring a conditioned envelope at `rate` values per second first (see scoreTempoLags).
// A `runner` (may be null) may cut the lags in two; the result is the same.
TempoEstimate estimateTempo(const float* envelope, int64_t count, double rate, const RangeRunner* runner = nullptr);
TempoEstimate estimateTempo(const std::vector<float>& envelope, double rate, const RangeRunner* runner = nullptr);

// A raw onset envelope at `rate` values per second conditioned in place when it is long enough,
// then scored; empty scores when it is empty. A `runner` (may be null) may share the work out; the
// result is the same.
TempoScores scoreEnvelope(std::vector<float>& envelope, double rate, const RangeRunner* runner = nullptr);

// The estimate of a raw onset envelope (conditioned in place, see scoreEnvelope).
TempoEstimate tempoOfEnvelope(std::vector<float>& envelope, double rate, const RangeRunner* runner = nullptr);

// The beat grid at a tempo over an envelope: the comb of period 60 * rate / bpm envelope values
// whose offset collects the largest sum; the smallest of equal offsets. Phase and first beat are
// both read from it, at the envelope's peak near a tooth.
struct BeatComb {
    double bpm = 0.0;
    double period = 0.0; // envelope values per beat; 0 when there is no comb
    int64_t offset = 0;  // the first tooth, envelope values, 0 .. ceil(period) - 1
};

// No comb (period 0) with no envelope, rate <= 0, bpm <= 0, or a period shorter than 2 values.
BeatComb beatCombAt(const float* envelope, int64_t count, double rate, double bpm);

// Phase of the comb's grid, seconds in [0, 0.5): the peak near its first tooth; 0 without a comb.
float beatPhaseOf(const BeatComb& comb, const float* envelope, int64_t count, double rate);

// Where the comb's grid starts, seconds in [0, 60 / bpm): its offset within one beat period, placed
// on the beat's attack (the phase's position sits about 26 ms before it); 0 without a comb.
float firstBeatOf(const BeatComb& comb, const float* envelope, int64_t count, double rate);

// beatPhaseOf and firstBeatOf the comb at `tempoBpm`.
float estimateBeatPhase(const float* envelope, int64_t count, double rate, double tempoBpm);
float estimateFirstBeat(const float* envelope, int64_t count, double rate, double tempoBpm);

// The attack time (seconds) of the envelope's peak within two values of `value`, for placing a
// grid by its teeth.
double attackSecNear(const float* envelope, int64_t count, double rate, int64_t value);

// A beat position in seconds brought into [0, 0.5) by steps of 0.5 s, in single precision.
float reduceBeatPhase(float positionSec);

} // namespace tandro
