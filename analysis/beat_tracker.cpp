#include "analysis/beat_tracker.hpp"

#include <algorithm>
#include <cmath>

namespace tandro {

namespace {

// How hard a spacing other than one beat is paid for: the squared log of its ratio to the beat,
// times this (onset strength in units of its own deviation).
constexpr double tightness = 100.0;
// A beat is looked for between half and twice a period after the one before.
constexpr double shortestGap = 0.5;
constexpr double longestGap = 2.0;
// Where a beat sits relative to its envelope value, as estimateFirstBeat has it: the frame's
// centre four values on, then the attack's lead.
constexpr double frameCentreValues = 4.0;
constexpr double attackLeadSec = 0.0256;

} // namespace

TrackedBeats trackBeats(const float* e, int64_t n, double rate, double bpm)
{
    TrackedBeats out;
    if (e == nullptr || n <= 0 || !(rate > 0.0) || !(bpm > 0.0))
        return out;
    const double period = 60.0 * rate / bpm;
    if (!(period >= 2.0) || double(n) < 2.0 * period)
        return out;
    double mean = 0.0;
    for (int64_t i = 0; i < n; ++i)
        mean += double(e[i]);
    mean /= double(n);
    double var = 0.0;
    for (int64_t i = 0; i < n; ++i)
        var += (double(e[i]) - mean) * (double(e[i]) - mean);
    const double deviation = std::sqrt(var / double(n));
    if (!(deviation > 0.0))
        return out;

    std::vector<double> score(size_t(n), 0.0);
    // Clips are limited far below 2^31 envelope values: the links take half the room.
    std::vector<int32_t> before(size_t(n), -1);
    const int64_t nearest = std::max<int64_t>(1, int64_t(std::lround(shortestGap * period)));
    const int64_t farthest = int64_t(std::lround(longestGap * period));
    // The cost of each spacing, made once.
    std::vector<double> cost(size_t(farthest + 1), 0.0);
    for (int64_t gap = nearest; gap <= farthest; ++gap) {
        const double octaves = std::log(double(gap) / period);
        cost[size_t(gap)] = tightness * octaves * octaves;
    }
    for (int64_t t = 0; t < n; ++t) {
        const double strength = double(e[t]) / deviation;
        double best = 0.0;
        int64_t from = -1;
        for (int64_t tau = std::max<int64_t>(0, t - farthest); tau <= t - nearest; ++tau) {
            const double s = score[size_t(tau)] - cost[size_t(t - tau)];
            if (from < 0 || s > best) {
                best = s;
                from = tau;
            }
        }
        score[size_t(t)] = strength + (from >= 0 && best > 0.0 ? best : 0.0);
        before[size_t(t)] = from >= 0 && best > 0.0 ? int32_t(from) : -1;
    }
    // The last beat: the best score within the last period.
    int64_t last = n - 1;
    for (int64_t t = std::max<int64_t>(0, n - int64_t(std::ceil(period))); t < n; ++t)
        if (score[size_t(t)] > score[size_t(last)])
            last = t;
    std::vector<int64_t> beats;
    for (int64_t t = last; t >= 0; t = before[size_t(t)])
        beats.push_back(t);
    std::reverse(beats.begin(), beats.end());
    for (const int64_t b : beats)
        out.timesSec.push_back(float((double(b) + frameCentreValues) / rate + attackLeadSec));

    const size_t span = size_t(beatsPerTempoSpan);
    for (size_t i = 0; i + span < beats.size(); ++i) {
        const double seconds = double(beats[i + span] - beats[i]) / rate;
        const float tempo = float(60.0 * double(span) / seconds);
        out.slowestBpm = out.slowestBpm == 0.0f ? tempo : std::min(out.slowestBpm, tempo);
        out.fastestBpm = std::max(out.fastestBpm, tempo);
    }
    return out;
}

float snapToTrackedBeat(float sec, const std::vector<float>& beatsSec, double bpm, double startSec)
{
    // The envelope is blind at the clip's start: a grid that starts there knows it from the
    // waveform, which the tracker cannot see.
    if (beatsSec.empty() || !(bpm > 0.0) || double(sec) < startSec)
        return sec;
    const auto after = std::lower_bound(beatsSec.begin(), beatsSec.end(), sec);
    float nearest = after == beatsSec.end() ? beatsSec.back() : *after;
    if (after != beatsSec.begin() && std::fabs(*(after - 1) - sec) < std::fabs(nearest - sec))
        nearest = *(after - 1);
    if (std::fabs(double(nearest) - double(sec)) > snapBeatShare * 60.0 / bpm)
        return sec;
    return double(nearest) < startSec ? 0.0f : nearest;
}

} // namespace tandro
