// Tuning and key of a whole clip held in memory: what PitchStream gives block by block.
#pragma once

#include "loading/decoded_clip.hpp"

#include <cstdint>
#include <vector>

namespace tandro {

// Tuning offset in semitones, -0.5..0.5, positive when the clip is sharp: the circular
// mean, weighted by power, of how far the spectral peaks between 65 Hz and 2000 Hz lie from
// the nearest semitone. Looks at up to 220 frames of 8192 samples, hop 4096. Returns 0 for
// clips of 8191 frames or fewer and for clips without peaks.
float estimateTuning(const DecodedClip& clip);

// root 0 = C .. 11 = B, mode 0 major / 1 minor, confidence 0..1 (shown from 0.4). All three
// are set to 0 on entry and stay 0 for clips of 8191 frames or fewer, clips without peaks
// in the band, and a flat chroma.
void detectKey(const DecodedClip& clip, int32_t& root, int32_t& mode, float& confidence);

// Windowed mono frame (left + right) * factors[k] * 0.25 over clip frames
// start..start+8191 (element 0 is 0), stored at re[bitReverse[k]] ready for
// forwardTransformPermuted; im = 0. The caller makes sure the frame lies inside the clip.
void loadPitchFrame(const DecodedClip& clip, int64_t start, const std::vector<float>& factors,
                    const std::vector<int32_t>& bitReverse, float* re, float* im);

} // namespace tandro
