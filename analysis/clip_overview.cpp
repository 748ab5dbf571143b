#include "analysis/clip_view.hpp"

#include "analysis/clip_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tandro {

namespace {

int8_t scaled(float value)
{
    const float v = std::clamp(value * float(viewLevels), -float(viewLevels), float(viewLevels));
    return int8_t(std::lround(v));
}

} // namespace

ClipView emptyClipView()
{
    ClipView view;
    std::memset(&view, 0, sizeof view);
    return view;
}

bool operator==(const ClipView& a, const ClipView& b)
{
    const KeyInUse& ka = a.keyInUse;
    const KeyInUse& kb = b.keyInUse;
    return a.durationSec == b.durationSec && a.secondsPerColumn == b.secondsPerColumn &&
           a.firstBeatSec == b.firstBeatSec && a.columnCount == b.columnCount && a.tempoSource == b.tempoSource &&
           ka.root == kb.root && ka.mode == kb.mode && ka.source == kb.source && ka.reliable == kb.reliable &&
           std::equal(a.low, a.low + overviewColumns, b.low) && std::equal(a.high, a.high + overviewColumns, b.high);
}

ClipView clipViewOf(const WaveformOverview& overview, int64_t frameCount)
{
    ClipView view = emptyClipView();
    const int32_t rate = overview.sampleRate();
    if (frameCount < 1 || rate < 1)
        return view;
    view.durationSec = clipDurationSec(frameCount, rate);
    view.secondsPerColumn = float(double(overview.framesPerColumn()) / double(rate));
    view.columnCount = overview.columnCount();
    for (int32_t i = 0; i < view.columnCount; ++i) {
        view.low[i] = scaled(overview.low(i));
        view.high[i] = scaled(overview.high(i));
    }
    return view;
}

} // namespace tandro
