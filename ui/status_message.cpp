/*
 * Stores one status message with its expiry and derives its opacity from the time left.
 */
#include "ui/status_message.hpp"

#include <algorithm>
#include <cstdio>

namespace tandro::ui {

void showStatus(char (&line)[statusLineSize], double& untilSec, StatusTone& tone, const char* text,
                StatusTone newTone, double nowSec)
{
    std::snprintf(line, sizeof line, "%s", text != nullptr ? text : "");
    untilSec = nowSec + statusLifeSec;
    tone = newTone;
}

float statusAlpha(const char* line, double untilSec, double nowSec)
{
    if (line[0] == '\0' || !(nowSec < untilSec))
        return 0.0f;
    // At 0.1 s before the expiry this gives 0.1 / 0.4 = 0.25.
    return std::clamp(static_cast<float>((untilSec - nowSec) / statusFadeSec), 0.0f, 1.0f);
}

} // namespace tandro::ui
