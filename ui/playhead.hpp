// Where audition plays in a clip, as the panel's waveform strip shows it: a one-pixel line at the
// playhead's share of the clip's length. The line moves at the window's animation frame rate (the
// sync button's pulse rate), so a playing clip costs those frames and no more, and a stopped one
// none at all.
#pragma once

#include "ui/canvas_mapping.hpp"
#include "ui/ui_layout.hpp"

#include <cstdint>

namespace tandro::ui {

// The window pixel column of the playhead at `playheadSec` in a clip `durationSec` long, over
// `strip` (canvas units) drawn with `mapping`; the end of the clip maps into the strip's last
// column. -1 (no line) for a negative or NaN playhead, one past the clip's end (its record and
// the playing clip are out of step for a tick), or no duration.
int32_t playheadColumn(float playheadSec, float durationSec, const CanvasRect& strip, const CanvasMapping& mapping);

// Takes the polled playheads (seconds, negative: not playing) into `shownSec` when the animation
// frame step of `animTimeSec` moved on from `shownStep`, or at once when a slot starts or stops
// playing; `shownStep` follows the animation clock.
void takePlayheads(float shownSec[2], int32_t& shownStep, const float polledSec[2], float animTimeSec);

} // namespace tandro::ui
