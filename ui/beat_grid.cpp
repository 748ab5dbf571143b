#include "ui/beat_grid.hpp"

#include <cmath>

namespace tandro::ui {

int32_t beatGridLines(const ClipView& view, float bpm, float stripWidth, float unitPixels, BeatLine* out)
{
    if (!(view.durationSec > 0.0f) || !(bpm > 1.0f) || !(stripWidth > 0.0f) || !(unitPixels > 0.0f))
        return 0;
    const double period = 60.0 / double(bpm);
    const double duration = double(view.durationSec);
    const double unitsPerSec = double(stripWidth) / duration;
    // A grid found at another tempo (before a correction) still starts within one period.
    double first = std::fmod(double(view.firstBeatSec), period);
    if (!(first >= 0.0))
        first = first < 0.0 ? first + period : 0.0;
    // Every beat, or every 4th, 16th, ... so that the lines stay apart.
    int64_t step = 1;
    const double minUnits = double(beatLineMinPixels) / double(unitPixels);
    while (double(step) * period * unitsPerSec < minUnits && step < (int64_t(1) << 60))
        step *= 4;
    int32_t count = 0;
    for (int64_t line = 0; count < beatLinesMax; ++line) {
        const double t = first + double(line) * double(step) * period;
        if (t >= duration)
            break;
        out[count++] = BeatLine{float(t * unitsPerSec), step >= 4 || line % 4 == 0};
    }
    return count;
}

} // namespace tandro::ui
