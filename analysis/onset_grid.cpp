#include "analysis/onset_grid.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tandro {

namespace {

constexpr double hitShare = 1.0 / 3.0;
constexpr double shortestGapSec = 0.06;

} // namespace

OnsetGrid fitOnsetGrid(const float* low, const float* mid, int64_t n, double rate, double bpm)
{
    OnsetGrid grid;
    if (low == nullptr || mid == nullptr || n < 3 || !(rate > 0.0) || !(bpm > 0.0))
        return grid;
    const float lowPeak = *std::max_element(low, low + n);
    const float midPeak = *std::max_element(mid, mid + n);
    std::vector<double> both(size_t(n), 0.0);
    double top = 0.0;
    for (int64_t i = 0; i < n; ++i) {
        both[size_t(i)] = (lowPeak > 0.0f ? low[i] / lowPeak : 0.0) + (midPeak > 0.0f ? mid[i] / midPeak : 0.0);
        top = std::max(top, both[size_t(i)]);
    }
    if (!(top > 0.0))
        return grid;
    // Local peaks above the threshold, the stronger of two too close together kept.
    std::vector<double> times;
    std::vector<double> heights;
    for (int64_t i = 0; i < n; ++i) {
        const double v = both[size_t(i)];
        if (v < hitShare * top || (i > 0 && both[size_t(i - 1)] >= v) || (i + 1 < n && both[size_t(i + 1)] > v))
            continue;
        const double t = double(i) / rate;
        if (!times.empty() && t - times.back() < shortestGapSec) {
            if (v > heights.back()) {
                times.back() = t;
                heights.back() = v;
            }
            continue;
        }
        times.push_back(t);
        heights.push_back(v);
    }
    grid.onsets = int(times.size());
    if (times.size() < 4)
        return grid;
    const double step = 15.0 / bpm;
    // Least squares through (sixteenth, time): the slope is the sixteenth's length.
    double sk = 0.0, st = 0.0, skk = 0.0, skt = 0.0;
    std::vector<double> ks;
    // Each inter-onset interval counted in sixteenths on its own, so that a guess a few per cent off
    // does not add up over the break.
    double k = 0.0;
    for (size_t i = 0; i < times.size(); ++i) {
        const double t = times[i];
        if (i > 0)
            k += std::max(1.0, std::round((t - times[i - 1]) / step));
        ks.push_back(k);
        sk += k;
        st += t;
        skk += k * k;
        skt += k * t;
    }
    const double m = double(times.size());
    const double den = m * skk - sk * sk;
    if (!(den > 0.0))
        return grid;
    const double slope = (m * skt - sk * st) / den;
    const double start = (st - slope * sk) / m;
    if (!(slope > 0.0))
        return grid;
    double squares = 0.0;
    for (size_t i = 0; i < times.size(); ++i) {
        const double off = (times[i] - (start + slope * ks[i])) / slope;
        squares += off * off;
    }
    grid.spread = std::sqrt(squares / m);
    grid.bpm = 15.0 / slope;
    grid.startSec = start;
    return grid;
}

} // namespace tandro
