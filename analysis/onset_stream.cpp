#include "analysis/onset_stream.hpp"

#include "analysis/onset_envelope.hpp"

#include <algorithm>

#include <emmintrin.h>

namespace tandro {

namespace {

// Frames of a clip too short to give one full onset frame at the end of the signal.
constexpr int64_t framesPastLastStart = onsetFrameLength / onsetHop - 1;

// Four working samples of four frames each (the 44100 Hz case), from the 16 half sums at
// `half`: lanes hold samples, so each sample's sum still adds its own frames in order,
// starting from zero, as the one-sample loop does.
void fourSamplesOfFour(const float* half, float* out)
{
    __m128 a = _mm_loadu_ps(half);
    __m128 b = _mm_loadu_ps(half + 4);
    __m128 c = _mm_loadu_ps(half + 8);
    __m128 d = _mm_loadu_ps(half + 12);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    __m128d low = _mm_setzero_pd();
    __m128d high = _mm_setzero_pd();
    for (__m128 frame : {a, b, c, d}) {
        low = _mm_add_pd(low, _mm_cvtps_pd(frame));
        high = _mm_add_pd(high, _mm_cvtps_pd(_mm_movehl_ps(frame, frame)));
    }
    const __m128d width = _mm_set1_pd(4.0);
    low = _mm_div_pd(low, width);
    high = _mm_div_pd(high, width);
    _mm_storeu_ps(out, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
}

} // namespace

OnsetStream::OnsetStream() = default;

void workingSampleSpan(double step, int64_t i, int64_t& lo, int64_t& hi)
{
    lo = int64_t(double(i) * step);
    hi = int64_t(double(i + 1) * step);
    if (hi <= lo)
        hi = lo + 1;
}

double workingSampleStep(int32_t sampleRate)
{
    return double(sampleRate) * onsetStepPerHz;
}

void OnsetStream::begin(int32_t sampleRate, int64_t firstFrame)
{
    // Made on first use, so that a thread started before can make its own meanwhile.
    if (!tables_) {
        tables_ = std::make_unique<OnsetTables>();
        makeOnsetTables(*tables_);
    }
    sampleRate_ = sampleRate;
    step_ = workingSampleStep(sampleRate);
    std::fill(std::begin(previous_), std::end(previous_), 0.0f);
    firstFrame = std::max<int64_t>(firstFrame, 0);
    halves_.clear();
    halfBase_ = firstClipFrame(firstFrame);
    received_ = halfBase_;
    signal_.clear();
    signalBase_ = firstFrame * onsetHop;
    nextSample_ = signalBase_;
    envelope_.clear();
    envelopeBase_ = firstFrame;
}

int64_t OnsetStream::firstClipFrame(int64_t frame) const
{
    int64_t lo = 0;
    int64_t hi = 0;
    sampleSpan(frame * onsetHop, lo, hi);
    return lo;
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
    // Samples are made a few at a time so their sums run side by side: each sample's own
    // sum still adds its frames one by one, in order, as the whole-clip resampler does.
    constexpr int group = 4;
    const float* half = halves_.data() - halfBase_;
    if (step_ == 4.0) {
        // Sample i is frames [4i, 4i + 4) exactly, so whole runs of samples need no spans.
        const int64_t framesIn = frameCount >= 0 ? frameCount : received_;
        const int64_t runs = std::min(limit - nextSample_, framesIn / 4 - nextSample_) / 4;
        if (runs > 0) {
            const size_t made = signal_.size();
            signal_.resize(made + size_t(4 * runs));
            float* out = signal_.data() + made;
            for (int64_t r = 0; r < runs; ++r, out += 4)
                fourSamplesOfFour(half + 4 * (nextSample_ + 4 * r), out);
            nextSample_ += 4 * runs;
        }
    }
    while (nextSample_ < limit) {
        int64_t lo[group];
        int64_t hi[group];
        int ready = 0;
        bool waiting = false;
        for (; ready < group && nextSample_ + ready < limit; ++ready) {
            sampleSpan(nextSample_ + ready, lo[ready], hi[ready]);
            if (frameCount >= 0) {
                hi[ready] = std::min(hi[ready], frameCount);
            } else if (hi[ready] > received_) {
                waiting = true;
                break;
            }
        }
        int64_t width = 0;
        for (int j = 0; j < ready; ++j)
            width = std::max(width, hi[j] - lo[j]);
        double sum[group] = {};
        for (int64_t k = 0; k < width; ++k)
            for (int j = 0; j < ready; ++j)
                if (lo[j] + k < hi[j])
                    sum[j] += double(half[lo[j] + k]);
        for (int j = 0; j < ready; ++j)
            signal_.push_back(lo[j] < hi[j] ? float(sum[j] / double(hi[j] - lo[j])) : 0.0f);
        nextSample_ += ready;
        if (waiting)
            break;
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
    const int64_t done = framesMade();
    int64_t available = made < onsetFrameLength ? 0 : (made - onsetFrameLength) / onsetHop + 1;
    available = std::min(available, limit);
    if (available > done) {
        envelope_.resize(size_t(available - envelopeBase_));
        computeOnsetFlux(*tables_, signal_.data() + (done * onsetHop - signalBase_), available - done, previous_,
                         envelope_.data() + (done - envelopeBase_));
    }
    // Samples before the next frame's start are never read again.
    const int64_t drop = std::clamp<int64_t>(framesMade() * onsetHop - signalBase_, 0, int64_t(signal_.size()));
    if (drop > 0) {
        signal_.erase(signal_.begin(), signal_.begin() + drop);
        signalBase_ += drop;
    }
}

void OnsetStream::finish(int64_t frameCount, std::vector<float>& envelope, double& rate)
{
    envelope.clear();
    rate = emptyEnvelopeRate;
    if (frameCount < onsetMinClipFrames || sampleRate_ <= 0)
        return;
    const int64_t n = int64_t(double(frameCount) / step_);
    if (n < onsetMinWorkingSamples)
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
    if (frames > envelopeBase_) {
        runFrames(frames);
        envelope_.resize(size_t(frames - envelopeBase_));
        envelope.swap(envelope_);
    }
    rate = double(sampleRate_) * onsetValuesPerSample / step_;
    if (envelope.empty())
        rate = emptyEnvelopeRate;
}

} // namespace tandro
