// The tempo a short break's onsets keep: a break of a few seconds holds too few beats for an
// autocorrelation to be sure, but its hits fall on a grid of sixteenths whose spacing a straight
// line through them gives.
#pragma once

#include <cstdint>

namespace tandro {

struct OnsetGrid {
    double bpm = 0.0;   // the tempo whose sixteenths the onsets keep; 0 when they keep none
    int onsets = 0;     // onsets found
    double spread = 1.0; // the onsets' distance from the grid, root mean square, in sixteenths
    double startSec = 0.0; // where the fitted grid puts the first onset, seconds from the start
    double swing = 0.0; // how late the odd sixteenths are played, in sixteenths (0: straight)
};

// The onsets of the low and mid bands (each scaled by its own peak, hits above a third of the
// largest, at least 60 ms apart) fitted to sixteenths at about `bpm`: each inter-onset interval
// counted in sixteenths at `bpm`, then the spacing that fits them best. `low` and `mid` hold
// `count` values each at `rate` values per second (BandOnsets). A swung groove's odd sixteenths,
// all late by the same share, count as on the grid (`swing`).
OnsetGrid fitOnsetGrid(const float* low, const float* mid, int64_t count, double rate, double bpm);

} // namespace tandro
