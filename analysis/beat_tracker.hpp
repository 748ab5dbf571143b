// The beats of a whole clip at a given tempo: dynamic programming over the onset envelope, each
// beat the best sum of onset strength and of steady spacing back to the clip's start, as the
// standard beat trackers of the literature do. Tells whether the clip keeps one tempo, and where
// its beats are, for whatever places things on them.
#pragma once

#include <cstdint>
#include <vector>

namespace tandro {

struct TrackedBeats {
    // Beat times, seconds from the clip's start, in order; empty when none could be tracked.
    std::vector<float> timesSec;
    // The slowest and fastest tempo, BPM, of any run of beatsPerTempoSpan beats (0 when fewer
    // beats).
    float slowestBpm = 0.0f;
    float fastestBpm = 0.0f;
};

constexpr int beatsPerTempoSpan = 8;

// The beats of a conditioned onset `envelope` of `count` values at `rate` values per second at
// about `bpm`. Beats are placed as estimateFirstBeat places the first, on the attack.
TrackedBeats trackBeats(const float* envelope, int64_t count, double rate, double bpm);

// The tracked beat (of `beatsSec`, in order) nearest `sec` when it lies within snapBeatShare of a
// beat at `bpm` of it, so that a grid placed on the attacks sits on the beats the whole clip
// agrees on; `sec` itself when none does (the attacks and the beats tell different phases) or
// there are no beats. A beat within startSec of the clip's start is the start, and a grid that
// starts there stays there.
float snapToTrackedBeat(float sec, const std::vector<float>& beatsSec, double bpm, double startSec);

constexpr double snapBeatShare = 0.25;

} // namespace tandro
