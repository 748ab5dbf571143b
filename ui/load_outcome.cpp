#include "ui/load_outcome.hpp"

#include "ui/display_text.hpp"

#include <cstdio>

namespace tandro::ui {

void formatLoadOutcome(char* out, std::size_t size, const ClipAnalysis& clip, PollingSource& plugin)
{
    if (clip.hasAnalysis != 0) {
        formatLoadedClip(out, size, clip);
        return;
    }
    const char* reason = plugin.statusMessage();
    std::snprintf(out, size, "%s", reason != nullptr && reason[0] != '\0' ? reason : "ERROR");
}

void reportFinishedLoads(PollingSource& plugin, const ClipCopy clipCopy[2], int32_t awaitingResult[2],
                         char (&statusLine)[statusLineSize], double& statusUntilSec, TickClock& clock)
{
    for (int slot = 0; slot < 2; ++slot) {
        if (awaitingResult[slot] == 0 || clipCopy[slot].clip.status >= 0)
            continue;
        awaitingResult[slot] = 0;
        char text[statusLineSize];
        formatLoadOutcome(text, sizeof text, clipCopy[slot].clip, plugin);
        showStatus(statusLine, statusUntilSec, text, clock.nowSec());
    }
}

} // namespace tandro::ui
