// The pointer: what lies under it, how hovering lights what it is over, and whether it is still
// over the window at all.
#pragma once

#include <cstdint>

namespace tandro::ui {

// What lies under a canvas point: the two clip panels, once both clips are analysed the sync
// button, and while it acts the header's listen toggle. Used for hover and for presses alike.
constexpr int32_t targetNone = -1;
constexpr int32_t targetPanelA = 0;
constexpr int32_t targetPanelB = 1;
constexpr int32_t targetSyncButton = 2;
constexpr int32_t targetListenToggle = 3;

// The rectangles the window paints (ui_layout.hpp), bounds inclusive: panels first, then the
// button; the 8-unit gap between the panels and everything outside the three rectangles is
// targetNone. The listen toggle (bounds inclusive) only when `listenEnabled` (listenToggleEnabled).
int32_t hoverTargetAt(float x, float y, bool bothReady, bool listenEnabled);

// The hover glows of the two panels and the sync button: each tick every glow moves 22 % of the
// way to 1 (hovered) or 0.
constexpr float glowStepFraction = 0.22f;

float approachGlow(float glow, float target);

// `hoverTarget` as from hoverTargetAt: 0 panel A, 1 panel B, 2 sync button, -1 nothing.
void stepHoverGlows(int32_t hoverTarget, float panelGlow[2], float& buttonGlow);

// Whether the pointer is still over the window. The window gets no event when the pointer leaves
// it, so the idle tick asks the windowing system directly.
enum class PointerPlace { unknown, inside, outside };

// Screen position of the pointer against the client area's origin and size: outside when left of
// or above the origin, or at or beyond origin + size.
PointerPlace classifyPointer(int pointerX, int pointerY, int originX, int originY, int width, int height);

// Asks the windowing system about `nativeWindow` (X11 Window or HWND); `unknown` when there is
// no window or a read fails.
PointerPlace pointerPlaceFor(uintptr_t nativeWindow);

} // namespace tandro::ui
