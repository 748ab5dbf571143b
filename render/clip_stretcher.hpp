// Time-stretching and pitch-shifting of a stereo clip in memory, streamed out block by block,
// through the offline (two-pass) stretcher: one pass studies the audio, the second renders it,
// and the output length is exactly the input length times the time ratio.
#pragma once

#include <atomic>
#include <cstdint>

namespace tandro {

enum class StretchEngine {
    finer,  // the newer engine: better transients and tone, several times the CPU
    faster, // the older engine: much cheaper, softer transients
};

struct StretchSettings {
    double timeRatio = 1.0;  // output duration over input duration
    double pitchScale = 1.0; // frequency multiplier (2^(semitones / 12))
    StretchEngine engine = StretchEngine::finer;
};

// Receives the stretched audio in order. Returning false stops the stretch.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual bool take(const float* stereo, int64_t frames) = 0;
};

// Output frames for `inputFrames` at `timeRatio`: what the stretcher produces in offline mode.
int64_t stretchedFrameCount(int64_t inputFrames, double timeRatio);

// Stretches `frames` interleaved stereo frames at `sampleRate` Hz into `sink`, with formants
// preserved. `progressPercent` (may be null) goes from 0 to 100 across both passes. Returns
// false when the sink stopped it.
bool stretchClip(const float* stereo, int64_t frames, int32_t sampleRate, const StretchSettings& settings,
                 FrameSink& sink, std::atomic<int32_t>* progressPercent);

} // namespace tandro
