// A decoded clip brought to the host's rate once, on the worker, so that the stretcher only
// stretches and transposes: resampling inside it rides on its pitch scale, which with formants
// kept would warp the clip's spectral envelope by the rate ratio.
#pragma once

#include "loading/decoded_clip.hpp"

#include <cstdint>

namespace tandro {

// `in` at `rate` Hz into `out` (its length scaled by the rate ratio, rounded), converted as the
// loop audition plays it, its end leading into its start. False, with `out`
// cleared, when the converter fails or the result would be too long for a clip. Not for the
// audio thread: it allocates.
bool resampleClip(const DecodedClip& in, int32_t rate, DecodedClip& out);

} // namespace tandro
