// The tempo a clip plays at once its analysis lands, chosen from the strongest evidence at hand:
// a tempo the file states (tags, then name), the clip's length when it is cut to whole bars, then
// the analysis. The analysis's own figures are never changed; only the tempo in use, where it came
// from, and whether it may be shown without a question mark.
#pragma once

#include "analysis/tempo_candidates.hpp"
#include "analysis/tempo_source.hpp"

#include <cstdint>
#include <vector>

namespace tandro {

struct TempoEvidence {
    float detectedBpm = 0.0f;   // the estimator's tempo
    bool analysisReliable = false; // its own verdict (confidence and length)
    float durationSec = 0.0f;   // the clip's length
    std::vector<TempoCandidate> candidates; // strongest first; the first is the estimate's peak
    // Where, in seconds from the clip's start, the beat grid of each candidate starts (same order,
    // 0 <= value < one beat), at the candidate's nearestLoopTempo when it has one; empty when not
    // known.
    std::vector<float> candidateFirstBeatSec;
    float taggedBpm = 0.0f;     // stated by the tags, 0 when none
    float namedBpm = 0.0f;      // stated by the file name, 0 when none
    float analysisConfidence = 0.0f; // the estimator's confidence, 0..1 (0: no estimate)
    // The low-, mid- and high-band onsets of the clip's first seconds (BandOnsets) at bandRate values per
    // second; empty when not known.
    std::vector<float> lowOnsets;
    std::vector<float> midOnsets;
    std::vector<float> highOnsets;
    double bandRate = 0.0;
};

struct TempoInUse {
    float bpm = 0.0f;
    TempoSource source = TempoSource::analysis;
    bool reliable = false;
    // A tempo the file states that was kept out because it is 3:2, 2:3, 3:4 or 4:3 off a confident
    // analysis; 0 when none.
    float keptOutBpm = 0.0f;
};

// Clips up to this long (seconds) may be loops cut to whole bars.
constexpr float loopLongestSec = 30.0f;

TempoInUse chooseTempoInUse(const TempoEvidence& evidence);

// The tempo (BPM) at which a clip of `durationSec` holds a whole-bar loop's number of beats, nearest
// `bpm` and within the tolerance a candidate may lie from it; 0 when there is none or the clip is
// longer than loopLongestSec.
double nearestLoopTempo(double bpm, double durationSec);

} // namespace tandro
