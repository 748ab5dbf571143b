/*
 * Eases the hover glows towards their targets, one step per call.
 */
#include "ui/hover_glow.hpp"

#include "ui/hit_areas.hpp"

namespace tandro::ui {

float approachGlow(float glow, float target)
{
    // From 0 towards 1 the glow goes 0.22, then 0.3916, approaching without overshoot.
    return glow + (target - glow) * glowStepFraction;
}

void stepHoverGlows(int32_t hoverTarget, float panelGlow[2], float& buttonGlow)
{
    for (int32_t i = 0; i < 2; ++i)
        panelGlow[i] = approachGlow(panelGlow[i], hoverTarget == i ? 1.0f : 0.0f);
    buttonGlow = approachGlow(buttonGlow, hoverTarget == targetSyncButton ? 1.0f : 0.0f);
}

} // namespace tandro::ui
