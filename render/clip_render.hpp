// One synced clip: decode, start at the first beat, stretch and shift, and stage it under a
// temporary name; the caller places it under its final name once it (and whatever must appear
// with it) is complete. Optionally keeps a raw copy for the mix.
#pragma once

#include "files/file_error.hpp"
#include "files/file_identity.hpp"
#include "files/staged_file.hpp"
#include "loading/decoded_clip.hpp"
#include "render/clip_stretcher.hpp"
#include "render/float_scratch.hpp"
#include "render/output_format.hpp"

#include <atomic>
#include <cstdint>
#include <string>

namespace tandro {

struct ClipRenderJob {
    std::string inputPath;
    std::string outputPath;
    OutputFormat format = OutputFormat::wavFloat;
    StretchSettings stretch;
    double startSec = 0.0;                     // input dropped before the stretch (the first beat); 0 keeps all
    FloatScratch* mixCopy = nullptr;           // also receives the synced frames when not null
    const FileIdentity* analysedInput = nullptr; // the input as it was analysed; null: not checked
};

struct ClipRenderResult {
    RenderError error = RenderError::none;
    std::string loaderMessage; // the loader's reason when error is loadFailed
    int32_t sampleRate = 0;    // Hz, the clip's own and the output's
    int64_t inputFrames = 0;   // decoded frames before the start was cut
    int64_t startFrame = 0;    // frames cut from the start
    int64_t frames = 0;        // frames written
    float peak = 0.0f;         // largest absolute sample of the synced clip, before any scaling
    float scale = 1.0f;        // gain applied to the whole clip: below 1 when FLAC would have clipped
};

// The frame a start time falls on, within the clip: rounded, never past its end.
int64_t startFrameOf(double startSec, int32_t sampleRate, int64_t frameCount);

// Renders the clip into `file`, opened here on the job's output path, and finishes it without
// placing it. A 24-bit FLAC whose peak would pass full scale is scaled down as a whole by one
// gain (the synced clip waits in a scratch file in the output folder for the second pass);
// float WAV keeps any level.
ClipRenderResult stageClip(const ClipRenderJob& job, StagedFile& file, std::atomic<int32_t>* progressPercent);

// The same for a clip the caller has decoded already, so that it can keep two decodes (each
// holding a whole file image for a moment) from overlapping. Releases `clip` when done.
ClipRenderResult stageDecodedClip(const ClipRenderJob& job, DecodedClip& clip, StagedFile& file,
                                  std::atomic<int32_t>* progressPercent);

// stageClip, then the file placed under its final name unless that name is taken.
ClipRenderResult renderClip(const ClipRenderJob& job, std::atomic<int32_t>* progressPercent);

} // namespace tandro
