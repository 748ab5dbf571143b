/*
 * Mixes a clip to mono at the lower working rate, then turns it into the onset envelope. An
 * unusable clip leaves the mono buffer empty, and computeOnsetEnvelope then returns an empty
 * envelope with the fixed fallback rate.
 */
#include "reference/whole_clip_onsets.hpp"

#include "analysis/onset_envelope.hpp"
#include "analysis/onset_flux.hpp"
#include "analysis/onset_stream.hpp"

namespace tandro {

void resampleForOnsets(const DecodedClip& clip, std::vector<float>& mono, double& step)
{
    mono.clear();
    step = 0.0;
    if (clip.frameCount < onsetMinClipFrames || clip.sampleRate <= 0)
        return;
    if (clip.samples.size() < size_t(clip.frameCount) * 2)
        return;
    const double s = workingSampleStep(clip.sampleRate);
    // At 44100 Hz the step is 4, so 10000 frames give 2500 working samples.
    const int64_t n = int64_t(double(clip.frameCount) / s);
    if (n < onsetMinWorkingSamples)
        return;
    step = s;
    mono.resize(size_t(n));
    const float* x = clip.samples.data();
    const int64_t frames = clip.frameCount;
    for (int64_t i = 0; i < n; ++i) {
        int64_t lo = 0;
        int64_t hi = 0;
        workingSampleSpan(s, i, lo, hi);
        if (hi > frames)
            hi = frames;
        // Without this an empty span would divide zero by zero below.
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

    OnsetTables tables;
    makeOnsetTables(tables);
    float previous[onsetLastBin + 1] = {};
    // A frame of 1024 samples spans 8 hops of 128, so the last 7 hop positions start no full
    // frame: 2048 samples give 16 - 7 = 9 values.
    const int64_t frames = int64_t(mono.size()) / onsetHop - 7;
    if (frames > 0) {
        envelope.resize(size_t(frames));
        computeOnsetFlux(tables, mono.data(), frames, previous, envelope.data());
    }
    // A filled mono buffer implies a step above 0, so the division is sound.
    rate = double(clip.sampleRate) * onsetValuesPerSample / step;
    if (envelope.empty())
        rate = emptyEnvelopeRate;
}

} // namespace tandro
