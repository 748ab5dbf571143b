// The window's copy of one slot: the plug-in's record as last polled, and the progress of the
// load running for it, which the record itself does not carry.
#pragma once

#include "analysis/clip_analysis.hpp"

#include <cstdint>
#include <type_traits>

namespace tandro::ui {

struct ClipCopy {
    ClipAnalysis clip = emptyClipAnalysis();
    // While clip.status is statusLoading: the running job's percent, at most 99; 0 while the
    // request waits and whenever nothing loads.
    int32_t progressPercent = 0;
    // Why the slot's latest load failed (a LoadFailure code), noFailure when it did not; the
    // slot then still holds what it held before.
    int32_t failure = noFailure;

    static constexpr int32_t noFailure = -1;
};

static_assert(std::is_trivially_copyable<ClipCopy>::value, "compared byte for byte");
static_assert(sizeof(ClipCopy) == sizeof(ClipAnalysis) + 2 * sizeof(int32_t), "no padding to compare");

} // namespace tandro::ui
