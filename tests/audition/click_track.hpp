// Click-track clips for audition tests, and finding the clicks again in what audition played.
#pragma once

#include "loading/decoded_clip.hpp"

#include <cstdint>
#include <vector>

namespace tandro_test {

// `beats` clicks, 60 / bpm apart from `firstBeatSec`, in a clip that ends right after the last
// beat's whole length. Each click is a 3 ms decaying 2 kHz burst; the rest is silence, or a quiet
// tone of `toneHz` (0: none) so that the clip also has a key.
tandro::DecodedClip clickTrack(int32_t sampleRate, double bpm, double firstBeatSec, int32_t beats, double toneHz = 0.0);

// Frames where a click starts in `samples`: the first frame above a quarter of the loudest
// sample, after at least `quietSec` with nothing above it.
std::vector<int64_t> clickOnsets(const std::vector<float>& samples, int32_t sampleRate, double quietSec = 0.15);

} // namespace tandro_test
