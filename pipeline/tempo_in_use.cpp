#include "pipeline/tempo_in_use.hpp"

#include "analysis/tempo_range.hpp"

#include <cmath>

namespace tandro {

namespace {

// Beats a loop cut to whole bars holds: 1, 2, 4, 8, 16 bars of four; 1, 2, 4, 8 bars of three.
constexpr int loopBeatCounts[] = {3, 4, 6, 8, 12, 16, 24, 32, 64};
// How far a candidate may lie from the tempo the length gives: the refined peak's error (under
// 1 % on drum loops of one to four bars) and a few ms of padding; wider, a clip cut a beat's tenth
// past its eighth beat is read as a loop.
constexpr double loopFitTolerance = 0.012;
// A candidate the length may prefer needs this share of the best peak's score: a weak peak that
// fits the length is a coincidence, not the loop's tempo.
constexpr double loopSupport = 0.5;
// A loop starts on its first beat: the candidate's grid starts within this of the clip's start (or
// of its first beat after it, padding included).
constexpr double loopStartSec = 0.045;
// Clips up to this long whose length fits no candidate are not sure of their tempo when another
// reading rivals the estimate: a 4-bar loop at 70 BPM is 13.7 s.
constexpr float shortClipSec = 14.0f;
// A candidate outside the estimate's octave family with this share of its score is a rival
// reading (a few seconds cut from a break score 2:3 and 3:4 tempos close to the true one; a clean
// click track has none).
constexpr double rivalScore = 0.5;
// A stated tempo agrees with the analysis when a candidate with this share of the best score lies
// within statedAgreement of it, its half or its double.
constexpr double statedSupport = 0.3;
constexpr double statedAgreement = 0.04;
// A rounded stated tempo ("128") is refined by the length when the loop's tempo lies this close.
constexpr double statedRefinement = 0.006;

double relativeGap(double a, double b) { return std::fabs(a / b - 1.0); }

// Whether `a` lies within `tolerance` of `b`, its half or its double.
bool sameFamily(double a, double b, double tolerance)
{
    return relativeGap(a, b) <= tolerance || relativeGap(a, 2.0 * b) <= tolerance || relativeGap(a, 0.5 * b) <= tolerance;
}

// The tempo of the whole-bar loop nearest `bpm` within `tolerance`, 0 when none.
double loopTempoNear(double bpm, double durationSec, double tolerance)
{
    double best = 0.0;
    double bestGap = tolerance;
    for (const int beats : loopBeatCounts) {
        const double t = 60.0 * double(beats) / durationSec;
        const double gap = relativeGap(bpm, t);
        if (gap <= bestGap) {
            bestGap = gap;
            best = t;
        }
    }
    return best;
}

bool startsOnBeat(const TempoEvidence& e, size_t i, double loopBpm)
{
    if (i >= e.candidateFirstBeatSec.size())
        return true; // not known: the length alone decides
    const double first = e.candidateFirstBeatSec[i];
    const double beat = 60.0 / loopBpm;
    return first <= loopStartSec || beat - first <= loopStartSec;
}

struct LoopFit {
    double bpm = 0.0;
    size_t candidate = 0;
};

// The strongest supported candidate at which the clip is a whole-bar loop starting on a beat.
LoopFit fitLoop(const TempoEvidence& e)
{
    LoopFit fit;
    if (!(e.durationSec > 0.0f) || e.durationSec > loopLongestSec)
        return fit;
    for (size_t i = 0; i < e.candidates.size(); ++i) {
        if (e.candidates[i].score < loopSupport)
            break;
        const double bpm = loopTempoNear(e.candidates[i].bpm, e.durationSec, loopFitTolerance);
        if (!(bpm >= minTempoBpm && bpm <= maxTempoBpm))
            continue;
        if (startsOnBeat(e, i, bpm)) {
            fit.bpm = bpm;
            fit.candidate = i;
            return fit;
        }
    }
    return fit;
}

bool statedAgrees(const TempoEvidence& e, double stated)
{
    if (sameFamily(e.detectedBpm, stated, statedAgreement))
        return true;
    for (const TempoCandidate& c : e.candidates)
        if (c.score >= statedSupport && sameFamily(c.bpm, stated, statedAgreement))
            return true;
    return false;
}

// Whether a candidate outside the estimate's octave family comes close to its score.
bool rivalled(const TempoEvidence& e)
{
    for (size_t i = 1; i < e.candidates.size(); ++i)
        if (e.candidates[i].score >= rivalScore &&
            !sameFamily(e.candidates[i].bpm, e.candidates.front().bpm, statedAgreement))
            return true;
    return false;
}

} // namespace

double nearestLoopTempo(double bpm, double durationSec)
{
    if (!(durationSec > 0.0) || durationSec > double(loopLongestSec))
        return 0.0;
    return loopTempoNear(bpm, durationSec, loopFitTolerance);
}

TempoInUse chooseTempoInUse(const TempoEvidence& e)
{
    TempoInUse out;
    out.bpm = e.detectedBpm;
    out.reliable = e.analysisReliable;
    const bool mayBeLoop = e.durationSec > 0.0f && e.durationSec <= loopLongestSec;

    const double stated = e.taggedBpm > 0.0f ? e.taggedBpm : e.namedBpm;
    bool contradicted = false;
    if (stated > 0.0) {
        const double loop = mayBeLoop ? loopTempoNear(stated, e.durationSec, statedRefinement) : 0.0;
        const bool agrees = statedAgrees(e, stated);
        if (agrees || loop > 0.0 || !e.analysisReliable) {
            out.bpm = float(loop > 0.0 ? loop : stated);
            out.source = e.taggedBpm > 0.0f ? TempoSource::tags : TempoSource::fileName;
            out.reliable = agrees || loop > 0.0;
            return out;
        }
        // The file says one thing, a confident analysis another: the analysis stays, unsure.
        contradicted = true;
    }

    const LoopFit loop = fitLoop(e);
    if (loop.bpm > 0.0) {
        out.bpm = float(loop.bpm);
        out.source = TempoSource::loopLength;
        out.reliable = !contradicted;
        return out;
    }
    if (contradicted || (e.durationSec > 0.0f && e.durationSec < shortClipSec && rivalled(e)))
        out.reliable = false;
    return out;
}

} // namespace tandro
