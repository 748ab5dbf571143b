// "render": the sync of two clips made audible. Analyses and syncs them as "sync" does, then
// writes each clip stretched to the target tempo and shifted by its planned transposition,
// and optionally the two mixed.
#pragma once

#include "cli/tempo_options.hpp"
#include "render/clip_stretcher.hpp"
#include "render/output_format.hpp"
#include "render/pair_mix.hpp"

#include <string>

namespace tandro::cli {

struct RenderOptions {
    std::string folder = ".";  // no trailing slash, but for "/"
    OutputFormat format = OutputFormat::wavFloat;
    // Audition's engine: what render writes is what the window played (see README).
    StretchEngine engine = StretchEngine::faster;
    bool mix = false;
    MixLength mixLength;       // its barSec is set from the plan
    bool trim = true;
    bool json = false;
    bool force = false;
    bool progress = false;     // a progress line on standard error
    TempoChoices tempo;
    std::string files[2];
};

// Returns 0 when every file was written, 1 when a clip, the plan or a write failed or an output
// was refused.
int runRender(const RenderOptions& options);

} // namespace tandro::cli
