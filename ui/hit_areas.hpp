// What lies under a canvas point: the two clip panels, once both clips are analysed the sync
// button, and while it acts the header's listen toggle. Used for hover and for presses alike.
#pragma once

#include <cstdint>

namespace tandro::ui {

constexpr int32_t targetNone = -1;
constexpr int32_t targetPanelA = 0;
constexpr int32_t targetPanelB = 1;
constexpr int32_t targetSyncButton = 2;
constexpr int32_t targetListenToggle = 3;

// The rectangles the window paints (ui_layout.hpp), bounds inclusive: panels first, then the
// button; the 8-unit gap between the panels and everything outside the three rectangles is
// targetNone. The listen toggle (bounds inclusive)
// only when `listenEnabled` (listenToggleEnabled).
int32_t hoverTargetAt(float x, float y, bool bothReady, bool listenEnabled);

} // namespace tandro::ui
