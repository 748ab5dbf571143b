/*
 * Copies what the window draws out of a clip result into an all-zero view, so whatever is not
 * filled in stays zero, and compares two views.
 */
#include "plugin/clip_view.hpp"

#include <cstring>

namespace tandro {

ClipView emptyClipView()
{
    ClipView view;
    // Covers the padding as well as the fields, which setting member by member would leave
    // undefined.
    std::memset(static_cast<void*>(&view), 0, sizeof view);
    return view;
}

bool operator==(const ClipView& a, const ClipView& b)
{
    const KeyInUse& ka = a.keyInUse;
    const KeyInUse& kb = b.keyInUse;
    // The casts pick the base's own comparison; without them this operator would call itself
    // without end.
    return static_cast<const ClipOverview&>(a) == static_cast<const ClipOverview&>(b) &&
           a.firstBeatSec == b.firstBeatSec && a.tempoSource == b.tempoSource && ka.root == kb.root &&
           ka.mode == kb.mode && ka.source == kb.source && ka.reliable == kb.reliable &&
           a.slowestBpm == b.slowestBpm && a.fastestBpm == b.fastestBpm;
}

ClipView clipViewOf(const ClipResult& result)
{
    ClipView view = emptyClipView();
    if (!result.outcome.isLoaded())
        return view;
    static_cast<ClipOverview&>(view) = result.overview;
    view.firstBeatSec = result.firstBeatSec;
    view.tempoSource = result.tempo.source;
    view.keyInUse = result.keyInUse;
    if (result.tempoVaries) {
        view.slowestBpm = result.beats.slowestBpm;
        view.fastestBpm = result.beats.fastestBpm;
    }
    return view;
}

} // namespace tandro
