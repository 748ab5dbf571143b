// The two limits every loaded clip must respect, whatever its format. Kept in
// one place so the readers and the loader agree.
#pragma once

#include "loading/load_outcome.hpp"

#include <climits>
#include <cstdint>
#include <optional>

namespace tandro {

// Longest clip, in seconds at its own sample rate (exactly this passes).
constexpr double kMaxClipSeconds = 600.0;
// Largest decoded clip: 400 MiB of two-channel floats.
constexpr int64_t kMaxDecodedBytes = int64_t(400) * 1024 * 1024;
// The same limit in frames (8 bytes per two-channel float frame).
constexpr int64_t kMaxClipFrames = kMaxDecodedBytes / 8;

// How long a clip may be, and what a longer one fails with.
struct ClipLimits {
    double maxSeconds;       // at the clip's own sample rate; exactly this passes
    int64_t maxFrames;       // two-channel frames
    LoadFailure longer;      // past maxSeconds
    LoadFailure larger;      // past maxFrames
};

// The plug-in's: a clip it holds decoded whole, for the window and audition.
constexpr ClipLimits kClipLimits{kMaxClipSeconds, kMaxClipFrames, LoadFailure::tooLong, LoadFailure::tooLargeDecoded};

// A track that is only streamed through the analysis, never held (the command-line tool's
// analyze): three hours, a DJ's longest live set; the frame bound keeps every count in 31 bits
// (three hours at 192 kHz fit).
constexpr ClipLimits kTrackLimits{3 * 3600.0, INT32_MAX, LoadFailure::tooLongTrack, LoadFailure::tooManyFrames};

// True when frameCount frames at sampleRate Hz (already made positive) last
// more than the longest clip.
bool exceedsDuration(int64_t frameCount, int32_t sampleRate, const ClipLimits& limits = kClipLimits);

// True when frameCount two-channel float frames occupy more than the size limit.
bool exceedsDecodedSize(int64_t frameCount, const ClipLimits& limits = kClipLimits);

// Which limit test runs first: the PCM readers test duration first, the
// compressed reader tests size first.
enum class LimitOrder { DurationFirst, SizeFirst };

// The first failing limit in the given order (the limits' longer or larger), or
// none when the clip is within both.
std::optional<LoadFailure> limitFailure(int64_t frameCount, int32_t sampleRate, LimitOrder order,
                                        const ClipLimits& limits = kClipLimits);

// The largest frame count that passes both limits at sampleRate Hz (positive).
int64_t maxFramesWithinLimits(int32_t sampleRate, const ClipLimits& limits = kClipLimits);

// The sample rates real files use, in Hz: 8 kHz telephone audio is the lowest in common use and
// 768 kHz the highest any converter writes; 1 kHz leaves room below for odd recorders.
constexpr int64_t kMinRealSampleRate = 1000;
constexpr int64_t kMaxRealSampleRate = 768000;

// False for a header rate that no real file has (zero, negative, or one that only damage gives,
// such as an infinite or denormal extended float read as 0): such a file is refused.
constexpr bool isRealSampleRate(int64_t sampleRate)
{
    return sampleRate >= kMinRealSampleRate && sampleRate <= kMaxRealSampleRate;
}

// A header's sample rate as the loader uses it: 0 or less becomes 44100 Hz.
inline int32_t usableSampleRate(int64_t sampleRate)
{
    return sampleRate <= 0 || sampleRate > INT32_MAX ? 44100 : static_cast<int32_t>(sampleRate);
}

} // namespace tandro
