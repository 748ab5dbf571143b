// Decode a clip file and analyse it: tempo, beat phase and key, into a ClipAnalysis record.
// The same function serves the plug-in's worker thread and the command-line tools. The
// pipeline alone starts threads: the analysis stages it feeds are single-threaded.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "analysis/clip_view.hpp"
#include "loading/clip_limits.hpp"
#include "loading/load_outcome.hpp"
#include "pipeline/job_progress.hpp"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tandro {

struct PipelineResult {
    // Loaded: analysed. Failed: the loader's reason. Stopped: cancelled.
    LoadOutcome outcome;
    ClipAnalysis analysis{};   // all zero unless loaded
    // The waveform overview and the beat grid's first beat (0 <= firstBeatSec < 60 / detectedBpm);
    // all zero unless loaded.
    ClipView view{};
    // A tempo the file states (tags or name) that was kept out: another count of the bars a
    // confident analysis reads (3:2, 2:3, 3:4, 4:3). 0 when none.
    float keptOutBpm = 0.0f;
    // For a clip of trackedBeatsShortestSec or more: its beats tracked at the tempo in use
    // (seconds from the clip's start, on the attacks) and the slowest and fastest tempo of any
    // run of beatsPerTempoSpan of them; empty and 0 otherwise.
    std::vector<float> beatTimesSec;
    float slowestBpm = 0.0f;
    float fastestBpm = 0.0f;
};

// Clips this long (seconds) or longer have their beats tracked.
constexpr float trackedBeatsShortestSec = 8.0f;

// Runs the whole job body: the file is decoded and analysed together, block by block, never
// held whole. `progress` (may be null) receives progressStarted, progressDecoded and
// progressAnalysed in turn; `cancelRequested` (may be null) is looked at before decoding and
// with every block of decoding and analysis, so a cancelled job ends within one block.
// `threads` is how many threads the job may keep busy (0: as many as the machine has cores,
// which the first form uses); with two or more a long clip is analysed in two halves at once.
PipelineResult analyzeClipFile(const std::string& path, std::atomic<int32_t>* progress,
                               const std::atomic<bool>* cancelRequested);
// `limits` are the plug-in's (kClipLimits), which hold every clip it may load whole; a caller
// that only wants the analysis can allow longer files (kTrackLimits): the memory used does not
// grow with the clip's length beyond its onset envelope.
PipelineResult analyzeClipFile(const std::string& path, std::atomic<int32_t>* progress,
                               const std::atomic<bool>* cancelRequested, unsigned threads,
                               const ClipLimits& limits = kClipLimits);

} // namespace tandro
