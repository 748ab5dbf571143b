#include "analysis/onset_envelope.hpp"

#include "analysis/fft_plan.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tandro {

namespace {

constexpr int32_t minClipFrames = 4096;
constexpr int32_t minWorkingSamples = 2048;
constexpr int32_t frameBits = 10;
constexpr int32_t frameLength = 1024;
constexpr int32_t hop = 128;
constexpr int32_t firstBin = 1;
constexpr int32_t lastBin = 511;
constexpr double stepPerHz = 9.070294784580499e-5; // 1 / 11025
constexpr float compression = 12.0f;

float floatFromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Hann window of period 1023; the angle step is the float with bit pattern 3BC9422C.
void makeOnsetWindow(float* w)
{
    const float angleStep = floatFromBits(0x3BC9422Cu);
    w[0] = 0.0f;
    for (int32_t j = 1; j < frameLength; ++j)
        w[j] = 0.5f * (1.0f - std::cos(float(j) * angleStep));
}

} // namespace

void resampleForOnsets(const DecodedClip& clip, std::vector<float>& mono, double& step)
{
    mono.clear();
    step = 0.0;
    if (clip.frameCount < minClipFrames || clip.sampleRate <= 0)
        return;
    if (clip.samples.size() < size_t(clip.frameCount) * 2)
        return;
    const double s = double(clip.sampleRate) * stepPerHz;
    const int64_t n = int64_t(double(clip.frameCount) / s);
    if (n < minWorkingSamples)
        return;
    step = s;
    mono.resize(size_t(n));
    const float* x = clip.samples.data();
    const int64_t frames = clip.frameCount;
    for (int64_t i = 0; i < n; ++i) {
        int64_t lo = int64_t(double(i) * s);
        int64_t hi = int64_t(double(i + 1) * s);
        if (hi <= lo)
            hi = lo + 1;
        if (hi > frames)
            hi = frames;
        if (lo >= hi) {
            mono[size_t(i)] = 0.0f;
            continue;
        }
        double sum = 0.0;
        for (int64_t f = lo; f < hi; ++f)
            sum += double((x[2 * f] + x[2 * f + 1]) * 0.5f);
        mono[size_t(i)] = float(sum / double(hi - lo));
    }
}

void computeOnsetEnvelope(const DecodedClip& clip, std::vector<float>& envelope, double& rate)
{
    envelope.clear();
    rate = emptyEnvelopeRate;
    std::vector<float> mono;
    double step = 0.0;
    resampleForOnsets(clip, mono, step);
    if (mono.empty())
        return;

    FftPlan plan;
    makeFftPlan(frameBits, plan);
    float window[frameLength];
    makeOnsetWindow(window);
    const int32_t* reversed = plan.bitReverse.data();
    float re[frameLength];
    float im[frameLength];
    float previous[lastBin + 1] = {};
    // Compressed magnitudes of a batch of frames. Each frame's flux is a chain of dependent
    // additions in bin order; running the chains of several frames side by side keeps that
    // order within each frame while the processor works on them together.
    constexpr int32_t batch = 4;
    float compressed[batch][lastBin + 1];

    const int64_t n = int64_t(mono.size());
    const int64_t frames = n / hop - 7;
    if (frames > 0)
        envelope.reserve(size_t(frames));
    for (int64_t t0 = 0; t0 < frames; t0 += batch) {
        const int32_t count = int32_t(std::min<int64_t>(batch, frames - t0));
        for (int32_t f = 0; f < count; ++f) {
            const float* x = mono.data() + (t0 + f) * hop;
            // Stored straight into bit-reversed order, which saves the exchanges.
            for (int32_t j = 0; j < frameLength; ++j)
                re[reversed[j]] = x[j] * window[j];
            std::memset(im, 0, sizeof im);
            forwardTransformPermuted(plan, re, im);
            float* a = compressed[f];
            for (int32_t k = firstBin; k <= lastBin; ++k)
                a[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
            for (int32_t k = firstBin; k <= lastBin; ++k)
                a[k] = std::log(compression * a[k] + 1.0f);
        }
        float flux[batch] = {};
        if (count == batch) {
            // Branch-free: a bin that does not grow adds and subtracts +0, which leaves the
            // (never negative) flux unchanged, so every frame gets the same bits as the
            // plain "if it grew" loop below.
            float f0 = 0.0f, f1 = 0.0f, f2 = 0.0f, f3 = 0.0f;
            for (int32_t k = firstBin; k <= lastBin; ++k) {
                const float p = previous[k];
                const float a0 = compressed[0][k];
                const float a1 = compressed[1][k];
                const float a2 = compressed[2][k];
                const float a3 = compressed[3][k];
                f0 = (f0 + (p < a0 ? a0 : 0.0f)) - (p < a0 ? p : 0.0f);
                f1 = (f1 + (a0 < a1 ? a1 : 0.0f)) - (a0 < a1 ? a0 : 0.0f);
                f2 = (f2 + (a1 < a2 ? a2 : 0.0f)) - (a1 < a2 ? a1 : 0.0f);
                f3 = (f3 + (a2 < a3 ? a3 : 0.0f)) - (a2 < a3 ? a2 : 0.0f);
                previous[k] = a3;
            }
            flux[0] = f0;
            flux[1] = f1;
            flux[2] = f2;
            flux[3] = f3;
        } else {
            for (int32_t k = firstBin; k <= lastBin; ++k) {
                float before = previous[k];
                for (int32_t f = 0; f < count; ++f) {
                    const float a = compressed[f][k];
                    if (before < a)
                        flux[f] = (flux[f] + a) - before;
                    before = a;
                }
                previous[k] = before;
            }
        }
        for (int32_t f = 0; f < count; ++f)
            envelope.push_back(flux[f]);
    }
    rate = double(clip.sampleRate) * 0.0078125 / step;
    if (envelope.empty())
        rate = emptyEnvelopeRate;
}

void conditionEnvelope(std::vector<float>& envelope, double rate)
{
    const int64_t n = int64_t(envelope.size());
    if (n <= 7)
        return;
    const int64_t w = std::max<int64_t>(2, int64_t(0.35 * rate));
    std::vector<float> d(static_cast<size_t>(n));
    const float* e = envelope.data();
    for (int64_t k = 0; k < n; ++k) {
        const int64_t lo = std::max<int64_t>(0, k - w);
        const int64_t hi = std::min<int64_t>(n - 1, k + w);
        // Summed afresh for every k: a running sum would round differently.
        double sum = 0.0;
        for (int64_t i = lo; i <= hi; ++i)
            sum += double(e[i]);
        const double mean = sum / double(hi - lo + 1);
        const float diff = float(double(e[k]) - mean);
        d[size_t(k)] = diff < 0.0f ? 0.0f : diff;
    }
    double energy = 0.0;
    for (int64_t k = 0; k < n; ++k)
        energy += double(d[size_t(k)]) * double(d[size_t(k)]);
    const float g = energy > 0.0 ? float(std::sqrt(double(n) / energy)) : 0.0f;
    for (int64_t k = 0; k < n; ++k)
        envelope[size_t(k)] = d[size_t(k)] * g;
}

} // namespace tandro
