// Where a clip's beat grid starts at the tempo in use, on the clip's attacks: audition loops and
// the window draws the grid from here, and a loop starts where its music does.
#pragma once

#include "analysis/clip_overview.hpp"

#include <cstdint>
#include <vector>

namespace tandro {

// The first beat (seconds from the clip's start) of the grid at `bpm` over the conditioned onset
// envelope `envelope` (`rate` values per second) of a clip `durationSec` long.
// - A loop (a whole number of beats at `bpm`, within a twentieth of a beat) starts at its first
//   strong attack: at 0 when that attack is the clip's start.
// - Otherwise the grid's phase is the comb at `bpm` that collects the most onset strength, and
//   the first beat is the earliest beat of it that carries a strong attack.
// A strong attack is an envelope peak of at least strongAttackShare of the clip's strongest. The
// envelope cannot show an attack at the clip's very start (nothing before it to rise from):
// `loudStart` says whether the clip starts with a hit (see startsLoud).
// 0 when there is nothing to place (no envelope, no tempo, silence).
float firstBeatAt(const std::vector<float>& envelope, double rate, double bpm, double durationSec, bool loudStart);

// Whether the waveform overview shows a hit in the clip's first 50 ms: at least 40 % of its loudest
// and twice what it mostly sounds at; false when its columns are too coarse to tell.
bool startsLoud(const ClipOverview& overview);

constexpr double strongAttackShare = 0.4;

} // namespace tandro
