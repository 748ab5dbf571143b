// The whole-clip reference analysis: every stage over a clip held in memory at once. The
// streamed pipeline must give the same record, bit for bit.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "loading/decoded_clip.hpp"

namespace tandro {

// Fills every analysis field of `record` from a decoded clip: tempo, confidence-derived
// reliability, beat phase and key, and `hasAnalysis`.
void analyzeDecodedClip(const DecodedClip& clip, ClipAnalysis& record);

} // namespace tandro
