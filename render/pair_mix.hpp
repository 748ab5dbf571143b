// The two synced clips summed into one file: each at -6 dB, at clip A's sample rate (clip B
// resampled when its rate differs), and scaled down as a whole when the sum would peak above
// full scale, so nothing clips and the balance and dynamics stay as they are.
#pragma once

#include "files/file_error.hpp"
#include "files/staged_file.hpp"
#include "render/float_scratch.hpp"
#include "render/output_format.hpp"

#include <cstdint>
#include <string>

namespace tandro {

// -6 dB as a gain: 10^(-6 / 20).
constexpr float mixClipGain = 0.50118723f;

struct MixResult {
    RenderError error = RenderError::none;
    int64_t frames = 0;  // the longer clip's length at clip A's rate
    float scale = 1.0f;  // gain applied to the whole sum; below 1 when it would have clipped
};

// The sum of `a` (at `rateA` Hz) and `b` (at `rateB` Hz) at `rateA`, written into `file` (opened
// here on `path`) and finished, not yet placed under its final name.
MixResult stageMix(const FloatScratch& a, int32_t rateA, const FloatScratch& b, int32_t rateB, const std::string& path,
                   OutputFormat format, StagedFile& file);

// stageMix, then the file placed under `path` unless that name is taken.
MixResult writeMix(const FloatScratch& a, int32_t rateA, const FloatScratch& b, int32_t rateB,
                   const std::string& path, OutputFormat format);

} // namespace tandro
