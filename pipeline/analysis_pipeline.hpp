// Decode a clip file and analyse it: tempo, beat phase and key, into a ClipResult.
// The same function serves the plug-in's worker thread and the command-line tools. The
// pipeline alone starts threads: the analysis stages it feeds are single-threaded.
#pragma once

#include "loading/clip_limits.hpp"
#include "pipeline/clip_result.hpp"
#include "pipeline/job_progress.hpp"

#include <atomic>
#include <cstdint>
#include <string>

namespace tandro {

// Runs the whole job body: the file is decoded and analysed together, block by block, never
// held whole. `progress` (may be null) receives progressStarted, progressDecoded and
// progressAnalysed in turn; `cancelRequested` (may be null) is looked at before decoding and
// with every block of decoding and analysis, so a cancelled job ends within one block.
// `threads` is how many threads the job may keep busy (0: as many as the machine has cores,
// which the first form uses); with two or more a long clip is analysed in two halves at once.
ClipResult analyzeClipFile(const std::string& path, std::atomic<int32_t>* progress,
                           const std::atomic<bool>* cancelRequested);
// `limits` are the plug-in's (kClipLimits), which hold every clip it may load whole; a caller
// that only wants the analysis can allow longer files (kTrackLimits): the memory used does not
// grow with the clip's length beyond its onset envelope.
ClipResult analyzeClipFile(const std::string& path, std::atomic<int32_t>* progress,
                           const std::atomic<bool>* cancelRequested, unsigned threads,
                           const ClipLimits& limits = kClipLimits);

} // namespace tandro
