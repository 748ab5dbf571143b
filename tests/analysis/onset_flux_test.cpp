#include "analysis/onset_envelope.hpp"
#include "analysis/onset_flux.hpp"
#include "analysis/lane_kernels.hpp"
#include "analysis/vector_path.hpp"
#include "reference/whole_clip_onsets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using namespace tandro;

namespace {

uint32_t bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

float floatOf(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// Same bits, or both NaN (a NaN's payload depends on operand order, which no path promises).
bool sameFloat(float a, float b)
{
    return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b));
}

using FluxKernel = void (*)(const OnsetTables&, const float*, int64_t, float*, float*);
using LogKernel = void (*)(const float*, float*, int64_t);

struct WidePath {
    VectorPath path;
    FluxKernel flux;
    LogKernel log;
};

void PrintTo(const WidePath& p, std::ostream* os)
{
    *os << vectorPathName(p.path);
}

std::string pathName(const testing::TestParamInfo<WidePath>& info)
{
    return vectorPathName(info.param.path);
}

// Deterministic values in [-amplitude, amplitude).
std::vector<float> noise(size_t count, uint32_t seed, float amplitude)
{
    std::vector<float> v(count);
    uint32_t s = seed;
    for (float& x : v) {
        s = s * 1664525u + 1013904223u;
        x = amplitude * float(int32_t(s >> 8) - (1 << 23)) / float(1 << 23);
    }
    return v;
}

// The working signal of a real clip: clicks over a chord, through the onset resampler.
std::vector<float> resampledClicks(int32_t sampleRate, double seconds)
{
    DecodedClip clip;
    clip.sampleRate = sampleRate;
    clip.frameCount = int32_t(seconds * sampleRate);
    clip.samples.resize(size_t(clip.frameCount) * 2);
    const int32_t beat = int32_t(sampleRate * 60.0 / 128.0);
    for (int32_t i = 0; i < clip.frameCount; ++i) {
        const double t = double(i) / sampleRate;
        const int32_t since = i % beat;
        const double click = 0.7 * std::exp(-double(since) / (0.005 * sampleRate)) *
                             std::sin(6.283185307179586 * 1500.0 * since / sampleRate);
        const double pad = 0.1 * (std::sin(6.283185307179586 * 220.0 * t) +
                                  std::sin(6.283185307179586 * 261.63 * t));
        clip.samples[size_t(2 * i)] = float(pad + click);
        clip.samples[size_t(2 * i + 1)] = float(0.8 * pad + click);
    }
    std::vector<float> mono;
    double step = 0.0;
    resampleForOnsets(clip, mono, step);
    return mono;
}

int64_t framesIn(const std::vector<float>& signal)
{
    return (int64_t(signal.size()) - onsetFrameLength) / onsetHop + 1;
}

struct FluxResult {
    std::vector<float> flux;
    std::vector<float> previous;
};

// Runs `kernel` over the frames in pieces of the given sizes (the last piece takes the rest).
FluxResult runFlux(FluxKernel kernel, const OnsetTables& tables, const std::vector<float>& signal,
                   const std::vector<int64_t>& pieces)
{
    const int64_t frames = framesIn(signal);
    FluxResult r;
    r.flux.assign(size_t(frames), -1.0f);
    r.previous.assign(size_t(onsetLastBin + 1), 0.0f);
    int64_t done = 0;
    for (size_t p = 0; done < frames; ++p) {
        const int64_t n = p < pieces.size() ? std::min(pieces[p], frames - done) : frames - done;
        kernel(tables, signal.data() + done * onsetHop, n, r.previous.data(), r.flux.data() + done);
        done += n;
    }
    return r;
}

void expectSameResult(const FluxResult& expected, const FluxResult& actual, const std::string& what)
{
    ASSERT_EQ(expected.flux.size(), actual.flux.size()) << what;
    for (size_t i = 0; i < expected.flux.size(); ++i)
        ASSERT_TRUE(sameFloat(expected.flux[i], actual.flux[i]))
            << what << " frame " << i << ": " << expected.flux[i] << " vs " << actual.flux[i];
    for (size_t k = 0; k < expected.previous.size(); ++k)
        ASSERT_TRUE(sameFloat(expected.previous[k], actual.previous[k])) << what << " bin " << k;
}

struct SignalCase {
    const char* name;
    std::vector<float> samples;
};

std::vector<SignalCase> signalCases()
{
    std::vector<SignalCase> cases;
    cases.push_back({"clicks over a chord", resampledClicks(44100, 6.0)});
    cases.push_back({"noise", noise(size_t(onsetFrameLength + 40 * onsetHop), 11u, 1.0f)});
    cases.push_back({"silence", std::vector<float>(size_t(onsetFrameLength + 20 * onsetHop), 0.0f)});
    // Squares overflow to infinity: infinite magnitudes, and NaN where inf - inf meets.
    cases.push_back({"overflowing", noise(size_t(onsetFrameLength + 19 * onsetHop), 5u, 3e19f)});
    std::vector<float> withNan = noise(size_t(onsetFrameLength + 18 * onsetHop), 9u, 0.5f);
    withNan[size_t(3 * onsetHop + 7)] = std::numeric_limits<float>::quiet_NaN();
    cases.push_back({"one NaN sample", withNan});
    // A single frame, and frame counts on either side of the lane widths.
    for (int64_t frames : {1, 7, 8, 9, 15, 16, 17, 33})
        cases.push_back({"short run",
                         noise(size_t(onsetFrameLength + (frames - 1) * onsetHop), uint32_t(frames), 0.3f)});
    return cases;
}

class WideOnsetFlux : public testing::TestWithParam<WidePath> {
protected:
    void SetUp() override
    {
        if (!vectorPathAvailable(GetParam().path))
            GTEST_SKIP() << vectorPathName(GetParam().path) << " is not available on this processor";
    }
};

} // namespace

// The wide paths must give every frame the bits the baseline gives, or results would depend
// on the machine; splitting a run anywhere must not change them either.
TEST_P(WideOnsetFlux, SameBitsAsTheBaselineWhereverARunIsSplit)
{
    OnsetTables tables;
    makeOnsetTables(tables);
    tables.path = VectorPath::Baseline;
    tables.plan.path = VectorPath::Baseline;
    const std::vector<std::vector<int64_t>> splits = {{}, {1, 1, 3}, {5, 16, 2}, {17, 8}};
    for (const SignalCase& c : signalCases()) {
        const FluxResult expected = runFlux(computeOnsetFlux, tables, c.samples, {});
        for (const std::vector<int64_t>& split : splits) {
            const FluxResult actual = runFlux(GetParam().flux, tables, c.samples, split);
            expectSameResult(expected, actual, std::string(c.name) + ", split in " +
                                                   std::to_string(split.size() + 1));
        }
    }
}

// Tables that ask for the path route the work to it (short runs and tails partly to the
// baseline), with the same bits.
TEST_P(WideOnsetFlux, TablesChooseThePath)
{
    OnsetTables tables;
    makeOnsetTables(tables);
    const std::vector<float> signal = resampledClicks(22050, 3.0);
    tables.path = VectorPath::Baseline;
    tables.plan.path = VectorPath::Baseline;
    const FluxResult expected = runFlux(computeOnsetFlux, tables, signal, {});
    tables.path = GetParam().path;
    tables.plan.path = GetParam().path;
    const std::vector<std::vector<int64_t>> splits = {{}, {1, 2, 3, 4, 5, 6, 7, 9, 21, 16, 35}};
    for (const std::vector<int64_t>& split : splits)
        expectSameResult(expected, runFlux(computeOnsetFlux, tables, signal, split),
                         "through the tables, split in " + std::to_string(split.size() + 1));
}

// Every float from 1 up at a stride, and the whole binade [1, 2) where most of the flux's
// inputs lie; tools/float_log_sweep checks all of them.
TEST_P(WideOnsetFlux, LogMatchesTheLibrary)
{
    std::vector<float> x;
    for (uint32_t b = bitsOf(1.0f); b < 0x7f800000u; b += 509)
        x.push_back(floatOf(b));
    for (uint32_t b = bitsOf(1.0f); b < bitsOf(2.0f); ++b)
        x.push_back(floatOf(b));
    // Inputs the flux never makes, answered as the library answers them.
    const float specials[] = {0.0f, -0.0f, -1.0f, 1e-40f, std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.5f, 0.7f};
    x.insert(x.end(), std::begin(specials), std::end(specials));
    x.push_back(0.25f); // a count that is no multiple of the lane width
    std::vector<float> y(x.size());
    GetParam().log(x.data(), y.data(), int64_t(x.size()));
    size_t mismatches = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        if (!sameFloat(y[i], std::log(x[i])) && ++mismatches <= 5)
            ADD_FAILURE() << "log(" << std::hexfloat << x[i] << ") = " << y[i] << ", library "
                          << std::log(x[i]);
    }
    EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, WideOnsetFlux,
                         testing::Values(WidePath{VectorPath::Avx2, computeOnsetFluxAvx2, logFloatsAvx2},
                                         WidePath{VectorPath::Avx512, computeOnsetFluxAvx512,
                                                  logFloatsAvx512}),
                         pathName);

TEST(VectorPath, NamesRoundTrip)
{
    for (VectorPath p : allVectorPaths) {
        VectorPath parsed = VectorPath::Baseline;
        ASSERT_TRUE(parseVectorPath(vectorPathName(p), parsed)) << vectorPathName(p);
        EXPECT_EQ(parsed, p);
    }
    VectorPath unchanged = VectorPath::Avx2;
    for (const char* bad : {"", "AVX2", "sse2", "avx5120"}) {
        EXPECT_FALSE(parseVectorPath(bad, unchanged)) << bad;
        EXPECT_EQ(unchanged, VectorPath::Avx2) << bad;
    }
}

TEST(VectorPath, ChosenPathIsAvailable)
{
    EXPECT_TRUE(vectorPathAvailable(VectorPath::Baseline));
    EXPECT_TRUE(vectorPathAvailable(widestVectorPath()));
    EXPECT_TRUE(vectorPathAvailable(chosenVectorPath()));
    OnsetTables tables;
    makeOnsetTables(tables);
    EXPECT_EQ(tables.path, chosenVectorPath());
    // Nothing wider than the widest is available.
    for (VectorPath p : allVectorPaths) {
        if (int32_t(p) > int32_t(widestVectorPath())) {
            EXPECT_FALSE(vectorPathAvailable(p)) << vectorPathName(p);
        }
    }
}

TEST(VectorPath, RequestedPathWhenAvailableElseTheWidest)
{
    const VectorPath widest = widestVectorPath();
    EXPECT_EQ(vectorPathFor(nullptr), widest);
    EXPECT_EQ(vectorPathFor(""), widest);
    EXPECT_EQ(vectorPathFor("fastest"), widest);
    EXPECT_EQ(vectorPathFor("baseline"), VectorPath::Baseline);
    for (VectorPath p : {VectorPath::Avx2, VectorPath::Avx512})
        EXPECT_EQ(vectorPathFor(vectorPathName(p)), vectorPathAvailable(p) ? p : widest) << vectorPathName(p);
}

// Each path's kernels are its own instruction set's: a table entry naming a wider set's kernel
// would pass every comparison on a processor that has both, and fault on one that has not.
TEST(VectorPath, KernelsOfThePathOrOfTheWidestNarrowerOneAvailable)
{
    using FftKernel = void (*)(const FftPlan&, float*, float*);
    using ExtremesKernel = void (*)(const float*, int64_t, float&, float&);
    struct Case {
        VectorPath path;
        FftKernel fft;
        ExtremesKernel extremes;
        FluxKernel flux;
        int32_t fluxFrames;
    };
    const Case cases[] = {
        {VectorPath::Baseline, fftStagesSse2, extremesSse2, nullptr, 0},
        {VectorPath::Avx2, fftStagesAvx2, extremesAvx2, computeOnsetFluxAvx2, 8},
        {VectorPath::Avx512, fftStagesAvx512, extremesAvx512, computeOnsetFluxAvx512, 16},
    };
    for (const Case& asked : cases) {
        const Case* expected = &cases[0];
        for (const Case& c : cases)
            if (int32_t(c.path) <= int32_t(asked.path) && vectorPathAvailable(c.path))
                expected = &c;
        const LaneKernels& kernels = laneKernels(asked.path);
        const char* name = vectorPathName(asked.path);
        EXPECT_EQ(kernels.path, expected->path) << name;
        EXPECT_EQ(kernels.fftStages, expected->fft) << name;
        EXPECT_EQ(kernels.extremes, expected->extremes) << name;
        EXPECT_EQ(kernels.onsetFlux, expected->flux) << name;
        EXPECT_EQ(kernels.fluxFrames, expected->fluxFrames) << name;
    }
}
