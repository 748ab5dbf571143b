/*
 * Holds the listen toggle's rules without state: reading the parameter, choosing the next value
 * and deciding whether it acts.
 */
#include "ui/listen_toggle.hpp"

namespace tandro::ui {

bool auditionOnFromValue(float value)
{
    return value > 0.5f;
}

float auditionValueAfterPress(bool auditionOn)
{
    return auditionOn ? 0.0f : 1.0f;
}

bool listenToggleEnabled(const ClipAnalysis clips[2], bool auditionOn)
{
    return auditionOn || clips[0].hasAnalysis != 0 || clips[1].hasAnalysis != 0;
}

} // namespace tandro::ui
