// Both synced clips rendered at once, one per thread, then the optional mix of the two.
#pragma once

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
};

struct PairRenderResult {
    ClipRenderResult clips[2];
    MixResult mix;           // untouched unless a mix was asked for and both clips were written
    bool mixWritten = false;
};

// What the caller may watch from another thread while the pair renders.
struct PairRenderProgress {
    std::atomic<int32_t> clipPercent[2]{};
    std::atomic<bool> mixing{false};
};

// Blocks until both clips (and the mix) are written or have failed. `progress` may be null.
PairRenderResult renderPair(const PairRenderRequest& request, PairRenderProgress* progress);

} // namespace tandro
