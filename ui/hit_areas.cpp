/*
 * Maps a canvas point to one target by testing rectangles in a fixed order; a disabled listen
 * toggle returns none at once, without trying the rectangles below.
 */
#include "ui/hit_areas.hpp"

#include "ui/ui_layout.hpp"

namespace tandro::ui {

int32_t hoverTargetAt(float x, float y, bool bothReady, bool listenEnabled)
{
    if (rectContains(listenToggleRect, x, y))
        return listenEnabled ? targetListenToggle : targetNone;
    if (rectContains(panelRects[0], x, y))
        return targetPanelA;
    if (rectContains(panelRects[1], x, y))
        return targetPanelB;
    return bothReady && rectContains(syncButtonRect, x, y) ? targetSyncButton : targetNone;
}

} // namespace tandro::ui
