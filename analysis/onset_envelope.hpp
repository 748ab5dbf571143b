// Onset envelope: how much the log-magnitude spectrum of a clip grows from one short frame
// to the next (spectral flux), about 86 values per second. The tempo estimator reads it.
#pragma once

#include "analysis/range_runner.hpp"
#include "loading/decoded_clip.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tandro {

// The onset signal's limits and rates, shared by the whole-clip and the streamed envelope.
// Clips under this many frames have no envelope.
constexpr int32_t onsetMinClipFrames = 4096;
// Nor do clips giving fewer working samples than this at 11025 Hz.
constexpr int32_t onsetMinWorkingSamples = 2048;
// Clip frames per working sample for each Hz of the clip's rate: the onset signal runs at 11025 Hz.
constexpr double onsetStepPerHz = 1.0 / 11025.0;
// Envelope values per working sample: one per hop of 128.
constexpr double onsetValuesPerSample = 1.0 / 128.0;

// Envelope rate reported when there is no envelope, values per second.
constexpr double emptyEnvelopeRate = 86.1328;

// conditionEnvelope needs more values than this: fewer cannot hold a local mean and a peak.
constexpr size_t minConditionedValues = 7;

// Removes the local mean (a window of +-trunc(0.35 * rate) values, at least 2), clips
// negatives to 0 and scales to a mean square of 1 (or leaves all zero). `rate` in values
// per second. Needs more than 7 values; shorter envelopes are left unchanged. A `runner` (may
// be null) may cut the values in two; the result is the same.
void conditionEnvelope(std::vector<float>& envelope, double rate, const RangeRunner* runner = nullptr);

} // namespace tandro
