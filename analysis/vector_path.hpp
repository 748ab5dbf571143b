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

} // namespace tandro
