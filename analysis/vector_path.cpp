#include "analysis/vector_path.hpp"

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
    if (requested != nullptr && parseVectorPath(requested, path) && vectorPathAvailable(path))
        return path;
    return widestVectorPath();
}

VectorPath chosenVectorPath()
{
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
    for (VectorPath p : allVectorPaths) {
        if (std::strcmp(name, vectorPathName(p)) == 0) {
            path = p;
            return true;
        }
    }
    return false;
}

} // namespace tandro
