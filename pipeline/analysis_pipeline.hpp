// Decode a clip file and analyse it: tempo, beat phase and key, into a ClipAnalysis record.
// The same function serves the plug-in's worker thread and the command-line tools. The
// pipeline alone starts threads: the analysis stages it feeds are single-threaded.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "analysis/clip_view.hpp"

#include <atomic>
#include <cstdint>
#include <string>

namespace tandro {

enum class PipelineOutcome {
    analysed,
    decodeFailed,
    cancelled,
};

struct PipelineResult {
    PipelineOutcome outcome = PipelineOutcome::decodeFailed;
    ClipAnalysis analysis{};   // all zero unless analysed
    float firstBeatSec = 0.0f; // the beat grid's offset within one beat period, seconds
    ClipView view{};           // the waveform overview when analysed; firstBeatSec left 0
    std::string message;       // the loader's reason when decoding failed
};

// Runs the whole job body: the file is decoded and analysed together, block by block, never
// held whole. `progress` (may be null) receives 10, 55 (decoded) and 90; `cancelRequested`
// (may be null) is looked at before decoding and with every block of decoding and
// analysis, so a cancelled job ends within one block.
// `threads` is how many threads the job may keep busy (0: as many as the machine has cores,
// which the first form uses); with two or more a long clip is analysed in two halves at once.
PipelineResult analyzeClipFile(const std::string& path, std::atomic<int32_t>* progress,
                               const std::atomic<bool>* cancelRequested);
PipelineResult analyzeClipFile(const std::string& path, std::atomic<int32_t>* progress,
                               const std::atomic<bool>* cancelRequested, unsigned threads);

// The part of `path` after its last '/' or '\', cut to at most 159 bytes without splitting a
// UTF-8 character, NUL-terminated in `out`.
void fileNameOfPath(const std::string& path, char (&out)[160]);

} // namespace tandro
