// The parts of a clip's two halves (see ClipSplit) joined into the whole clip's: its onset
// envelope and the envelope's rate, the peaks of its key frames that the halves held, and its
// waveform overview.
#pragma once

#include "pipeline/analysis_part.hpp"
#include "pipeline/clip_split.hpp"

namespace tandro {

// `first`: the part of a stretch from the clip's start that ended before key frame
// split.keyFrame, with at least split.onsetFrame onset values (it may have made more while
// it read on to the end of its key frames: those are dropped, the second half's own are
// kept). `second`: the part of the stretch from onset frame split.onsetFrame and key frame
// split.keyFrame to the clip's end. The whole clip's part: the rate is the second's, which
// alone reached the clip's end.
AnalysisPart mergeHalves(AnalysisPart first, AnalysisPart second, const ClipSplit& split);

} // namespace tandro
