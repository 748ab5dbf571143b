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

} // namespace tandro
