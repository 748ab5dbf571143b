// Both synced clips rendered at once, one per thread, then the optional mix of the two; every
// file is staged first and all are placed under their final names together, so a render leaves
// the whole set or nothing.
#pragma once

#include "files/staged_file.hpp"
#include "render/clip_render.hpp"
#include "render/pair_mix.hpp"

#include <atomic>
#include <string>

namespace tandro {

struct PairRenderRequest {
    ClipRenderJob clips[2];  // their mixCopy fields are set here when a mix is asked for
    bool mix = false;
    std::string mixPath;     // where the mix goes
    OutputFormat mixFormat = OutputFormat::wavFloat;
    MixLength mixLength;     // how long the mix runs, and the bar its loops are made of
    CommitMode commitMode = CommitMode::keepExisting; // an input is never replaced either way
};

// Each file's error is none only when it was placed. When one failed, the others that were
// complete say notCommitted and are not (or no longer) under their final names, except a file
// that had already replaced an existing one (see staged_commit.hpp).
struct PairRenderResult {
    ClipRenderResult clips[2];
    MixResult mix;           // untouched unless a mix was asked for
    bool mixWritten = false;
};

// What the caller may watch from another thread while the pair renders.
struct PairRenderProgress {
    std::atomic<int32_t> clipPercent[2]{};
    std::atomic<bool> mixing{false};
};

// Blocks until every file is placed or the render failed. `progress` may be null. Clip B renders
// on a thread of its own that leaves the staged-file cleanup signals to the calling thread.
PairRenderResult renderPair(const PairRenderRequest& request, PairRenderProgress* progress);

} // namespace tandro
