// The tempos the estimator's autocorrelation weighs against each other, with their scores: every
// local peak of the score estimateTempo maximises, so that a later step (the clip's length, a
// tempo the file states) can prefer a strong runner-up without touching the estimate itself.
#pragma once

#include "analysis/tempo_scores.hpp"

#include <vector>

namespace tandro {

struct TempoCandidate {
    float bpm;   // the peak's refined lag as a tempo, folded into 65..190 BPM like the estimate
    float score; // the peak's score over the best peak's, 0..1 (the estimate's own peak is 1)
};

// The peaks of the estimator's `scores` over their lags, strongest first, tempos within 1 % of a
// stronger one dropped, at most maxTempoCandidates. Empty where the scores are (no estimate).
std::vector<TempoCandidate> tempoCandidatesOf(const TempoScores& scores);

constexpr int maxTempoCandidates = 8;

} // namespace tandro
