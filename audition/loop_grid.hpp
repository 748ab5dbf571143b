// The stretch of a clip that audition loops: its whole beats from its first beat on.
#pragma once

#include <cstdint>

namespace tandro {

struct LoopGrid {
    int64_t startFrame = 0;     // the clip's first beat, in clip frames
    int64_t lengthFrames = 0;   // beats * framesPerBeat, rounded
    int32_t beats = 0;          // 0: the clip holds no whole beat and nothing plays
    double framesPerBeat = 0.0; // lengthFrames / beats, so that whole loops add up exactly
};

// The loop of a clip of `clipFrames` at `sampleRate` Hz whose beats come every 60 / `bpm`
// seconds from `firstBeatSec`. A last beat cut short by at most a few hundredths of a beat still
// counts (clips cut to whole bars often lose a few milliseconds); the missing end reads as silence.
LoopGrid loopGridOf(int64_t clipFrames, int32_t sampleRate, double bpm, double firstBeatSec) noexcept;

// `beat` (clip beats, any sign) within 0..beats.
double beatInLoop(double beat, int32_t beats) noexcept;

} // namespace tandro
