#include "pipeline/clip_split.hpp"

#include "analysis/onset_flux.hpp"
#include "analysis/onset_stream.hpp"
#include "analysis/pitch_frame.hpp"
#include "analysis/tuning_estimator.hpp"
#include "loading/decoder_block.hpp"

#include <algorithm>

namespace tandro {

namespace {

// The second half starts on a decoder block boundary so that its decoder is asked for the
// same blocks as one decoding from the start: where a damaged stream stops, and so whether
// the halves join bit for bit, can depend on the blocks asked for.
constexpr int64_t kDecodeBlock = kDecoderBlockFrames;
// Frames the second decoder runs before its output counts: lossy decoders carry a little
// state from frame to frame (an MP3's bit reservoir reaches back at most 511 bytes).
constexpr int64_t kSettleFrames = 2 * kDecodeBlock;
// Frames both halves decode and compare.
constexpr int64_t kCheckFrames = kDecodeBlock;
static_assert(kSettleFrames % kDecoderBlockFrames == 0 && kCheckFrames % kDecoderBlockFrames == 0,
              "checkFrom and decodeFrom must stay on decoder block boundaries for the halves to join");
// Shorter clips are analysed in a blink on one thread; a second one only costs.
constexpr double kMinSplitSeconds = 30.0;
// The tuning frames' clip frames all lie before this one.
constexpr int64_t kTuningEnd = int64_t(tuningMaxFrames - 1) * tuningHop + pitchFrameLength;

} // namespace

bool planClipSplit(int32_t sampleRate, int64_t frames, int64_t keyHop, ClipSplit& split)
{
    split = ClipSplit {};
    if (sampleRate <= 0 || keyHop <= 0 || double(frames) < kMinSplitSeconds * double(sampleRate))
        return false;
    const int64_t middle = frames / 2;
    if (middle < kTuningEnd)
        return false;
    const double step = workingSampleStep(sampleRate);
    int64_t lo = 0;
    int64_t hi = 0;

    split.onsetFrame = int64_t(double(middle) / step) / onsetHop;
    if (split.onsetFrame < 2)
        return false;
    workingSampleSpan(step, (split.onsetFrame - 1) * onsetHop, lo, hi);
    split.onsetFrom = lo;
    // The first half's last onset frame ends with working sample (onsetFrame - 1) * hop + length - 1.
    workingSampleSpan(step, (split.onsetFrame - 1) * onsetHop + onsetFrameLength - 1, lo, hi);
    const int64_t onsetEnd = hi;

    split.keyFrame = (middle + keyHop - 1) / keyHop;
    split.keyFrom = split.keyFrame * keyHop;
    const int64_t keyEnd = (split.keyFrame - 1) * keyHop + pitchFrameLength;

    split.checkTo = std::min(split.onsetFrom, split.keyFrom) / kDecodeBlock * kDecodeBlock;
    split.checkFrom = split.checkTo - kCheckFrames;
    split.decodeFrom = split.checkFrom - kSettleFrames;
    split.firstHalfEnd = std::max({ onsetEnd, keyEnd, split.checkTo });
    return split.decodeFrom > 0 && split.firstHalfEnd < frames;
}

} // namespace tandro
