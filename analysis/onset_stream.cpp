#include "analysis/onset_stream.hpp"

#include "analysis/onset_envelope.hpp"

#include <algorithm>

namespace tandro {

namespace {

constexpr int32_t minClipFrames = 4096;
constexpr int32_t minWorkingSamples = 2048;
constexpr double stepPerHz = 9.070294784580499e-5; // 1 / 11025
// Envelope values per working sample: one per hop of 128 (1 / 128).
constexpr double valuesPerSample = 0.0078125;
// Frames of a clip too short to give one full onset frame at the end of the signal.
constexpr int64_t framesPastLastStart = onsetFrameLength / onsetHop - 1;

} // namespace

OnsetStream::OnsetStream() : tables_(std::make_unique<OnsetTables>())
{
    makeOnsetTables(*tables_);
}

void OnsetStream::begin(int32_t sampleRate)
{
    sampleRate_ = sampleRate;
    step_ = double(sampleRate) * stepPerHz;
    std::fill(std::begin(previous_), std::end(previous_), 0.0f);
    halves_.clear();
    halfBase_ = 0;
    received_ = 0;
    signal_.clear();
    signalBase_ = 0;
    nextSample_ = 0;
    envelope_.clear();
}

void OnsetStream::sampleSpan(int64_t i, int64_t& lo, int64_t& hi) const
{
    lo = int64_t(double(i) * step_);
    hi = int64_t(double(i + 1) * step_);
    if (hi <= lo)
        hi = lo + 1;
}

void OnsetStream::push(const float* sums, int64_t count)
{
    if (sampleRate_ <= 0 || count <= 0)
        return;
    // The mono mix as the whole-clip resampler forms it: (left + right) * 0.5 in float.
    const size_t held = halves_.size();
    halves_.resize(held + size_t(count));
    float* half = halves_.data() + held;
    for (int64_t f = 0; f < count; ++f)
        half[f] = sums[f] * 0.5f;
    received_ += count;
    makeSamples(INT64_MAX, -1);
    runFrames(INT64_MAX);
}

void OnsetStream::makeSamples(int64_t limit, int64_t frameCount)
{
    for (; nextSample_ < limit; ++nextSample_) {
        int64_t lo = 0;
        int64_t hi = 0;
        sampleSpan(nextSample_, lo, hi);
        if (frameCount >= 0)
            hi = std::min(hi, frameCount);
        else if (hi > received_)
            break;
        float value = 0.0f;
        if (lo < hi) {
            double sum = 0.0;
            const float* half = halves_.data() - halfBase_;
            for (int64_t f = lo; f < hi; ++f)
                sum += double(half[f]);
            value = float(sum / double(hi - lo));
        }
        signal_.push_back(value);
    }
    // Frames before the next sample's first are never read again.
    int64_t lo = 0;
    int64_t hi = 0;
    sampleSpan(nextSample_, lo, hi);
    const int64_t drop = std::clamp<int64_t>(lo - halfBase_, 0, int64_t(halves_.size()));
    if (drop > 0) {
        halves_.erase(halves_.begin(), halves_.begin() + drop);
        halfBase_ += drop;
    }
}

void OnsetStream::runFrames(int64_t limit)
{
    const int64_t made = signalBase_ + int64_t(signal_.size());
    const int64_t done = int64_t(envelope_.size());
    int64_t available = made < onsetFrameLength ? 0 : (made - onsetFrameLength) / onsetHop + 1;
    available = std::min(available, limit);
    if (available > done) {
        envelope_.resize(size_t(available));
        computeOnsetFlux(*tables_, signal_.data() + (done * onsetHop - signalBase_), available - done, previous_,
                         envelope_.data() + done);
    }
    // Samples before the next frame's start are never read again.
    const int64_t drop = std::clamp<int64_t>(int64_t(envelope_.size()) * onsetHop - signalBase_, 0,
                                             int64_t(signal_.size()));
    if (drop > 0) {
        signal_.erase(signal_.begin(), signal_.begin() + drop);
        signalBase_ += drop;
    }
}

void OnsetStream::finish(int64_t frameCount, std::vector<float>& envelope, double& rate)
{
    envelope.clear();
    rate = emptyEnvelopeRate;
    if (frameCount < minClipFrames || sampleRate_ <= 0)
        return;
    const int64_t n = int64_t(double(frameCount) / step_);
    if (n < minWorkingSamples)
        return;
    // The last samples' spans are capped at the clip's end; samples made past n (their
    // frames were in, but the clip is shorter in samples) are never read: the frames
    // that would read them lie past the last one kept.
    makeSamples(n, frameCount);
    if (nextSample_ > n) {
        const int64_t keep = std::max<int64_t>(0, n - signalBase_);
        if (keep < int64_t(signal_.size()))
            signal_.resize(size_t(keep));
    }
    const int64_t frames = n / onsetHop - framesPastLastStart;
    if (frames > 0) {
        runFrames(frames);
        envelope_.resize(size_t(frames));
        envelope.swap(envelope_);
    }
    rate = double(sampleRate_) * valuesPerSample / step_;
    if (envelope.empty())
        rate = emptyEnvelopeRate;
}

} // namespace tandro
