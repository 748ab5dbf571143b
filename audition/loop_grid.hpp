// The stretch of a clip that audition loops: its whole bars from its first beat on.
#pragma once

#include <cstdint>
#include <string>

namespace tandro {

struct LoopGrid {
    int64_t startFrame = 0;     // the clip's first beat, in clip frames
    int64_t lengthFrames = 0;   // beats * framesPerBeat, rounded
    int32_t beats = 0;          // 0: the clip holds no whole beat and nothing plays
    double framesPerBeat = 0.0; // lengthFrames / beats, so that whole loops add up exactly
};

// The loop of a clip of `clipFrames` at `sampleRate` Hz whose beats come every 60 / `bpm`
// seconds from `firstBeatSec`, in bars of `beatsPerBar` beats: the whole bars from the first beat
// (a clip shorter than a bar loops its whole beats). A last beat cut short by at most a tenth of a
// beat still counts (clips cut to whole bars often lose a few milliseconds, some a few tens); such
// a loop ends at the clip's end, its beats that much shorter, rather than play the missing end as
// silence.
LoopGrid loopGridOf(int64_t clipFrames, int32_t sampleRate, double bpm, double firstBeatSec,
                    int32_t beatsPerBar = 4) noexcept;

// The beats in a bar of the clip at `path`: 3 when its file name says triple metre ("3-4", "3_4",
// "3/4" as a word of its own, or "waltz"), else 4.
int32_t barBeatsOfName(const std::string& path);

// `beat` (clip beats, any sign) within 0..beats.
double beatInLoop(double beat, int32_t beats) noexcept;

} // namespace tandro
