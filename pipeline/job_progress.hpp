// The progress percents an analysis job reports as it passes each stage (0 before the first):
// coarse marks for a progress bar, since how long each stage takes depends on the file's format
// and length.
#pragma once

#include <cstdint>

namespace tandro {

// The job has begun: the bar moves at once, before a slow drive opens the file.
constexpr int32_t progressStarted = 10;
// The file is decoded and its onsets and pitches gathered: the larger part of the work, done
// together in one pass.
constexpr int32_t progressDecoded = 55;
// The record is complete; only its hand-over to the slot is left, so the bar stops short of
// full until the clip lands.
constexpr int32_t progressAnalysed = 90;

} // namespace tandro
