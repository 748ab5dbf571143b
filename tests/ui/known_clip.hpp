// A job body for the plug-in that analyses nothing: every load lands at once as a clip of 4 s
// with the tempo and beat grid start set here, silent but for a loud second quarter (columns
// 100..199 of 400). For window tests that need to know exactly what a panel draws.
#pragma once

#include "pipeline/analysis_pipeline.hpp"

#include <atomic>
#include <cstdint>
#include <string>

namespace tandro_test {

struct KnownClip {
    float bpm = 120.0f;
    float firstBeatSec = 0.1f;
    tandro::TempoSource source = tandro::TempoSource::analysis;
};
// Set before the load is requested; the job queue hands it to its worker.
inline KnownClip knownClip;

constexpr float knownClipSec = 4.0f;
constexpr int32_t knownClipLoudFrom = 100;
constexpr int32_t knownClipLoudTo = 200;

inline tandro::ClipResult knownClipBody(const std::string&, std::atomic<int32_t>*, const std::atomic<bool>*)
{
    tandro::ClipResult r;
    r.outcome = tandro::LoadOutcome::loaded();
    r.analysis = tandro::emptyClipAnalysis();
    r.analysis.hasAnalysis = true;
    r.analysis.tempoReliable = true;
    r.analysis.bpm = r.analysis.detectedBpm = knownClip.bpm;
    r.tempo = tandro::TempoDecision{knownClip.bpm, knownClip.source, true};
    r.analysis.keyRoot = 9;
    r.analysis.keyMode = 1;
    r.analysis.keyConfidence = 0.9f;
    r.firstBeatSec = knownClip.firstBeatSec;
    r.keyInUse = tandro::KeyInUse {9, 1, tandro::KeySource::analysis, 1};
    r.overview.durationSec = knownClipSec;
    r.overview.secondsPerColumn = knownClipSec / 400.0f;
    r.overview.columnCount = 400;
    for (int32_t c = knownClipLoudFrom; c < knownClipLoudTo; ++c) {
        r.overview.low[c] = -100;
        r.overview.high[c] = 100;
    }
    return r;
}

} // namespace tandro_test
