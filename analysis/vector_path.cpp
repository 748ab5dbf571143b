/*
 * Decides which instruction set the kernels run on, from a requested name or from what the
 * processor supports, and hands out the matching table of function pointers. Support is tested
 * when a path is chosen and again when its kernels are fetched, so a path that skipped the choice
 * still gets a table the processor can run.
 */
#include "analysis/vector_path.hpp"

#include "analysis/lane_kernels.hpp"

#include <cstdlib>
#include <cstring>

namespace tandro {

bool vectorPathAvailable(VectorPath path)
{
    switch (path) {
    case VectorPath::Baseline:
        return true;
#if defined(__x86_64__) || defined(__i386__)
    // The compiler's run-time check includes the operating system saving the wide registers.
    case VectorPath::Avx2:
        return __builtin_cpu_supports("avx2");
    case VectorPath::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
#else
    case VectorPath::Avx2:
    case VectorPath::Avx512:
        return false;
#endif
    }
    return false;
}

VectorPath widestVectorPath()
{
    if (vectorPathAvailable(VectorPath::Avx512))
        return VectorPath::Avx512;
    if (vectorPathAvailable(VectorPath::Avx2))
        return VectorPath::Avx2;
    return VectorPath::Baseline;
}

VectorPath vectorPathFor(const char* requested)
{
    VectorPath path = VectorPath::Baseline;
    // The order counts: parsing fills path, which is only then tested. A known name that the
    // processor lacks also ends at the widest path.
    if (requested != nullptr && parseVectorPath(requested, path) && vectorPathAvailable(path))
        return path;
    return widestVectorPath();
}

VectorPath chosenVectorPath()
{
    // The first call sets this, even when threads race to it; changing the variable later has no
    // effect.
    static const VectorPath chosen = vectorPathFor(std::getenv("TANDRO_VECTOR_PATH"));
    return chosen;
}

const char* vectorPathName(VectorPath path)
{
    switch (path) {
    case VectorPath::Baseline:
        return "baseline";
    case VectorPath::Avx2:
        return "avx2";
    case VectorPath::Avx512:
        return "avx512";
    }
    return "baseline";
}

bool parseVectorPath(const char* name, VectorPath& path)
{
    // Names are compared exactly, case included, and name must not be null because strcmp reads
    // it.
    for (VectorPath p : allVectorPaths) {
        if (std::strcmp(name, vectorPathName(p)) == 0) {
            path = p;
            return true;
        }
    }
    return false;
}

const LaneKernels& laneKernels(VectorPath path)
{
#if defined(__SSE2__)
    static constexpr LaneKernels baseline = {VectorPath::Baseline, fftStagesSse2, extremesSse2, nullptr, 0};
#else
    static constexpr LaneKernels baseline = {VectorPath::Baseline, nullptr, nullptr, nullptr, 0};
#endif
    static constexpr LaneKernels avx2 = {VectorPath::Avx2, fftStagesAvx2, extremesAvx2, computeOnsetFluxAvx2, 8};
    static constexpr LaneKernels avx512 = {VectorPath::Avx512, fftStagesAvx512, extremesAvx512,
                                           computeOnsetFluxAvx512, 16};
    if (path == VectorPath::Avx512 && vectorPathAvailable(VectorPath::Avx512))
        return avx512;
    // Avx512 without processor support also lands here: it gets the avx2 table if that is
    // available, else the baseline.
    if (path != VectorPath::Baseline && vectorPathAvailable(VectorPath::Avx2))
        return avx2;
    return baseline;
}

} // namespace tandro
