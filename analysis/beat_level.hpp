// Which level of a pulse the drums mark as the beat. A loop's length says how many beats fit,
// not which level is the beat: 8 beats at 85 and 16 at 170 fit the same loop. Where the kick and
// the snare fall decides: when they alternate on a grid's beats and its off-beats alike (kick on
// one, snare on two), the grid is too slow; when its off-beats are empty of them, the level above
// is only a subdivision (hats and ghost notes).
#pragma once

#include <cstdint>

namespace tandro {

// For the grid at `bpm` whose beats collect the most low- and mid-band onset strength (each band
// scaled by its own peak, so a quiet snare counts like a loud kick): the strength at the
// off-beats (half a beat after each beat) over the strength at the beats, about 0 when the
// off-beats hold nothing and about 1 when they hold as much. Negative when it cannot be told:
// fewer than minBeatsForLevel beats in the envelopes, no onsets, or a beat under 4 values.
// `low` and `mid` hold `count` values each at `rate` values per second (BandOnsets). A
// `firstBeatSec` of 0 or more puts the grid's first beat there instead (a loop starts on a beat:
// a syncopated kick that repeats every bar must not pass for the beat).
// `midShare` (may be null) receives the same ratio of the mid band alone on the same grid, at most
// 100 (-1 when it has no onsets): whether the off-beats hold the snare, not only a syncopated kick.
float offBeatShare(const float* low, const float* mid, int64_t count, double rate, double bpm,
                   double firstBeatSec = -1.0, float* midShare = nullptr);

// The same share with the high band (hats) added: about 0 when a grid's off-beats hold nothing
// at all, so that the level above is no pulse (a click track), while a half-time groove's hats keep
// it open. `high` holds `count` values too.
float offBeatShareOfAll(const float* low, const float* mid, const float* high, int64_t count, double rate,
                        double bpm, double firstBeatSec = -1.0);

// How much of all bands' onset strength (each scaled by its own peak) falls on the thirty-second
// notes a grid at `bpm` would have between its sixteenths (an eighth of a beat past each beat and
// each sixteenth), over the strength at its beats. About 0 when nothing plays finer than the
// grid's sixteenths; well above when hats roll or kicks land on the level above's sixteenths, so
// that the grid is too slow to be the beat (few grooves divide their beat in eight). 0 when the
// thirty-seconds hold no more than the sixty-fourths between them (onsets smeared over the beat,
// not a layer of thirty-seconds). Negative when
// it cannot be told (as offBeatShareOfAll, or a thirty-second under 4 values).
float thirtySecondShare(const float* low, const float* mid, const float* high, int64_t count, double rate,
                        double bpm, double firstBeatSec = -1.0);

constexpr int minBeatsForLevel = 2;

} // namespace tandro
