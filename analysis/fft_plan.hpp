// Radix-2 complex FFT in single precision, with its tables made once per size.
// The onset envelope uses 1024 points, the tuning and key estimators 8192. The butterfly
// order is fixed so that results are the same on every machine; the plan's vector path runs
// the same operations on four (SSE2), eight (AVX2) or sixteen (AVX-512) butterflies at once
// where a stage is long enough (fft_plan_lanes.hpp), and every path gives bit-identical
// output.
#pragma once

#include "analysis/vector_path.hpp"

#include <cstdint>
#include <vector>

namespace tandro {

struct FftPlan {
    int32_t size = 0;                // number of points, a power of two
    int32_t bits = 0;                // log2(size)
    std::vector<int32_t> bitReverse; // entry i: i with its `bits` low bits reversed
    std::vector<float> cosTable;     // size / 2 entries: cos(2*pi*j / size), made in double
    std::vector<float> sinTable;     // size / 2 entries: sin(2*pi*j / size), made in double
    // The same twiddles laid out stage by stage (block length L at offset L / 2 - 1:
    // cosTable[k * size / L], then -sinTable[k * size / L] at the same offset in
    // stageSin), so the inner loop reads them contiguously.
    std::vector<float> stageCos;
    std::vector<float> stageSin;
    // Index pairs (i, bitReverse[i]) with i < bitReverse[i], flattened: the exchanges of the
    // reordering step without a test per entry.
    std::vector<int32_t> swapPairs;
    // Instruction set of the butterflies: chosenVectorPath(), or another available one set by
    // a test or benchmark.
    VectorPath path = VectorPath::Baseline;
};

// Fills `plan` for 2^bits points. Returns false (and leaves the plan empty) unless
// 1 <= bits <= 20.
bool makeFftPlan(int32_t bits, FftPlan& plan);

// Forward transform, kernel exp(-2*pi*i*j*k / size), in place on `re` and `im`, each of
// plan.size values. Does nothing for an empty plan.
void forwardTransform(const FftPlan& plan, float* re, float* im);

// The same transform for input already stored in bit-reversed order (entry j of the
// signal at index bitReverse[j]): lets a caller fill the buffers in that order and skip
// the exchanges. Same output, bit for bit, as forwardTransform on the natural order.
void forwardTransformPermuted(const FftPlan& plan, float* re, float* im);

// The same transform without the vector path; kept callable so the two can be compared.
void forwardTransformScalar(const FftPlan& plan, float* re, float* im);

} // namespace tandro
