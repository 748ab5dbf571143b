/*
 * Condenses a clip's waveform into a fixed-size value of small integer columns, which can be
 * compared whole.
 */
#include "analysis/clip_overview.hpp"

#include "analysis/clip_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tandro {

namespace {

int8_t scaled(float value)
{
    // Clamping comes before the cast, so a peak beyond full scale stays at the outermost level
    // instead of overflowing int8_t.
    const float v = std::clamp(value * float(viewLevels), -float(viewLevels), float(viewLevels));
    return int8_t(std::lround(v));
}

} // namespace

ClipOverview emptyClipOverview()
{
    ClipOverview overview;
    std::memset(&overview, 0, sizeof overview);
    return overview;
}

bool operator==(const ClipOverview& a, const ClipOverview& b)
{
    // Compares every column, including those past columnCount, so unused ones must hold equal
    // values.
    return a.durationSec == b.durationSec && a.secondsPerColumn == b.secondsPerColumn &&
           a.columnCount == b.columnCount && std::equal(a.low, a.low + overviewColumns, b.low) &&
           std::equal(a.high, a.high + overviewColumns, b.high);
}

ClipOverview clipOverviewOf(const WaveformOverview& overview, int64_t frameCount)
{
    ClipOverview out = emptyClipOverview();
    const int32_t rate = overview.sampleRate();
    // Returns the blank overview, and keeps a zero rate out of the division below.
    if (frameCount < 1 || rate < 1)
        return out;
    out.durationSec = clipDurationSec(frameCount, rate);
    out.secondsPerColumn = float(double(overview.framesPerColumn()) / double(rate));
    out.columnCount = overview.columnCount();
    // Columns from columnCount on keep the zeros from emptyClipOverview, as operator== needs.
    for (int32_t i = 0; i < out.columnCount; ++i) {
        out.low[i] = scaled(overview.low(i));
        out.high[i] = scaled(overview.high(i));
    }
    return out;
}

} // namespace tandro
