#include "analysis/tempo_estimator.hpp"

#include "analysis/onset_envelope.hpp"
#include "analysis/range_runner.hpp"

#include <algorithm>
#include <cmath>

namespace tandro {

namespace {

constexpr double confidenceScale = 2.4;
constexpr double fullConfidenceRatio = 1.0 / confidenceScale;
// The flux peaks about four envelope values (46 ms) after the onset itself.
constexpr double peakOffsetValues = 4.0;
constexpr float phaseStepSec = 0.5f;
// The flux peak moved by peakOffsetValues still lies before the attack: on click tracks by 23 to
// 31 ms (27.5 on average), with where the attack falls within a hop of 11.6 ms. The first beat is
// moved by less than the average, so that it mostly lands just before the attack and a trim there
// keeps the attack whole.
constexpr double attackLeadSec = 0.0256;

// The offset (0 .. ceil(period) - 1) of the comb of `period` envelope values that collects the
// largest sum; the smallest of equal ones.
int64_t bestCombOffset(const float* e, int64_t n, double period)
{
    const int64_t offsets = int64_t(std::ceil(period));
    double bestSum = -1e30;
    int64_t best = 0;
    for (int64_t p = 0; p < offsets; ++p) {
        double sum = 0.0;
        for (double t = double(p); t < double(n); t += period) {
            const int64_t i = int64_t(t + 0.5);
            if (i >= n)
                break;
            sum += double(e[i]);
        }
        if (sum > bestSum) {
            bestSum = sum;
            best = p;
        }
    }
    return best;
}

// The beat position, in envelope values, of the comb tooth at value `tooth` (below n): the
// largest value within two of it, refined by the parabola through its neighbours, plus the
// flux's peak offset.
double peakNear(const float* e, int64_t n, int64_t tooth)
{
    int64_t b = tooth;
    float peak = e[b];
    const int64_t from = std::max<int64_t>(0, tooth - 2);
    const int64_t to = std::min<int64_t>(n - 1, tooth + 2);
    for (int64_t i = from; i <= to; ++i) {
        if (e[i] > peak) {
            peak = e[i];
            b = i;
        }
    }

    double pos;
    if (b == 0) {
        pos = peakOffsetValues;
    } else if (b + 1 >= n) {
        pos = double(b) + peakOffsetValues;
    } else {
        const double y0 = e[b - 1];
        const double y1 = e[b];
        const double y2 = e[b + 1];
        const double den = y0 + y2 - 2.0 * y1;
        pos = double(b) + peakOffsetValues;
        if (std::fabs(den) > 1e-9) {
            const double delta = (y0 - y2) * 0.5 / den;
            if (delta > -1.0 && delta < 1.0)
                pos = double(b) + peakOffsetValues + delta;
        }
    }
    return pos;
}

} // namespace

float reduceBeatPhase(float positionSec)
{
    float phase = positionSec;
    while (phase >= phaseStepSec)
        phase -= phaseStepSec;
    return phase;
}

BeatComb beatCombAt(const float* e, int64_t n, double rate, double bpm)
{
    BeatComb comb;
    if (e == nullptr || n <= 0 || rate <= 0.0 || !(bpm > 0.0))
        return comb;
    const double period = 60.0 * rate / bpm;
    if (!(period >= 2.0))
        return comb;
    comb.bpm = bpm;
    comb.period = period;
    comb.offset = bestCombOffset(e, n, period);
    return comb;
}

float beatPhaseOf(const BeatComb& comb, const float* e, int64_t n, double rate)
{
    if (!(comb.period > 0.0) || comb.offset >= n)
        return 0.0f;
    return reduceBeatPhase(float(peakNear(e, n, comb.offset) / rate));
}

float firstBeatOf(const BeatComb& comb, const float* e, int64_t n, double rate)
{
    if (!(comb.period > 0.0) || comb.offset >= n)
        return 0.0f;
    // The comb's second tooth, one beat in, when the envelope holds it with its neighbours: the
    // first may have its flux peak cut off by the clip's start, or masked by the first value's,
    // which has no frame before it to grow from.
    const int64_t second = int64_t(double(comb.offset) + comb.period + 0.5);
    const double position =
        second + 2 < n ? peakNear(e, n, second) - comb.period : peakNear(e, n, comb.offset);
    const double periodSec = 60.0 / comb.bpm;
    double first = std::fmod(position / rate + attackLeadSec, periodSec);
    if (first < 0.0)
        first += periodSec;
    const float firstBeat = float(first);
    // Rounded up to a whole period, it is the beat at 0.
    return double(firstBeat) < periodSec ? firstBeat : 0.0f;
}

float estimateBeatPhase(const float* e, int64_t n, double rate, double tempoBpm)
{
    return beatPhaseOf(beatCombAt(e, n, rate, tempoBpm), e, n, rate);
}

float estimateFirstBeat(const float* e, int64_t n, double rate, double tempoBpm)
{
    return firstBeatOf(beatCombAt(e, n, rate, tempoBpm), e, n, rate);
}

double attackSecNear(const float* e, int64_t n, double rate, int64_t value)
{
    if (n <= 0 || !(rate > 0.0))
        return 0.0;
    return peakNear(e, n, std::clamp<int64_t>(value, 0, n - 1)) / rate + attackLeadSec;
}

TempoEstimate estimateTempo(const TempoScores& scores, const float* e, int64_t n)
{
    TempoEstimate estimate;
    if (scores.empty())
        return estimate;
    const int64_t minLag = scores.minLag;
    const int64_t maxScored = scores.maxScored;
    const double rate = scores.rate;

    float bestScore = -1e30f;
    int64_t best = minLag;
    for (int64_t l = minLag; l <= maxScored; ++l) {
        const float score = scores.score[size_t(l)];
        if (score > bestScore) {
            bestScore = score;
            best = l;
        }
    }

    // The refinement runs on the correlations in single precision, as the scores add them.
    const auto acf = [&](int64_t l) { return float(scores.acf[size_t(l)]); };
    double lag = double(best);
    if (best > minLag && best < maxScored) {
        const float y0 = acf(best - 1);
        const float y1 = acf(best);
        const float y2 = acf(best + 1);
        const float den = (y0 + y2) - 2.0f * y1;
        if (std::fabs(den) > 1e-9f) {
            const float delta = (y0 - y2) * 0.5f / den;
            if (delta > -1.0f && delta < 1.0f)
                lag = double(best) + double(delta);
        }
    }
    const double tempo = tempoOfLag(lag, rate);

    const double meanSq = scores.meanSquare;
    if (meanSq > 1e-9) {
        const double ratio = double(acf(best)) / meanSq;
        double c = ratio >= fullConfidenceRatio ? 1.0 : confidenceScale * ratio;
        if (c < 0.0)
            c = 0.0;
        estimate.confidence = float(c);
    }

    const BeatComb comb = beatCombAt(e, n, rate, tempo);
    estimate.bpm = float(tempo);
    estimate.beatPhaseSec = beatPhaseOf(comb, e, n, rate);
    estimate.firstBeatSec = firstBeatOf(comb, e, n, rate);
    return estimate;
}

TempoEstimate estimateTempo(const float* e, int64_t n, double rate, const RangeRunner* runner)
{
    return estimateTempo(scoreTempoLags(e, n, rate, runner), e, n);
}

TempoEstimate estimateTempo(const std::vector<float>& envelope, double rate, const RangeRunner* runner)
{
    return estimateTempo(envelope.data(), int64_t(envelope.size()), rate, runner);
}

TempoScores scoreEnvelope(std::vector<float>& envelope, double rate, const RangeRunner* runner)
{
    if (envelope.empty())
        return {};
    if (envelope.size() > minConditionedValues)
        conditionEnvelope(envelope, rate, runner);
    return scoreTempoLags(envelope.data(), int64_t(envelope.size()), rate, runner);
}

TempoEstimate tempoOfEnvelope(std::vector<float>& envelope, double rate, const RangeRunner* runner)
{
    const TempoScores scores = scoreEnvelope(envelope, rate, runner);
    return estimateTempo(scores, envelope.data(), int64_t(envelope.size()));
}

} // namespace tandro
