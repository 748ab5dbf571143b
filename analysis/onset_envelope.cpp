#include "analysis/onset_envelope.hpp"

#include "analysis/onset_flux.hpp"
#include "analysis/range_runner.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tandro {

namespace {

// The conditioning's local mean spans +-0.35 s: about one beat either side at 86 BPM.
constexpr double conditioningHalfSec = 0.35;
// A narrower local mean would follow the peaks themselves.
constexpr int64_t minConditioningHalfWidth = 2;

} // namespace

void conditionEnvelope(std::vector<float>& envelope, double rate, const RangeRunner* runner)
{
    const int64_t n = int64_t(envelope.size());
    if (n <= int64_t(minConditionedValues))
        return;
    const int64_t w = std::max<int64_t>(minConditioningHalfWidth, int64_t(conditioningHalfSec * rate));
    std::vector<float> d(static_cast<size_t>(n));
    const float* e = envelope.data();
    const auto keep = [&](int64_t k, double sum, int64_t width) {
        const double mean = sum / double(width);
        const float diff = float(double(e[k]) - mean);
        d[size_t(k)] = diff < 0.0f ? 0.0f : diff;
    };
    runRange(runner, n / 2, n, [&](int64_t from, int64_t to) {
        int64_t k = from;
        // Summed afresh for every k, in index order: a running sum would round differently.
        // Away from the ends four windows of the same width run side by side, each its own sum.
        for (; k < to; ++k) {
            if (k >= w && k + 3 + w <= n - 1 && k + 3 < to) {
                double sum[4] = {};
                const float* x = e + (k - w);
                for (int64_t i = 0; i <= 2 * w; ++i) {
                    sum[0] += double(x[i]);
                    sum[1] += double(x[i + 1]);
                    sum[2] += double(x[i + 2]);
                    sum[3] += double(x[i + 3]);
                }
                for (int j = 0; j < 4; ++j)
                    keep(k + j, sum[j], 2 * w + 1);
                k += 3;
                continue;
            }
            const int64_t lo = std::max<int64_t>(0, k - w);
            const int64_t hi = std::min<int64_t>(n - 1, k + w);
            double sum = 0.0;
            for (int64_t i = lo; i <= hi; ++i)
                sum += double(e[i]);
            keep(k, sum, hi - lo + 1);
        }
    });
    double energy = 0.0;
    for (int64_t k = 0; k < n; ++k)
        energy += double(d[size_t(k)]) * double(d[size_t(k)]);
    const float g = energy > 0.0 ? float(std::sqrt(double(n) / energy)) : 0.0f;
    for (int64_t k = 0; k < n; ++k)
        envelope[size_t(k)] = d[size_t(k)] * g;
}

} // namespace tandro
