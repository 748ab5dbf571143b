// What one analysis state made of its stretch of a clip, handed over whole once the state is
// done: plain values that a merge can join with another stretch's, whatever thread made them.
#pragma once

#include "analysis/key_detector.hpp"
#include "analysis/key_evidence.hpp"
#include "analysis/waveform_overview.hpp"

#include <vector>

namespace tandro {

struct AnalysisPart {
    // Onset values of the stretch's onset frames, in order from its first.
    std::vector<float> onsetValues;
    // Onset values per second of the clip's envelope; only a stretch that reaches the clip's
    // end knows it (0 otherwise).
    double onsetRate = 0.0;
    // Peaks of the stretch's key frames, one list per frame in order from its first, for a
    // stretch that holds them; a stretch that starts at the clip's start and reaches its end
    // adds them to its key as it goes and has none here.
    std::vector<std::vector<KeyPeak>> keyPeaks;
    // The key estimate's sums over the stretch's key frames, for a stretch that starts later than
    // the clip (the one that starts with it keeps its own).
    KeyEvidence keyEvidence;
    // The waveform overview of the frames the stretch read.
    WaveformOverview overview;
};

} // namespace tandro
