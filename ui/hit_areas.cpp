#include "ui/hit_areas.hpp"

#include "ui/ui_layout.hpp"

namespace tandro::ui {

namespace {

int32_t buttonTest(float y, bool bothReady)
{
    return bothReady && y >= 232.0f && y <= 312.0f ? targetSyncButton : targetNone;
}

} // namespace

int32_t hoverTargetAt(float x, float y, bool bothReady, bool listenEnabled)
{
    const CanvasRect& t = listenToggleRect;
    if (x >= t.x && x <= t.x + t.w && y >= t.y && y <= t.y + t.h)
        return listenEnabled ? targetListenToggle : targetNone;
    if (x < 16.0f)
        return targetNone;
    if (x <= 272.0f)
        return y >= 80.0f && y <= 216.0f ? targetPanelA : buttonTest(y, bothReady);
    if (x < 280.0f)
        return buttonTest(y, bothReady);
    if (x <= 536.0f) {
        if (y < 80.0f)
            return targetNone;
        return y <= 216.0f ? targetPanelB : buttonTest(y, bothReady);
    }
    if (x <= 544.0f)
        return buttonTest(y, bothReady);
    return targetNone;
}

} // namespace tandro::ui
