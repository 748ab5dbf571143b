#include "pipeline/second_half.hpp"

#include "loading/clip_stream.hpp"
#include "pipeline/analysis_state.hpp"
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

// The second half's decoder output: the frames before checkFrom only settle the decoder, the
// checked ones are kept, and from the state's first frame on they are analysed.
class SecondHalf::Feed final : public FrameConsumer {
public:
    explicit Feed(SecondHalf& half) : half_(half), feeder_(half.split_.decodeFrom), sums_(size_t(kSumBlockFrames))
    {
        feeder_.stopWhen(half.cancelRequested_, &half.abandoned_);
    }

    void begin(int32_t sampleRate, int64_t statedFrames) override
    {
        sameClip_ = sampleRate == half_.sampleRate_ && statedFrames == half_.statedFrames_;
        if (!sameClip_)
            return;
        state_.begin(sampleRate, statedFrames);
        state_.startAt(half_.split_.onsetFrame, half_.split_.keyFrame);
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
            return feeder_.feed(
                frames, count, state_.firstClipFrame(), [this] { return sums_.data(); },
                [this](const float* sums, int64_t part, int64_t from) { state_.push(sums, part, from); });
        } catch (const std::bad_alloc&) {
            sameClip_ = false;
            return false;
        }
    }

    // True when every frame to the clip's stated end came in; then the half's part is set.
    bool finish()
    {
        if (!sameClip_ || feeder_.position() != half_.statedFrames_)
            return false;
        return state_.finish(feeder_.position(), half_.part_);
    }

private:
    SecondHalf& half_;
    BlockFeeder feeder_;
    bool sameClip_ = false;
    std::vector<float> sums_;
    AnalysisState state_;
};

SecondHalf::SecondHalf(std::unique_ptr<ByteSource> source, const ClipSplit& split, int32_t sampleRate,
                       int64_t statedFrames, const std::atomic<bool>* cancelRequested, const ClipLimits& limits)
    : split_(split), sampleRate_(sampleRate), statedFrames_(statedFrames), limits_(limits),
      cancelRequested_(cancelRequested),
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
        Feed feed(*this);
        const ClipStreamResult result = streamClip(source, feed, split_.decodeFrom, limits_);
        if (!result.outcome.isLoaded() || result.frameCount != statedFrames_)
            return;
        if (!feed.finish())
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
