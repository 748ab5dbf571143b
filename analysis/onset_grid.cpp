#include "analysis/onset_grid.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tandro {

namespace {

constexpr double hitShare = 1.0 / 3.0;
constexpr double shortestGapSec = 0.06;
// A swung hit that needs the swing term falls on an odd sixteenth; this many of them, and as many
// on the even ones, before a swing is fitted at all.
constexpr int swungHits = 3;
// The latest an odd sixteenth is played, in sixteenths: three quarters of the pair to the first
// hit, as far as any groove's swing goes.
constexpr double longestSwing = 0.5;

// The onsets' distance from the grid `start` + `slope` * k (the k whose remainder by 2 is `parity`
// `swing` sixteenths late), root mean square, in sixteenths.
double spreadAround(const std::vector<double>& times, const std::vector<double>& ks, double start, double slope,
                    double swing, double parity)
{
    double squares = 0.0;
    for (size_t i = 0; i < times.size(); ++i) {
        const double late = std::fmod(ks[i], 2.0) == parity ? swing : 0.0;
        const double off = (times[i] - (start + slope * (ks[i] + late))) / slope;
        squares += off * off;
    }
    return std::sqrt(squares / double(times.size()));
}

struct SwungFit {
    double start = 0.0, slope = 0.0, late = 0.0; // late: seconds the swung sixteenths are played late
};

// Least squares through (sixteenth, time) with a third term for the k whose remainder by 2 is
// `parity`.
bool fitSwung(const std::vector<double>& times, const std::vector<double>& ks, double parity, SwungFit& fit)
{
    // Normal equations of t = start + slope * k + late * swung.
    double a[3][4] = {};
    for (size_t i = 0; i < times.size(); ++i) {
        const double row[3] = {1.0, ks[i], std::fmod(ks[i], 2.0) == parity ? 1.0 : 0.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                a[r][c] += row[r] * row[c];
            a[r][3] += row[r] * times[i];
        }
    }
    // Gaussian elimination with partial pivoting.
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 3; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        if (!(std::fabs(a[pivot][c]) > 1e-12))
            return false;
        for (int k = 0; k < 4; ++k)
            std::swap(a[c][k], a[pivot][k]);
        for (int r = 0; r < 3; ++r) {
            if (r == c)
                continue;
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < 4; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    fit.start = a[0][3] / a[0][0];
    fit.slope = a[1][3] / a[1][1];
    fit.late = a[2][3] / a[2][2];
    return true;
}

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
    double slope = (m * skt - sk * st) / den;
    double start = (st - slope * sk) / m;
    if (!(slope > 0.0))
        return grid;
    grid.spread = spreadAround(times, ks, start, slope, 0.0, 0.0);
    // Swung hits: the odd sixteenths played late by the same share of a sixteenth. Fitted as a
    // third term only when several hits fall on them and several on the even ones, and taken when
    // it is a delay a groove can have and the hits then lie closer to their grid. The first hit
    // may itself be a late one: the count starts on it, so either parity may be the late one.
    int odd = 0;
    for (const double kk : ks)
        odd += std::fmod(kk, 2.0) != 0.0 ? 1 : 0;
    if (odd >= swungHits && int(ks.size()) - odd >= swungHits) {
        for (const double parity : {1.0, 0.0}) {
            SwungFit swung;
            if (!fitSwung(times, ks, parity, swung) || !(swung.slope > 0.0))
                continue;
            const double delay = swung.late / swung.slope;
            if (!(delay > 0.0 && delay <= longestSwing))
                continue;
            const double spread = spreadAround(times, ks, swung.start, swung.slope, delay, parity);
            if (spread < grid.spread) {
                slope = swung.slope;
                start = swung.start;
                grid.spread = spread;
                grid.swing = delay;
            }
        }
    }
    grid.bpm = 15.0 / slope;
    grid.startSec = start;
    return grid;
}

} // namespace tandro
