// Musical key of a decoded clip: a chroma vector from the spectral peaks (65..2093 Hz) of
// 8192-point frames spread over the whole clip, corrected for the clip's tuning and matched
// against the major and minor key profiles.
#pragma once

#include "loading/decoded_clip.hpp"

#include <cstdint>

namespace tandro {

// Distance between key-detection frame starts, in clip frames: 4096, widened for clips of
// 3690496 frames or more to 2 * trunc(frameCount / 1800) so that no clip needs more than
// about 900 frames.
int32_t keyFrameHop(int32_t frameCount);

// root 0 = C .. 11 = B, mode 0 major / 1 minor, confidence 0..1 (shown from 0.4). All three
// are set to 0 on entry and stay 0 for clips of 8191 frames or fewer, clips without peaks
// in the band, and a flat chroma.
void detectKey(const DecodedClip& clip, int32_t& root, int32_t& mode, float& confidence);

} // namespace tandro
