// The onset envelope of a whole clip held in memory: what OnsetStream gives block by block.
#pragma once

#include "loading/decoded_clip.hpp"

#include <vector>

namespace tandro {

// Mono mix of the clip, box-averaged down to 11025 Hz (one float per sample). Empty when
// the clip has fewer than 4096 frames, a sample rate of 0 or less, or would give fewer
// than 2048 samples. `step` receives sampleRate / 11025 (0 when empty).
void resampleForOnsets(const DecodedClip& clip, std::vector<float>& mono, double& step);

// Spectral flux of 1024-sample Hann frames, hop 128, of the 11025 Hz mono mix.
// `envelope` is emptied first; `rate` receives the values per second (86.1328125 for any
// sample rate above 0, 86.1328 when the envelope is empty).
void computeOnsetEnvelope(const DecodedClip& clip, std::vector<float>& envelope, double& rate);

} // namespace tandro
