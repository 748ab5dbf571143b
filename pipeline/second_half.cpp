#include "pipeline/second_half.hpp"

#include "analysis/onset_stream.hpp"
#include "analysis/pitch_stream.hpp"
#include "loading/clip_stream.hpp"
#include "pipeline/block_feeder.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace tandro {

namespace {

// Values of the checked stretch that must be non-zero when the seek is not exact.
constexpr int64_t kMinCheckedSignal = 4096;

} // namespace

bool overlapAgrees(const std::vector<float>& first, const std::vector<float>& second, bool seekExact)
{
    if (first.size() != second.size() || first.empty()
        || std::memcmp(first.data(), second.data(), first.size() * sizeof(float)) != 0)
        return false;
    if (seekExact)
        return true;
    const auto signal = std::count_if(first.begin(), first.end(), [](float v) { return v != 0.0f; });
    return signal >= kMinCheckedSignal;
}

// The frames of the second half: the ones before checkFrom only settle the decoder, the
// checked ones are kept, and from the onset and key starts on they are analysed.
class SecondHalf::Analysis final : public FrameConsumer {
public:
    explicit Analysis(SecondHalf& half) : half_(half), feeder_(half.split_.decodeFrom), sums_(size_t(kSumBlockFrames))
    {
        feeder_.stopWhen(half.cancelRequested_, &half.abandoned_);
    }

    void begin(int32_t sampleRate, int64_t statedFrames) override
    {
        sameClip_ = sampleRate == half_.sampleRate_ && statedFrames == half_.statedFrames_;
        if (!sameClip_)
            return;
        onset_.begin(sampleRate, half_.split_.onsetFrame - 1);
        pitch_.begin(sampleRate, statedFrames);
        pitch_.startAtKeyFrame(half_.split_.keyFrame);
        half_.check_.reserve(size_t(2 * (half_.split_.checkTo - half_.split_.checkFrom)));
        feeder_.keepFrames(half_.split_.checkFrom, half_.split_.checkTo, &half_.check_);
    }

    bool consume(const float* frames, int64_t count) override
    {
        if (!sameClip_)
            return false;
        // Called from the decoders' C callbacks: nothing may be thrown through them. Short of
        // memory, this half just stops and the first thread does the rest.
        try {
            return takeFrames(frames, count);
        } catch (const std::bad_alloc&) {
            sameClip_ = false;
            return false;
        }
    }

    // True when every frame to the clip's stated end came in; then the results are moved
    // into the half.
    bool finish()
    {
        if (!sameClip_ || feeder_.position() != half_.statedFrames_)
            return false;
        std::vector<float>& values = half_.onsetValues_;
        onset_.finish(feeder_.position(), values, half_.onsetRate_);
        // The first value had no frame before it to compare with.
        if (values.empty())
            return false;
        values.erase(values.begin());
        pitch_.takeHeldPeaks(half_.keyPeaks_);
        return true;
    }

private:
    bool takeFrames(const float* frames, int64_t count)
    {
        const ClipSplit& split = half_.split_;
        const int64_t onsetFrom = onset_.firstClipFrame(split.onsetFrame - 1);
        const int64_t keyFrom = pitch_.keyFrameStart(split.keyFrame);
        return feeder_.feed(
            frames, count, std::min(onsetFrom, keyFrom), [this] { return sums_.data(); },
            [&](const float* sums, int64_t part, int64_t from) {
                pushFrom(onset_, onsetFrom, sums, from, part);
                pushFrom(pitch_, keyFrom, sums, from, part);
            });
    }

    // Pushes the sums of clip frames [from, from + count) that lie at or after `start`.
    template <typename Stream>
    static void pushFrom(Stream& stream, int64_t start, const float* sums, int64_t from, int64_t count)
    {
        const int64_t skip = std::clamp<int64_t>(start - from, 0, count);
        if (skip < count)
            stream.push(sums + skip, count - skip);
    }

    SecondHalf& half_;
    BlockFeeder feeder_;
    bool sameClip_ = false;
    std::vector<float> sums_;
    OnsetStream onset_;
    PitchStream pitch_;
};

SecondHalf::SecondHalf(std::unique_ptr<ByteSource> source, const ClipSplit& split, int32_t sampleRate,
                       int64_t statedFrames, const std::atomic<bool>* cancelRequested)
    : split_(split), sampleRate_(sampleRate), statedFrames_(statedFrames), cancelRequested_(cancelRequested),
      source_(std::move(source))
{
    source_->stopWhen(&abandoned_);
    thread_ = std::thread([this] { run(*source_); });
}

SecondHalf::~SecondHalf()
{
    abandoned_.store(true, std::memory_order_relaxed);
    if (thread_.joinable())
        thread_.join();
}

void SecondHalf::run(ByteSource& source)
{
    try {
        Analysis analysis(*this);
        const ClipStreamResult result = streamClip(source, analysis, split_.decodeFrom);
        if (!result.outcome.isLoaded() || result.frameCount != statedFrames_)
            return;
        if (!analysis.finish())
            return;
        seekExact_ = result.seekExact;
        ok_ = true;
    } catch (const std::bad_alloc&) {
        // Nothing of this half is used: the first thread does the rest.
    }
}

bool SecondHalf::finished()
{
    if (thread_.joinable())
        thread_.join();
    return ok_;
}

} // namespace tandro
