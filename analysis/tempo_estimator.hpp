// Tempo and beat phase from a conditioned onset envelope: autocorrelation with weaker
// support from two and three periods, weighted towards defaultTempoBpm, then the comb offset
// that collects the most envelope energy.
#pragma once

#include "analysis/range_runner.hpp"
#include "analysis/tempo_range.hpp"

#include <cstdint>
#include <vector>

namespace tandro {

// Tempo in BPM, folded into 65..190; defaultTempoBpm when no estimate is made (95 values or
// fewer, rate <= 0, a lag range too narrow for the rate, or a sum of squares below 1e-6).
// `rate` is in envelope values per second. `confidence` (0..1), `beatPhaseSec`
// (seconds, 0 <= value < 0.5) and `firstBeatSec` (may be null; estimateFirstBeat at the tempo
// found) are set to 0 on entry and stay 0 when no estimate is made.
// A `runner` (may be null) may cut the lags in two; the result is the same.
float estimateTempo(const float* envelope, int64_t count, double rate, float& confidence,
                    float& beatPhaseSec, const RangeRunner* runner = nullptr, float* firstBeatSec = nullptr);
float estimateTempo(const std::vector<float>& envelope, double rate, float& confidence,
                    float& beatPhaseSec, const RangeRunner* runner = nullptr, float* firstBeatSec = nullptr);

// Tempo, its confidence, the beat phase and (when `firstBeatSec` is not null) the first beat of a
// raw onset envelope at `rate` values per second, conditioned here when it is long enough; tempo
// defaultTempoBpm and the rest 0 when it is empty.
// A `runner` (may be null) may share the work out; the result is the same.
void tempoOfEnvelope(std::vector<float>& envelope, double rate, float& tempo, float& confidence, float& phase,
                     const RangeRunner* runner = nullptr, float* firstBeatSec = nullptr);

// Phase of the beat grid, seconds in [0, 0.5): the comb of period 60 * rate / tempoBpm
// envelope values whose offset collects the largest sum, refined to the local peak.
// 0 when the period is shorter than 2 values.
float estimateBeatPhase(const float* envelope, int64_t count, double rate, double tempoBpm);

// Where the beat grid of the same comb starts, seconds in [0, 60 / tempoBpm): its offset within
// one beat period, placed on the beat's attack (the phase's position sits about 26 ms before it).
// 0 when the period is shorter than 2 values.
float estimateFirstBeat(const float* envelope, int64_t count, double rate, double tempoBpm);

// The comb behind the estimates, for placing a grid at another tempo: the offset (envelope
// values, 0 .. ceil(period) - 1) of the comb of `period` values that collects the largest sum, and
// the attack time (seconds) of the envelope's peak within two values of `value`.
int64_t beatCombOffset(const float* envelope, int64_t count, double period);
double attackSecNear(const float* envelope, int64_t count, double rate, int64_t value);

// A beat position in seconds brought into [0, 0.5) by steps of 0.5 s, in single precision.
float reduceBeatPhase(float positionSec);

} // namespace tandro
