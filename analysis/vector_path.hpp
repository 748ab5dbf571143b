// Which instruction set the analysis kernels run on. Every path computes the same bits from
// the same input; the choice changes only the speed. The widest path the processor and the
// operating system support is taken at run time, so one build runs on any x86-64.
#pragma once

#include <cstdint>

namespace tandro {

enum class VectorPath : int32_t {
    Baseline = 0, // SSE2 and plain code: every x86-64
    Avx2 = 1,     // 8 float lanes
    Avx512 = 2,   // 16 float lanes (AVX-512 F and DQ)
};

constexpr VectorPath allVectorPaths[] = {VectorPath::Baseline, VectorPath::Avx2, VectorPath::Avx512};

// True when this processor (and its operating system) can run `path`.
bool vectorPathAvailable(VectorPath path);

// The widest available path.
VectorPath widestVectorPath();

// The path named by `requested` (a vectorPathName) when it is available, else the widest
// available one; null or an unknown name also gives the widest.
VectorPath vectorPathFor(const char* requested);

// The path the analysis uses: vectorPathFor the environment variable TANDRO_VECTOR_PATH, which
// lets a benchmark or an end-to-end test run every path in one build. Read once per process.
VectorPath chosenVectorPath();

// "baseline", "avx2", "avx512".
const char* vectorPathName(VectorPath path);

// Parses a name given by vectorPathName; false (path unchanged) for anything else.
bool parseVectorPath(const char* name, VectorPath& path);

struct FftPlan;
struct OnsetTables;

// The kernels of one path, each written once over the lane traits (simd_lanes.hpp) and
// compiled once per instruction set.
struct LaneKernels {
    VectorPath path; // the path they run on
    // Every stage of a transform of at least 8 points whose input is in bit-reversed order;
    // null where the build has no vector lanes.
    void (*fftStages)(const FftPlan& plan, float* re, float* im);
    // Lowers `lo` and raises `hi` to the extremes of values [v, v + n), NaNs skipped; null
    // where the build has no vector lanes.
    void (*extremes)(const float* v, int64_t n, float& lo, float& hi);
    // computeOnsetFlux on `fluxFrames` frames at a time; null on the baseline, whose plain
    // loop takes the frames its own way.
    void (*onsetFlux)(const OnsetTables& tables, const float* signal, int64_t count, float* previous,
                      float* flux);
    int32_t fluxFrames;
};

// The kernels of `path` when the processor has it, else of the widest narrower path it has:
// a path set by hand on a processor without it falls back rather than faulting.
const LaneKernels& laneKernels(VectorPath path);

} // namespace tandro
