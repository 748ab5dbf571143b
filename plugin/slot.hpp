// One of the plug-in's two clip slots: the clip it holds (or the session's clip that could not be
// loaded), the load asked for it, the session values waiting for that load, and its latest
// failure; and the slot as the window sees it, one value copied whole on every poll.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "plugin/clip_view.hpp"
#include "loading/load_outcome.hpp"
#include "plugin/session_text.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace tandro {

enum class SlotState : int32_t {
    empty,   // nothing in it, nothing asked for
    loading, // a load runs or waits for it; an earlier clip stays shown until it lands
    ready,   // holds an analysed clip
    missing, // holds a restored session's clip whose file could not be loaded
};

// Bytes of a slot's file name as the window gets it, its NUL included: room for nearly every file
// name whole, while the snapshot stays a small value copied whole many times a second.
constexpr std::size_t slotFileNameBytes = 160;

// The slot as the window reads it. Every field is set, so two snapshots compare whole.
struct SlotSnapshot {
    SlotState state = SlotState::empty;
    // While loading: the running job's percent, at most 99 until the clip lands, or -1 while the
    // request waits behind another slot's job; 0 whenever nothing loads.
    int32_t progressPercent = 0;
    // Why the slot's latest load failed (a LoadFailure code), noFailure when it did not or while
    // a load runs; the slot then still holds what it held before.
    int32_t failure = noFailure;
    // The clip it holds or misses, after its last '/' or '\'; empty when it holds neither.
    char fileName[slotFileNameBytes] = {};
    // The analysis of the clip it holds (hasAnalysis also while another loads); empty otherwise.
    ClipAnalysis analysis = emptyClipAnalysis();
    // Its waveform overview, grid start, tempo source and key in use; all zero without a clip.
    ClipView view = emptyClipView();

    static constexpr int32_t noFailure = -1;

    bool holdsAnalysis() const { return analysis.hasAnalysis; }
};

static_assert(std::is_trivially_copyable<SlotSnapshot>::value, "copied under the lock without allocating");

bool operator==(const SlotSnapshot& a, const SlotSnapshot& b);
inline bool operator!=(const SlotSnapshot& a, const SlotSnapshot& b) { return !(a == b); }

// The part of `path` after its last '/' or '\', cut to at most slotFileNameBytes - 1 bytes
// without splitting a UTF-8 character, NUL-terminated in `out`.
void fileNameOfPath(const std::string& path, char (&out)[slotFileNameBytes]);

// The newest load asked for a slot, until its result lands or fails.
struct SlotRequest {
    std::string path;
    bool inFlight = false;
    bool restored = false; // from the host's setState, not from the window's choice
};

// The session text's tempo and phase for a slot, saved again as they came while the slot's
// restored clip is on its way or missing, and applied to that clip when it lands: a host restores
// the clip paths before the session text, and the user's corrected tempo must not give way to the
// fresh analysis.
struct RestoredClipValues {
    RestoredValue bpm;
    RestoredValue beatPhaseSec;
};

// A path the window asked for, until the host hands it back as state (or hands back another).
struct StateEcho {
    std::string path;
    bool awaited = false;
};

// A failed load's reason, shown until the slot loads or is cleared; `order` tells the newest of
// the two slots' reasons.
struct SlotFailure {
    std::optional<LoadFailure> reason;
    uint64_t order = 0;
};

struct Slot {
    ClipAnalysis analysis = emptyClipAnalysis(); // the clip that landed; empty for none or missing
    ClipView view = emptyClipView();             // what the window draws of it
    std::string path;                            // the clip that landed, or the missing one
    bool missing = false;                        // `path` is a restored clip that did not load
    RestoredClipValues restored;
    SlotRequest request;
    StateEcho echo;
    SlotFailure failure;
    int32_t generation = 0; // results of other generations are stale
    uint64_t landings = 0;  // +1 whenever a clip lands in the slot or leaves it

    SlotState state() const;
    // The window's view of it; `jobProgress` is the job queue's progress for its request (-1
    // while it waits).
    SlotSnapshot snapshot(int32_t jobProgress) const;
};

} // namespace tandro
