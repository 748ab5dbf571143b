#include "pipeline/tempo_in_use.hpp"

#include "analysis/beat_level.hpp"
#include "analysis/onset_grid.hpp"
#include "analysis/tempo_range.hpp"

#include <algorithm>
#include <cmath>

namespace tandro {

namespace {

// Beats a loop cut to whole bars holds: 1, 2, 4, 8, 16 bars of four; 1, 2, 4, 8 bars of three.
constexpr int loopBeatCounts[] = {3, 4, 6, 8, 12, 16, 24, 32, 64};
// Beats a loop in fives or sevens holds (1, 2, 4, 8 bars of 5/4 or 5/8 counted in quarters or
// eighths, of 7/4 or 7/8, of 15/16 counted in eighths): its beat is counted at either level by
// different players, so the estimate's octave is never sure of it.
constexpr int oddMetreBeatCounts[] = {5, 7, 10, 14, 15, 20, 28, 30, 40, 56, 60};
// How far a candidate may lie from the tempo the length gives: the refined peak's error (under
// 1 % on drum loops of one to four bars) and a few ms of padding; wider, a clip cut a beat's tenth
// past its eighth beat is read as a loop.
constexpr double loopFitTolerance = 0.012;
// How much more the drums must repeat over an odd bar than over one, two or four beats.
constexpr double oddBarMargin = 1.2;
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
// A stated tempo this close to 3:2, 2:3, 3:4 or 4:3 of a confident analysis is another reading
// of the same bars (a swung or triple feel counted another way), not a confirmation.
constexpr double crossRatios[] = {1.5, 2.0 / 3.0, 0.75, 4.0 / 3.0};
// Below this confidence the onset envelope holds no pulse (noise, a held tone, silence): a tempo
// the file states may be used, never called sure.
constexpr float statedEvidenceConfidence = 0.2f;
// The drums' off-beat share (offBeatShare) at which a grid is too slow: kick and snare alternate on
// its beats and off-beats alike.
constexpr float alternatingShare = 0.85f;
// The share at which the drums rule a level out for sure: well past alternatingShare, since hats
// in eighths that reach the mid band bring a slow groove's off-beats near it (kicks on the "and"s
// and bright hats in the mid band: 0.7 to 0.9).
constexpr float surelyAlternatingShare = 0.95f;
// At or above this share of all bands a grid's off-beats hold as much as its beats: no accent tells
// its beats from its off-beats (a bare pulse counted at half its speed).
constexpr float unaccentedShare = 0.95f;
// At or below this share of all bands a grid's off-beats are empty.
constexpr float emptyShare = 0.2f;
// A short drum break (1.4 to 3 s) cut a little long or short fits a whole number of beats only
// within breakFitTolerance; its reading is taken when its onsets keep that tempo's sixteenths
// (their spread at most breakGridSpread sixteenths, at least breakOnsets of them, the fitted tempo
// within breakGridAgreement of the candidate).
constexpr float breakShortestSec = 1.4f;
constexpr float breakLongestSec = 3.0f;
constexpr double breakFitTolerance = 0.05;
constexpr double breakGridSpread = 0.12;
constexpr int breakOnsets = 4;
constexpr double breakGridAgreement = 0.02;
// A break whose length no peak of the autocorrelation fits starts on its grid: the sixteenths its
// hits keep pass within this share of one of the clip's start.
constexpr double breakStartSpread = 0.2;
// The share of the onsets on a grid's thirty-seconds (thirtySecondShare) at which the grid is too
// slow to be the beat: hats rolling or kicks landing between its sixteenths. A slow groove's
// sixteenths, straight or swung, stay near 0 (a player's few ms and the hop's coarseness leave a
// few hundredths), a trap groove read at half its tempo lies near a fifth.
constexpr float finerThanBeatShare = 0.12f;
// The levels a beat is looked for between, BPM (the estimate's own range).
constexpr double slowestLevelBpm = 65.0;
constexpr double fastestLevelBpm = 190.0;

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

// Whether the clip lasts a whole number of beats at `bpm` that only a loop in fives or sevens
// gives. Its start is not asked for: in fifteens a bar starts on the half beat.
bool oddMetreLoop(const TempoEvidence& e, double bpm)
{
    if (!(e.durationSec > 0.0f) || e.durationSec > loopLongestSec)
        return false;
    const double beats = double(e.durationSec) * bpm / 60.0;
    return std::any_of(std::begin(oddMetreBeatCounts), std::end(oddMetreBeatCounts), [&](int count) {
        return relativeGap(beats, double(count)) <= loopFitTolerance;
    });
}

// A band's onsets against themselves `lagSec` on, each value against the largest of the
// three around its partner (a hit's value is rounded to the envelope's grid, so two hits a bar
// apart may lie a value off): the mean product over the overlap; negative when the clip holds
// less than two such spans.
double selfMatch(const std::vector<float>& onsets, double rate, double lagSec)
{
    const double lag = lagSec * rate;
    if (!(lag >= 2.0) || 2.0 * lag > double(onsets.size()) + 1.0)
        return -1.0;
    const size_t l = size_t(std::lround(lag));
    if (l + 1 >= onsets.size())
        return -1.0;
    double sum = 0.0;
    for (size_t i = 0; i + l + 1 < onsets.size(); ++i)
        sum += double(onsets[i]) * double(std::max({onsets[i + l - 1], onsets[i + l], onsets[i + l + 1]}));
    return sum / double(onsets.size() - l - 1);
}

// Whether the kick and the snare repeat over a bar of fives, sevens or fifteens more than over one,
// two or four beats: a steady pulse cut to ten beats by chance is no loop in fives. Each band
// against itself (a kick a beat from a snare is no repeat), the hats left out (even in odd bars
// they tick on every step). Without band onsets nothing tells them apart.
bool repeatsInOddBars(const TempoEvidence& e, double bpm)
{
    if (e.lowOnsets.empty() || e.midOnsets.empty() || !(bpm > 0.0))
        return true;
    const double beat = 60.0 / bpm;
    const auto match = [&](double beats) {
        const double low = selfMatch(e.lowOnsets, e.bandRate, beats * beat);
        const double mid = selfMatch(e.midOnsets, e.bandRate, beats * beat);
        return low < 0.0 || mid < 0.0 ? -1.0 : low + mid;
    };
    double even = 0.0;
    for (const double beats : {1.0, 2.0, 4.0})
        even = std::max(even, match(beats));
    double odd = -1.0;
    for (const double beats : {2.5, 3.5, 5.0, 7.0, 7.5})
        odd = std::max(odd, match(beats));
    return odd > oddBarMargin * even;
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

// Whether the sixteenths the hits keep pass through the clip's start: a break is cut on its grid,
// an excerpt anywhere.
bool gridThroughStart(const OnsetGrid& grid)
{
    const double sixteenth = 15.0 / grid.bpm;
    const double past = std::fmod(grid.startSec, sixteenth) / sixteenth;
    return std::min(past, 1.0 - past) <= breakStartSpread;
}

// The reading of a short break cut a little off its bars: the strongest supported candidate that
// fits the length loosely, starts on a beat and whose onsets keep its sixteenths, else the one
// whole-bar tempo of the length whose sixteenths they keep; at the tempo they keep.
double fitBreak(const TempoEvidence& e)
{
    if (e.durationSec < breakShortestSec || e.durationSec > breakLongestSec)
        return 0.0;
    const size_t n = std::min(e.lowOnsets.size(), e.midOnsets.size());
    if (n == 0)
        return 0.0;
    for (size_t i = 0; i < e.candidates.size(); ++i) {
        if (e.candidates[i].score < loopSupport)
            break;
        const double bpm = e.candidates[i].bpm;
        if (loopTempoNear(bpm, e.durationSec, breakFitTolerance) <= 0.0 || !startsOnBeat(e, i, bpm))
            continue;
        const OnsetGrid grid = fitOnsetGrid(e.lowOnsets.data(), e.midOnsets.data(), int64_t(n), e.bandRate, bpm);
        if (grid.onsets >= breakOnsets && grid.spread <= breakGridSpread && relativeGap(grid.bpm, bpm) <= breakGridAgreement)
            return grid.bpm;
    }
    // No peak of the autocorrelation (which needs several periods) holds. Where the hits count
    // whole sixteenths of the estimate (swung or not), it stays: a steady groove keeps those of
    // many tempos at odd ratios (eighths are three sixteenths at 3:2), and the estimate read it.
    const OnsetGrid own = fitOnsetGrid(e.lowOnsets.data(), e.midOnsets.data(), int64_t(n), e.bandRate, e.detectedBpm);
    if (own.onsets >= breakOnsets && relativeGap(own.bpm, e.detectedBpm) <= breakGridAgreement)
        return 0.0;
    // Otherwise the tempos at which the length is a whole bar's beats, each kept only when the
    // hits' inter-onset intervals keep its sixteenths near it. A faster reading's sixteenths split
    // a slower one's, so more than one may hold: the one at the estimate's own level refines it; a
    // single one outside the estimate's octave family replaces it; one in the family at another
    // octave leaves the estimate (the length says nothing of the octave).
    double other = 0.0;
    int others = 0;
    bool family = false;
    for (const int beats : loopBeatCounts) {
        const double bpm = 60.0 * double(beats) / double(e.durationSec);
        if (bpm < slowestLevelBpm || bpm > fastestLevelBpm)
            continue;
        const OnsetGrid grid = fitOnsetGrid(e.lowOnsets.data(), e.midOnsets.data(), int64_t(n), e.bandRate, bpm);
        if (grid.onsets < breakOnsets || grid.spread > breakGridSpread || relativeGap(grid.bpm, bpm) > breakFitTolerance ||
            !gridThroughStart(grid))
            continue;
        if (relativeGap(grid.bpm, e.detectedBpm) <= statedAgreement)
            return grid.bpm;
        if (sameFamily(grid.bpm, e.detectedBpm, statedAgreement))
            family = true;
        other = grid.bpm;
        ++others;
    }
    return others == 1 && !family ? other : 0.0;
}

bool statedAgrees(const TempoEvidence& e, double stated)
{
    // The default an analysis without an estimate reports backs nothing.
    if (e.analysisConfidence > 0.0f && sameFamily(e.detectedBpm, stated, statedAgreement))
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

// Whether a candidate with rivalScore of the best lies at a ratio to `bpm` that neither an octave
// nor a common metre (3:2, 2:3, 3:4, 4:3, and their octaves) gives.
bool oddlyRivalled(const TempoEvidence& e, double bpm)
{
    for (const TempoCandidate& c : e.candidates) {
        if (c.score < rivalScore || sameFamily(c.bpm, bpm, statedAgreement))
            continue;
        const bool metrical = std::any_of(std::begin(crossRatios), std::end(crossRatios), [&](double r) {
            return sameFamily(c.bpm, r * bpm, statedAgreement);
        });
        if (!metrical)
            return true;
    }
    return false;
}

bool crossReading(double stated, double bpm)
{
    return std::any_of(std::begin(crossRatios), std::end(crossRatios),
                       [&](double r) { return relativeGap(stated, r * bpm) <= statedAgreement; });
}

// The drums' off-beat share at `bpm`, the grid's first beat at `firstBeatSec` when it is 0 or
// more; negative when it cannot be told. The mid band's own share caps it: only a grid whose
// off-beats hold the snare as strongly as its beats is too slow, a syncopated kick is no beat.
float offBeats(const TempoEvidence& e, double bpm, double firstBeatSec)
{
    const size_t n = std::min(e.lowOnsets.size(), e.midOnsets.size());
    if (n == 0)
        return -1.0f;
    float snare = -1.0f;
    const float both =
        offBeatShare(e.lowOnsets.data(), e.midOnsets.data(), int64_t(n), e.bandRate, bpm, firstBeatSec, &snare);
    return both < 0.0f ? both : std::min(both, snare < 0.0f ? 0.0f : snare);
}

// Where a whole-bar loop's first beat lies: its candidate's grid start, or the clip's start when
// the grid starts just before the end of a beat (the loop's first beat a hair before the clip);
// -1 when not known.
double loopStart(const TempoEvidence& e, size_t candidate)
{
    if (candidate >= e.candidateFirstBeatSec.size())
        return -1.0;
    const double first = e.candidateFirstBeatSec[candidate];
    return first <= loopStartSec ? first : 0.0;
}

bool emptyOffBeats(const TempoEvidence& e, double bpm, double firstBeatSec)
{
    const size_t n = std::min({e.lowOnsets.size(), e.midOnsets.size(), e.highOnsets.size()});
    if (n == 0)
        return false;
    // Nothing on the off-beats, nor between them and the beats: a bare pulse, no syncopated groove
    // counted at half its speed.
    for (const double grid : {bpm, 2.0 * bpm}) {
        const float share = offBeatShareOfAll(e.lowOnsets.data(), e.midOnsets.data(), e.highOnsets.data(),
                                              int64_t(n), e.bandRate, grid, firstBeatSec);
        if (!(share >= 0.0f && share <= emptyShare))
            return false;
    }
    return true;
}

// Whether the onsets hold thirty-seconds of `bpm`: the level above is the beat.
bool dividedInEight(const TempoEvidence& e, double bpm, double firstBeatSec)
{
    const size_t n = std::min({e.lowOnsets.size(), e.midOnsets.size(), e.highOnsets.size()});
    if (n == 0)
        return false;
    const float share = thirtySecondShare(e.lowOnsets.data(), e.midOnsets.data(), e.highOnsets.data(), int64_t(n),
                                          e.bandRate, bpm, firstBeatSec);
    return share >= finerThanBeatShare;
}

// Whether the pulse at `bpm` is only the eighths of the level below: nothing at all plays between
// its beats, and every other one of them is accented without kick and snare alternating on them
// (hats in eighths over a slow groove: a beat is seldom left undivided).
bool eighthsOfHalf(const TempoEvidence& e, double bpm, double firstBeatSec)
{
    const size_t n = std::min({e.lowOnsets.size(), e.midOnsets.size(), e.highOnsets.size()});
    if (n == 0)
        return false;
    const float between = offBeatShareOfAll(e.lowOnsets.data(), e.midOnsets.data(), e.highOnsets.data(), int64_t(n),
                                            e.bandRate, bpm, firstBeatSec);
    if (!(between >= 0.0f && between <= emptyShare))
        return false;
    const float accent = offBeatShareOfAll(e.lowOnsets.data(), e.midOnsets.data(), e.highOnsets.data(), int64_t(n),
                                           e.bandRate, 0.5 * bpm, firstBeatSec);
    const float drums = offBeats(e, 0.5 * bpm, firstBeatSec);
    return accent >= 0.0f && accent < unaccentedShare && drums >= 0.0f && drums < alternatingShare;
}

struct Level {
    double bpm = 0.0;
    bool sure = false;   // the drums rule out the levels below and above
    bool refuted = false; // the drums say another level is the beat
};

// The level of the pulse at `bpm` the drums mark as the beat: twice `bpm` when kick and snare
// alternate on its beats and off-beats (and `loopSec`, when above 0, holds a whole-bar loop
// there too). The tempo prior that ordered the candidates has had its say before; it is not sure
// unless the drums rule out both neighbours.
Level beatLevel(const TempoEvidence& e, double bpm, double loopSec, double firstBeatSec)
{
    Level level;
    level.bpm = bpm;
    const float atBpm = offBeats(e, bpm, firstBeatSec);
    bool eighths = false; // the level above taken for the thirty-seconds the onsets hold
    const double up = 2.0 * bpm;
    const bool upFits = up <= fastestLevelBpm && (loopSec <= 0.0 || loopTempoNear(up, loopSec, loopFitTolerance) > 0.0);
    if (atBpm >= alternatingShare) {
        if (!upFits) {
            level.refuted = up <= fastestLevelBpm;
            return level;
        }
        level.bpm = up;
    } else if (upFits && dividedInEight(e, bpm, firstBeatSec)) {
        // Slow grooves roll their hats too, now and then: the level above only, never sure.
        level.bpm = up;
        eighths = true;
    } else if (0.5 * bpm >= slowestLevelBpm &&
               (loopSec <= 0.0 || loopTempoNear(0.5 * bpm, loopSec, loopFitTolerance) > 0.0) &&
               eighthsOfHalf(e, bpm, firstBeatSec)) {
        // The prior's faster reading, but nothing divides its beats: the level below, never sure.
        level.bpm = 0.5 * bpm;
        eighths = true;
    }
    const double below = 0.5 * level.bpm;
    const bool belowRuledOut = below < slowestLevelBpm || offBeats(e, below, firstBeatSec) >= surelyAlternatingShare;
    // Off-beats empty of everything, hats included, rule the level above out (a half-time groove
    // leaves its off-beats to the hats).
    const bool aboveRuledOut = 2.0 * level.bpm > fastestLevelBpm || emptyOffBeats(e, level.bpm, firstBeatSec);
    level.sure = belowRuledOut && aboveRuledOut && !eighths;
    return level;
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
    const LoopFit loop = fitLoop(e);
    Level loopLevel;
    if (loop.bpm > 0.0)
        loopLevel = beatLevel(e, loop.bpm, e.durationSec, loopStart(e, loop.candidate));

    const double stated = e.taggedBpm > 0.0f ? e.taggedBpm : e.namedBpm;
    bool contradicted = false;
    if (stated > 0.0) {
        // The analysis's own sure reading: the loop its length and onsets agree on, or a confident
        // estimate. Another count of the same bars stated by the file is kept out.
        const double confident = loop.bpm > 0.0 ? loopLevel.bpm : e.analysisReliable ? double(e.detectedBpm) : 0.0;
        if (confident > 0.0 && !sameFamily(stated, confident, statedAgreement) && crossReading(stated, confident)) {
            out.bpm = float(confident);
            out.source = loop.bpm > 0.0 ? TempoSource::loopLength : TempoSource::analysis;
            out.reliable = false;
            out.keptOutBpm = float(stated);
            return out;
        }
        const double refined = mayBeLoop ? loopTempoNear(stated, e.durationSec, statedRefinement) : 0.0;
        const bool agrees = statedAgrees(e, stated);
        if (agrees || refined > 0.0 || !e.analysisReliable) {
            out.bpm = float(refined > 0.0 ? refined : stated);
            out.source = e.taggedBpm > 0.0f ? TempoSource::tags : TempoSource::fileName;
            // The length alone is arithmetic: a pulse in the onsets has to back the stated tempo.
            out.reliable = agrees && e.analysisConfidence >= statedEvidenceConfidence;
            return out;
        }
        // The file says one thing, a confident analysis another: the analysis stays, unsure.
        contradicted = true;
    }

    if (loop.bpm > 0.0) {
        out.bpm = float(loopLevel.bpm);
        out.source = TempoSource::loopLength;
        // A reading as strong at a ratio no common metre gives (5:3, 5:4: a loop in fives or
        // fifteens) says the length may hold another count of beats than the bands judged.
        out.reliable = loopLevel.sure && !contradicted && !oddlyRivalled(e, loopLevel.bpm);
        return out;
    }
    if (!contradicted) {
        const double breakBpm = fitBreak(e);
        if (breakBpm > 0.0) {
            // The length only loosely: not sure.
            out.bpm = float(breakBpm);
            out.source = TempoSource::loopLength;
            out.reliable = false;
            return out;
        }
    }
    // Thirty-seconds of the estimate in the onsets: the level above is the beat.
    if (!contradicted && 2.0 * double(e.detectedBpm) <= fastestLevelBpm && dividedInEight(e, e.detectedBpm, -1.0)) {
        out.bpm = 2.0f * e.detectedBpm;
        out.reliable = false;
        return out;
    }
    if (contradicted || (e.durationSec > 0.0f && e.durationSec < shortClipSec && rivalled(e)))
        out.reliable = false;
    // The drums mark another level as the beat: the estimate's octave is in doubt.
    if (out.reliable) {
        const Level level = beatLevel(e, e.detectedBpm, 0.0, -1.0);
        if (level.refuted || level.bpm != double(e.detectedBpm))
            out.reliable = false;
    }
    // A loop in fives or sevens: counted in eighths or in quarters alike.
    if (out.reliable && oddMetreLoop(e, e.detectedBpm) && repeatsInOddBars(e, e.detectedBpm))
        out.reliable = false;
    return out;
}

} // namespace tandro
