// The two synced clips summed into one file: each at -6 dB, at clip A's sample rate (clip B
// resampled when its rate differs), and scaled down as a whole when the sum would peak above
// full scale, so nothing clips and the balance and dynamics stay as they are. A clip shorter than
// the mix loops in whole bars, so its beat stays on the other's.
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

// How long the mix runs.
enum class MixLengthRule {
    longest,  // the longer clip's length; the shorter one loops
    shortest, // the shorter clip's length; nothing loops
    bars,     // `bars` bars; a clip shorter than that loops, a longer one is cut
};

struct MixLength {
    MixLengthRule rule = MixLengthRule::longest;
    int32_t bars = 0;    // with MixLengthRule::bars, at least 1
    double barSec = 0.0; // one bar of the synced clips (four beats at the target tempo); 0: no loops
};

// Where each clip sounds in the mix: clip i plays its first loopFrames[i] frames over and over
// (0: once, then silence) for lengthFrames[i] frames; both counted at its own rate.
struct MixLayout {
    int64_t totalFrames = 0; // at clip A's rate
    int64_t loopFrames[2] = {0, 0};
    int64_t lengthFrames[2] = {0, 0};
};

// The layout for synced clips of `frames[i]` frames at `rates[i]` Hz. A loop is the clip's whole
// bars (at least one: a clip shorter than a bar rests until the bar ends), so every repeat starts
// where the first did on the beat grid.
MixLayout planMix(const int64_t frames[2], const int32_t rates[2], const MixLength& length);

struct MixResult {
    RenderError error = RenderError::none;
    int64_t frames = 0;  // the mix's length at clip A's rate
    float scale = 1.0f;  // gain applied to the whole sum; below 1 when it would have clipped
};

// The sum of `a` (at `rateA` Hz) and `b` (at `rateB` Hz) at `rateA`, written into `file` (opened
// here on `path`) and finished, not yet placed under its final name.
// `length` says how long (planMix); the default is the longer clip's length, nothing looped.
MixResult stageMix(const FloatScratch& a, int32_t rateA, const FloatScratch& b, int32_t rateB, const std::string& path,
                   OutputFormat format, StagedFile& file, const MixLength& length = MixLength{});

// stageMix, then the file placed under `path` unless that name is taken.
MixResult writeMix(const FloatScratch& a, int32_t rateA, const FloatScratch& b, int32_t rateB,
                   const std::string& path, OutputFormat format, const MixLength& length = MixLength{});

} // namespace tandro
