// float_log_sweep [--all]: compares the wide-vector log of the onset kernels with std::log on
// every float from 1 up to infinity (the flux's inputs), or with --all on every bit pattern,
// for each vector path this processor has. Prints the count of differing results per path
// and exits 1 if any differs. NaN results count as equal whatever their payload.
#include "analysis/lane_kernels.hpp"
#include "analysis/vector_path.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using LogKernel = void (*)(const float*, float*, int64_t);

uint32_t bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    const bool all = argc == 2 && std::strcmp(argv[1], "--all") == 0;
    if (argc > 2 || (argc == 2 && !all)) {
        std::fprintf(stderr, "usage: float_log_sweep [--all]\n");
        return 2;
    }
    const uint64_t first = all ? 0 : bitsOf(1.0f);
    const uint64_t end = all ? (uint64_t(1) << 32) : bitsOf(INFINITY) + uint64_t(1);
    struct Path {
        tandro::VectorPath path;
        LogKernel log;
    };
    const Path paths[] = {{tandro::VectorPath::Avx2, tandro::logFloatsAvx2},
                          {tandro::VectorPath::Avx512, tandro::logFloatsAvx512}};
    constexpr size_t chunk = size_t(1) << 20;
    std::vector<float> x(chunk);
    std::vector<float> wide(chunk);
    int failed = 0;
    for (const Path& p : paths) {
        if (!tandro::vectorPathAvailable(p.path)) {
            std::printf("%s: not available on this processor\n", tandro::vectorPathName(p.path));
            continue;
        }
        uint64_t differing = 0;
        for (uint64_t b0 = first; b0 < end; b0 += chunk) {
            const size_t n = size_t(end - b0 < chunk ? end - b0 : chunk);
            for (size_t i = 0; i < n; ++i) {
                const uint32_t b = uint32_t(b0 + i);
                std::memcpy(&x[i], &b, sizeof b);
            }
            p.log(x.data(), wide.data(), int64_t(n));
            for (size_t i = 0; i < n; ++i) {
                const float library = std::log(x[i]);
                if (bitsOf(library) == bitsOf(wide[i]) || (std::isnan(library) && std::isnan(wide[i])))
                    continue;
                if (++differing <= 10)
                    std::printf("%s: log(%a) = %a, library %a\n", tandro::vectorPathName(p.path),
                                double(x[i]), double(wide[i]), double(library));
            }
        }
        std::printf("%s: %llu of %llu inputs differ\n", tandro::vectorPathName(p.path),
                    (unsigned long long)differing, (unsigned long long)(end - first));
        if (differing != 0)
            failed = 1;
    }
    return failed;
}
