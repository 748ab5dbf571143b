// How far a clip's tuning lies from the A = 440 Hz semitone grid, so that sharp or flat
// recordings still land in the right pitch classes.
#pragma once

#include "loading/decoded_clip.hpp"

namespace tandro {

// Tuning offset in semitones, -0.5..0.5, positive when the clip is sharp: the circular
// mean, weighted by power, of how far the spectral peaks between 65 Hz and 2000 Hz lie from
// the nearest semitone. Looks at up to 220 frames of 8192 samples, hop 4096. Returns 0 for
// clips of 8191 frames or fewer and for clips without peaks.
float estimateTuning(const DecodedClip& clip);

} // namespace tandro
