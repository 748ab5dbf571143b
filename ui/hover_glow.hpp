// The hover glows of the two panels and the sync button: each tick every glow moves 22 % of
// the way to 1 (hovered) or 0.
#pragma once

#include <cstdint>

namespace tandro::ui {

constexpr float glowStepFraction = 0.22f;

float approachGlow(float glow, float target);

// `hoverTarget` as from hoverTargetAt: 0 panel A, 1 panel B, 2 sync button, -1 nothing.
void stepHoverGlows(int32_t hoverTarget, float panelGlow[2], float& buttonGlow);

} // namespace tandro::ui
