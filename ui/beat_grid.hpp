// Where a clip panel draws its beat grid: a line per beat from the grid's start at the tempo in
// use, every fourth one stronger, over a strip that spans the clip's length. Beats closer than a
// few pixels are thinned to every fourth line, then every sixteenth, and so on.
#pragma once

#include "plugin/clip_view.hpp"

#include <cstdint>

namespace tandro::ui {

struct BeatLine {
    float x;     // from the strip's left edge, in the strip's units
    bool strong; // a beat 4k from the first one
};

// Lines closer than this many window pixels are thinned.
constexpr float beatLineMinPixels = 4.0f;
// Lines a strip draws at most.
constexpr int32_t beatLinesMax = 512;

// Fills `out` (room for beatLinesMax) with the lines of a strip `stripWidth` units wide whose
// units are `unitPixels` window pixels, for the clip of `view` at `bpm`; returns their count.
// The grid starts at view.firstBeatSec taken within one beat period at `bpm`. None without a
// view or a tempo.
int32_t beatGridLines(const ClipView& view, float bpm, float stripWidth, float unitPixels, BeatLine* out);

} // namespace tandro::ui
