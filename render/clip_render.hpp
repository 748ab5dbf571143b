// One synced clip: decode, start at the first beat, stretch and shift, and write it under its
// final name only once it is complete. Optionally keeps a raw copy for the mix.
#pragma once

#include "loading/decoded_clip.hpp"
#include "render/clip_stretcher.hpp"
#include "render/float_scratch.hpp"
#include "render/output_format.hpp"
#include "render/render_error.hpp"

#include <atomic>
#include <cstdint>
#include <string>

namespace tandro {

struct ClipRenderJob {
    std::string inputPath;
    std::string outputPath;
    OutputFormat format = OutputFormat::wavFloat;
    StretchSettings stretch;
    double startSec = 0.0;          // input dropped before the stretch (the first beat); 0 keeps all
    FloatScratch* mixCopy = nullptr; // also receives the synced frames when not null
};

struct ClipRenderResult {
    RenderError error = RenderError::none;
    std::string loaderMessage; // the loader's reason when error is loadFailed
    int32_t sampleRate = 0;    // Hz, the clip's own and the output's
    int64_t inputFrames = 0;   // decoded frames before the start was cut
    int64_t startFrame = 0;    // frames cut from the start
    int64_t frames = 0;        // frames written
    float peak = 0.0f;         // largest absolute sample written, before any clamping
};

// The frame a start time falls on, within the clip: rounded, never past its end.
int64_t startFrameOf(double startSec, int32_t sampleRate, int64_t frameCount);

ClipRenderResult renderClip(const ClipRenderJob& job, std::atomic<int32_t>* progressPercent);

// The same for a clip the caller has decoded already, so that it can keep two decodes (each
// holding a whole file image for a moment) from overlapping. Releases `clip` when done.
ClipRenderResult renderDecodedClip(const ClipRenderJob& job, DecodedClip& clip, std::atomic<int32_t>* progressPercent);

} // namespace tandro
