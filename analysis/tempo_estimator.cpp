#include "analysis/tempo_estimator.hpp"

#include "analysis/onset_envelope.hpp"
#include "analysis/range_runner.hpp"

#include <algorithm>
#include <cmath>

namespace tandro {

namespace {

// Fewer envelope values (about 1.1 s) hold too few beats for an autocorrelation.
constexpr int64_t minEnvelopeValues = 96;
// An envelope with less energy than this is silence: no tempo.
constexpr double minEnergy = 1e-6;
// How much the correlation at two and three beat periods backs a candidate period.
constexpr float secondHarmonicWeight = 0.55f;
constexpr float thirdHarmonicWeight = 0.3f;
// Log-Gaussian of 0.85 octave around priorCentreBpm, floor 0.2.
// The likeliest tempo before the envelope says anything, as when it says nothing at all.
constexpr double priorCentreBpm = defaultTempoBpm;
constexpr double priorSharpness = 1.0 / (2.0 * 0.85 * 0.85);
constexpr double priorPeak = 0.8;  // prior = priorPeak * gaussian + priorFloor, 1 at the centre
constexpr double priorFloor = 0.2; // no tempo in range is ruled out entirely
constexpr double inverseCentre = 1.0 / priorCentreBpm;
constexpr double log2e = 1.4426950408889634;
// The shortest lag scored, in seconds of envelope: 0.3 s is 200 BPM.
constexpr double shortestBeatSec = 0.3;
// The lag's parabolic refinement and the phase search need this many values beyond it.
constexpr int64_t minLagSpan = 4;
constexpr double slowestBpm = 65.0;
constexpr double fastestBpm = 190.0;
static_assert(slowestBpm >= minTempoBpm && fastestBpm <= maxTempoBpm,
              "every estimate is a tempo a slot may hold and a session may restore");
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

double tempoPrior(double bpm)
{
    const double octaves = std::log(bpm * inverseCentre) * log2e;
    return priorPeak * std::exp(-priorSharpness * (octaves * octaves)) + priorFloor;
}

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

float estimateBeatPhase(const float* e, int64_t n, double rate, double tempoBpm)
{
    if (n <= 0 || rate <= 0.0 || !(tempoBpm > 0.0))
        return 0.0f;
    const double period = 60.0 * rate / tempoBpm;
    if (!(period >= 2.0))
        return 0.0f;
    const int64_t best = bestCombOffset(e, n, period);
    if (best >= n)
        return 0.0f;
    return reduceBeatPhase(float(peakNear(e, n, best) / rate));
}

float estimateFirstBeat(const float* e, int64_t n, double rate, double tempoBpm)
{
    if (n <= 0 || rate <= 0.0 || !(tempoBpm > 0.0))
        return 0.0f;
    const double period = 60.0 * rate / tempoBpm;
    if (!(period >= 2.0))
        return 0.0f;
    const int64_t best = bestCombOffset(e, n, period);
    if (best >= n)
        return 0.0f;
    // The comb's second tooth, one beat in, when the envelope holds it with its neighbours: the
    // first may have its flux peak cut off by the clip's start, or masked by the first value's,
    // which has no frame before it to grow from.
    const int64_t second = int64_t(double(best) + period + 0.5);
    const double position = second + 2 < n ? peakNear(e, n, second) - period : peakNear(e, n, best);
    const double periodSec = 60.0 / tempoBpm;
    double first = std::fmod(position / rate + attackLeadSec, periodSec);
    if (first < 0.0)
        first += periodSec;
    const float firstBeat = float(first);
    // Rounded up to a whole period, it is the beat at 0.
    return double(firstBeat) < periodSec ? firstBeat : 0.0f;
}

int64_t beatCombOffset(const float* e, int64_t n, double period)
{
    return n > 0 && period >= 1.0 ? bestCombOffset(e, n, period) : 0;
}

double attackSecNear(const float* e, int64_t n, double rate, int64_t value)
{
    if (n <= 0 || !(rate > 0.0))
        return 0.0;
    return peakNear(e, n, std::clamp<int64_t>(value, 0, n - 1)) / rate + attackLeadSec;
}

float estimateTempo(const float* e, int64_t n, double rate, float& confidence, float& beatPhaseSec,
                    const RangeRunner* runner, float* firstBeatSec)
{
    confidence = 0.0f;
    beatPhaseSec = 0.0f;
    if (firstBeatSec != nullptr)
        *firstBeatSec = 0.0f;
    const float noTempo = defaultTempoBpm;
    if (e == nullptr || n < minEnvelopeValues || !(rate > 0.0))
        return noTempo;

    const int64_t minLag = std::max<int64_t>(2, int64_t(std::floor(shortestBeatSec * rate)));
    const int64_t maxScored = int64_t(std::ceil(rate));
    const int64_t maxLag = 3 * maxScored + 2 < n ? 3 * maxScored : n - 3;
    if (minLag + minLagSpan >= maxLag)
        return noTempo;

    double energy = 0.0;
    for (int64_t i = 0; i < n; ++i)
        energy += double(e[i]) * double(e[i]);
    if (energy < minEnergy)
        return noTempo;
    const double meanSq = energy / double(n);

    std::vector<float> acf(static_cast<size_t>(maxLag + 1), 0.0f);
    // Four lags at a time from minLag, so their sums run side by side; each lag still adds
    // its own products one by one, in order. The lags left over go one at a time.
    const int64_t groups = (maxLag - minLag + 1) / 4;
    const int64_t singles = minLag + 4 * groups;
    const auto lagGroups = [&](int64_t from, int64_t to) {
        for (int64_t g = from; g < to; ++g) {
            const int64_t l = minLag + 4 * g;
            double sum[4] = {};
            const int64_t shared = n - l - 3;
            for (int64_t i = 0; i < shared; ++i) {
                const double a = double(e[i]);
                sum[0] += a * double(e[i + l]);
                sum[1] += a * double(e[i + l + 1]);
                sum[2] += a * double(e[i + l + 2]);
                sum[3] += a * double(e[i + l + 3]);
            }
            for (int k = 0; k < 3; ++k)
                for (int64_t i = shared; i < n - l - k; ++i)
                    sum[k] += double(e[i]) * double(e[i + l + k]);
            for (int k = 0; k < 4; ++k)
                acf[size_t(l + k)] = float(sum[k] / double(n - l - k));
        }
    };
    runRange(runner, groups / 2, groups, lagGroups);
    for (int64_t l = singles; l <= maxLag; ++l) {
        double sum = 0.0;
        const float* a = e;
        const float* b = e + l;
        const int64_t count = n - l;
        for (int64_t i = 0; i < count; ++i)
            sum += double(a[i]) * double(b[i]);
        acf[size_t(l)] = float(sum / double(count));
    }

    float bestScore = -1e30f;
    int64_t best = minLag;
    for (int64_t l = minLag; l <= maxScored; ++l) {
        float s = acf[size_t(l)];
        if (2 * l <= maxLag)
            s = s + secondHarmonicWeight * acf[size_t(2 * l)];
        if (3 * l <= maxLag)
            s = s + thirdHarmonicWeight * acf[size_t(3 * l)];
        const double bpm = 60.0 * rate / double(l);
        const float score = float(tempoPrior(bpm) * double(s));
        if (score > bestScore) {
            bestScore = score;
            best = l;
        }
    }

    double lag = double(best);
    if (best > minLag && best < maxScored) {
        const float y0 = acf[size_t(best - 1)];
        const float y1 = acf[size_t(best)];
        const float y2 = acf[size_t(best + 1)];
        const float den = (y0 + y2) - 2.0f * y1;
        if (std::fabs(den) > 1e-9f) {
            const float delta = (y0 - y2) * 0.5f / den;
            if (delta > -1.0f && delta < 1.0f)
                lag = double(best) + double(delta);
        }
    }

    double tempo = 60.0 * rate / lag;
    while (tempo < slowestBpm)
        tempo *= 2.0;
    while (tempo > fastestBpm)
        tempo *= 0.5;

    if (meanSq > 1e-9) {
        const double ratio = double(acf[size_t(best)]) / meanSq;
        double c = ratio >= fullConfidenceRatio ? 1.0 : confidenceScale * ratio;
        if (c < 0.0)
            c = 0.0;
        confidence = float(c);
    }

    beatPhaseSec = estimateBeatPhase(e, n, rate, tempo);
    if (firstBeatSec != nullptr)
        *firstBeatSec = estimateFirstBeat(e, n, rate, tempo);
    return float(tempo);
}

float estimateTempo(const std::vector<float>& envelope, double rate, float& confidence,
                    float& beatPhaseSec, const RangeRunner* runner, float* firstBeatSec)
{
    return estimateTempo(envelope.data(), int64_t(envelope.size()), rate, confidence, beatPhaseSec, runner,
                         firstBeatSec);
}

void tempoOfEnvelope(std::vector<float>& envelope, double rate, float& tempo, float& confidence, float& phase,
                     const RangeRunner* runner, float* firstBeatSec)
{
    tempo = defaultTempoBpm;
    confidence = 0.0f;
    phase = 0.0f;
    if (firstBeatSec != nullptr)
        *firstBeatSec = 0.0f;
    if (envelope.empty())
        return;
    if (envelope.size() > minConditionedValues)
        conditionEnvelope(envelope, rate, runner);
    tempo = estimateTempo(envelope, rate, confidence, phase, runner, firstBeatSec);
}

} // namespace tandro
