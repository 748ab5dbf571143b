// A detected tempo moved by whole octaves into a range the user chose: the analysis prefers
// tempos near 120 BPM, so music that lives at 170 may come out at 85, and the user's range says
// which octave is meant.
#pragma once

namespace tandro {

// A range of tempos, BPM, bounds included.
struct TempoRange {
    float lowBpm = 0.0f;
    float highBpm = 0.0f;
};

// Whether every positive tempo has an octave inside `range`: 0 < lowBpm and highBpm >= 2 * lowBpm.
// A narrower range would leave some tempos with no octave in it.
bool holdsEveryOctave(const TempoRange& range);

// `bpm` doubled while below range.lowBpm or halved while above range.highBpm; a tempo already in
// range (bounds included) comes back as it is. Each step is exact, so no rounding creeps in.
// Returns `bpm` unchanged when it is not a positive finite number or when the range does not hold
// every octave.
float foldTempoIntoRange(float bpm, const TempoRange& range);

} // namespace tandro
