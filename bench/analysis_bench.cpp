// Cost of analysing a 10-minute 44.1 kHz stereo clip: each stage and the whole chain.
#include "analysis/fft_plan.hpp"
#include "analysis/key_detector.hpp"
#include "analysis/onset_envelope.hpp"
#include "analysis/onset_flux.hpp"
#include "analysis/tempo_candidates.hpp"
#include "analysis/tempo_estimator.hpp"
#include "analysis/tuning_estimator.hpp"
#include "analysis/vector_path.hpp"
#include "analysis/waveform_overview.hpp"
#include "loading/decoded_clip.hpp"
#include "pipeline/analysis_pipeline.hpp"
#include "reference/whole_clip_analysis.hpp"
#include "reference/whole_clip_key.hpp"
#include "reference/whole_clip_onsets.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace tandro;

namespace {

// A-minor chord pad with a decaying click every beat at 124 BPM, slightly different in
// each channel. Made once and shared by every benchmark.
const DecodedClip& tenMinuteClip()
{
    static const DecodedClip clip = [] {
        DecodedClip c;
        c.sampleRate = 44100;
        c.frameCount = 600 * 44100;
        c.samples.resize(size_t(c.frameCount) * 2);
        const double twoPi = 6.283185307179586;
        const double freqs[3] = {220.0, 261.6255653005986, 329.6275569128699};
        double phase[3] = {0.0, 0.0, 0.0};
        const int64_t beat = int64_t(44100.0 * 60.0 / 124.0);
        for (int64_t i = 0; i < c.frameCount; ++i) {
            double pad = 0.0;
            for (int v = 0; v < 3; ++v) {
                pad += 0.15 * std::sin(phase[v]);
                phase[v] += twoPi * freqs[v] / 44100.0;
                if (phase[v] > twoPi)
                    phase[v] -= twoPi;
            }
            const int64_t sinceBeat = i % beat;
            const double click = sinceBeat < 2000 ? 0.6 * std::exp(-double(sinceBeat) / 300.0) *
                                                        std::sin(twoPi * 60.0 * double(sinceBeat) / 44100.0)
                                                  : 0.0;
            c.samples[size_t(2 * i)] = float(pad + click);
            c.samples[size_t(2 * i + 1)] = float(0.9 * pad + click);
        }
        return c;
    }();
    return clip;
}

void BM_OnsetEnvelope(benchmark::State& state)
{
    const DecodedClip& clip = tenMinuteClip();
    std::vector<float> env;
    double rate = 0.0;
    for (auto _ : state) {
        computeOnsetEnvelope(clip, env, rate);
        conditionEnvelope(env, rate);
        benchmark::DoNotOptimize(env.data());
    }
    state.counters["values"] = double(env.size());
}

// The per-frame onset work alone (spectra, log magnitudes, flux) on the clip's working signal,
// on the path given by the argument (a VectorPath); skipped where the processor lacks it.
void BM_OnsetFlux(benchmark::State& state)
{
    const VectorPath path = VectorPath(state.range(0));
    state.SetLabel(vectorPathName(path));
    if (!vectorPathAvailable(path)) {
        state.SkipWithError("not available on this processor");
        return;
    }
    std::vector<float> mono;
    double step = 0.0;
    resampleForOnsets(tenMinuteClip(), mono, step);
    OnsetTables tables;
    makeOnsetTables(tables);
    tables.path = path;
    tables.plan.path = path;
    const int64_t frames = int64_t(mono.size()) / onsetHop - 7;
    std::vector<float> flux(static_cast<size_t>(frames));
    for (auto _ : state) {
        float previous[onsetLastBin + 1] = {};
        computeOnsetFlux(tables, mono.data(), frames, previous, flux.data());
        benchmark::DoNotOptimize(flux.data());
    }
    state.counters["frames"] = double(frames);
}

void BM_Tempo(benchmark::State& state)
{
    const DecodedClip& clip = tenMinuteClip();
    std::vector<float> env;
    double rate = 0.0;
    computeOnsetEnvelope(clip, env, rate);
    conditionEnvelope(env, rate);
    TempoEstimate tempo;
    for (auto _ : state) {
        tempo = estimateTempo(env, rate);
        benchmark::DoNotOptimize(tempo);
    }
    state.counters["bpm"] = tempo.bpm;
    state.counters["confidence"] = tempo.confidence;
    state.counters["phaseSec"] = tempo.beatPhaseSec;
}

// The estimate and its runners-up as a clip whose file states a tempo gets them: both from one
// scoring of the lags, so this costs about what BM_Tempo does.
void BM_TempoWithCandidates(benchmark::State& state)
{
    const DecodedClip& clip = tenMinuteClip();
    std::vector<float> env;
    double rate = 0.0;
    computeOnsetEnvelope(clip, env, rate);
    conditionEnvelope(env, rate);
    size_t candidates = 0;
    for (auto _ : state) {
        const TempoScores scores = scoreTempoLags(env.data(), int64_t(env.size()), rate);
        const TempoEstimate tempo = estimateTempo(scores, env.data(), int64_t(env.size()));
        const std::vector<TempoCandidate> found = tempoCandidatesOf(scores);
        benchmark::DoNotOptimize(tempo);
        candidates = found.size();
    }
    state.counters["candidates"] = double(candidates);
}

void BM_Tuning(benchmark::State& state)
{
    const DecodedClip& clip = tenMinuteClip();
    float tuning = 0.0f;
    for (auto _ : state) {
        tuning = estimateTuning(clip);
        benchmark::DoNotOptimize(tuning);
    }
    state.counters["semitones"] = tuning;
}

// Includes its own tuning estimate.
void BM_Key(benchmark::State& state)
{
    const DecodedClip& clip = tenMinuteClip();
    int32_t root = 0;
    int32_t mode = 0;
    float confidence = 0.0f;
    for (auto _ : state) {
        detectKey(clip, root, mode, confidence);
        benchmark::DoNotOptimize(confidence);
    }
    state.counters["root"] = root;
    state.counters["mode"] = mode;
    state.counters["confidence"] = confidence;
}

void BM_WholeAnalysis(benchmark::State& state)
{
    // The pipeline's own function, so the figure is what a load job spends analysing.
    const DecodedClip& clip = tenMinuteClip();
    for (auto _ : state) {
        ClipAnalysis record{};
        analyzeDecodedClip(clip, record);
        benchmark::DoNotOptimize(record);
    }
}

void BM_WaveformOverview(benchmark::State& state)
{
    // What the stream adds per clip: a decoder block of the channel sums it forms anyway (still
    // in the cache, as in the stream), for every block of the clip. Against BM_WholeAnalysis,
    // the overview's share of the analysis.
    const DecodedClip& clip = tenMinuteClip();
    constexpr int64_t block = 16384;
    std::vector<float> sums(static_cast<size_t>(block));
    const size_t middle = size_t(clip.frameCount / 2);
    for (size_t i = 0; i < sums.size(); ++i)
        sums[i] = clip.samples[2 * (middle + i)] + clip.samples[2 * (middle + i) + 1];
    WaveformOverview overview;
    for (auto _ : state) {
        overview.begin(clip.sampleRate, clip.frameCount);
        for (int64_t at = 0; at < clip.frameCount; at += block)
            overview.addSums(sums.data(), std::min(block, clip.frameCount - at), at);
        benchmark::DoNotOptimize(overview);
    }
}

// One transform of 2^bits points (1024 for the onsets, 8192 for tuning and key) on the path
// given by the first argument, input already in bit-reversed order; skipped where the
// processor lacks the path.
void BM_FftTransform(benchmark::State& state)
{
    const VectorPath path = VectorPath(state.range(0));
    state.SetLabel(vectorPathName(path));
    if (!vectorPathAvailable(path)) {
        state.SkipWithError("not available on this processor");
        return;
    }
    FftPlan plan;
    makeFftPlan(int32_t(state.range(1)), plan);
    plan.path = path;
    const std::vector<float>& samples = tenMinuteClip().samples;
    const std::vector<float> input(samples.begin(), samples.begin() + plan.size);
    std::vector<float> re(input.size());
    std::vector<float> im(input.size());
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), re.begin());
        std::fill(im.begin(), im.end(), 0.0f);
        forwardTransformPermuted(plan, re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
    }
}

} // namespace

BENCHMARK(BM_OnsetEnvelope)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnsetFlux)
    ->Arg(int64_t(VectorPath::Baseline))
    ->Arg(int64_t(VectorPath::Avx2))
    ->Arg(int64_t(VectorPath::Avx512))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FftTransform)
    ->ArgsProduct({{int64_t(VectorPath::Baseline), int64_t(VectorPath::Avx2), int64_t(VectorPath::Avx512)}, {10, 13}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tempo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TempoWithCandidates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tuning)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Key)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeAnalysis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveformOverview)->Unit(benchmark::kMillisecond);
