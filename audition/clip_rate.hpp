// A decoded clip brought to the host's rate once, on the worker, so that the stretcher only
// stretches and transposes: resampling inside it rides on its pitch scale, which with formants
// kept would warp the clip's spectral envelope by the rate ratio.
#pragma once

#include "loading/decoded_clip.hpp"

#include <cstdint>
#include <functional>

namespace tandro {

// Runs part(0) .. part(parts - 1), each once, in any order or at once, and returns when all
// have returned. The parts write to separate output.
using PartRunner = std::function<void(int32_t parts, const std::function<void(int32_t part)>& part)>;

// `in` at `rate` Hz into `out` (its length scaled by the rate ratio, rounded), converted as the
// loop audition plays it, its end leading into its start. A long clip is converted in pieces
// through `runParts` when one is given (the same result as in one piece). False, with `out`
// cleared, when the converter fails or the result would be too long for a clip. Not for the
// audio thread: it allocates.
bool resampleClip(const DecodedClip& in, int32_t rate, DecodedClip& out, const PartRunner& runParts = nullptr);

} // namespace tandro
