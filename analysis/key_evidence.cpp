#include "analysis/key_evidence.hpp"

#include "analysis/key_profiles.hpp"
#include "analysis/pitch_frame.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tandro {

namespace {

// A0, the piano's lowest note: below it a bass has no pitch worth the name.
constexpr double lowestHz = 27.5;
// C7: as high as the analysis's own key looks.
constexpr double highestHz = 2093.0;
// The bass's band: its fundamentals and first harmonics.
constexpr double bassHighestHz = 160.0;
// Peaks quieter than this (magnitude) are noise, as for the analysis's key.
constexpr float minPeakMagnitude = 1e-5f;
constexpr double minFramePower = 1e-9;
// The bass's least share of a frame's peak power (-20 dB) for the frame to say where the bass is.
constexpr double minBassShare = 0.01;
// A frame's share of each pitch slot, as a whole number: exact sums in any order.
constexpr double fixedScale = 4294967296.0; // 2^32
constexpr double degenerateNorm = 1e-18;
// Temperley's key profiles, from the harmony textbook corpus of Kostka and Payne: the tonic
// triad and the scale weigh more against the other tones than in the probe-tone profiles, which
// fits the plain diatonic harmony of pop and electronic loops better.
constexpr double popMajorProfile[12] = {0.748, 0.060, 0.488, 0.082, 0.670, 0.460, 0.096, 0.715, 0.104, 0.366, 0.057, 0.400};
constexpr double popMinorProfile[12] = {0.712, 0.084, 0.474, 0.618, 0.049, 0.460, 0.105, 0.747, 0.404, 0.067, 0.133, 0.330};
// A bass peak at least this share of the frame's strongest bass peak's power (-10 dB) is a note,
// not the tail of one: the lowest such peak is the frame's bass note.
constexpr double lowestNoteShare = 0.1;
// The keys the tonic decides among: those whose profile fits within this of the best. Wide
// enough for the relative key, the neighbours a fifth away and the parallel key, which the
// notes alone tell apart poorly.
constexpr double candidateFitRange = 0.4;
// What each tonic cue adds to a candidate's fit. The bass's dwelling on the tonic (its share
// against the bass's strongest class), how often the lowest note is the tonic (against the most
// frequent one) and the bass's opening note each settle near ties; the opening chord, the tonic's
// triad, weighs most, as a loop starts on its tonic far more often than anywhere else.
constexpr double bassTonicWeight = 0.1;
constexpr double lowestNoteWeight = 0.1;
constexpr double openingBassWeight = 0.1;
constexpr double openingTriadWeight = 0.4;

// Reliability, calibrated on generated keyed loops (tests/tools/make_key_clips.py) so that no
// reliable key there is wrong: the profile fits well, the chosen key leads every other candidate
// clearly, the bass's most frequent lowest note is its tonic (or the clip holds the tonic's chord
// alone) and the opening chord is its triad.
constexpr double reliableStrength = 0.7;
constexpr double reliableMargin = 0.2;
// A clip that holds one chord throughout names its key by it, bass or none: its tonic triad holds
// this share of the whole chroma (the relative's triad shares only two of its notes).
constexpr double heldTriadShare = 0.8;

int32_t slotOf(double semitonesFromA)
{
    // Semitones above C of the pitch class, in tenths, before the tuning.
    double note = std::fmod(semitonesFromA + 9.0, 12.0);
    if (note < 0.0)
        note += 12.0;
    const int32_t slot = int32_t(std::floor(note * 10.0 + 0.5));
    return slot >= keyEvidenceSlots ? slot - keyEvidenceSlots : slot;
}

// Slot s holds notes near s / 10 semitones above C, which belong to the class nearest
// s / 10 - tuning.
int32_t pitchClassOfSlot(int32_t s, float tuning)
{
    const double note = double(s) / 10.0 - double(tuning);
    const int32_t pc = int32_t(std::floor(note + 0.5)) % 12;
    return pc < 0 ? pc + 12 : pc;
}

// Folds tenth-of-semitone sums into 12 classes for a tuning offset, each divided by `scale`.
void foldSlots(const int64_t* slots, double scale, float tuning, double chroma[12])
{
    for (int j = 0; j < 12; ++j)
        chroma[j] = 0.0;
    if (!(scale > 0.0))
        return;
    for (int32_t s = 0; s < keyEvidenceSlots; ++s)
        chroma[pitchClassOfSlot(s, tuning)] += double(slots[s]);
    for (int j = 0; j < 12; ++j)
        chroma[j] /= scale;
}

double largest(const double values[12])
{
    double top = 0.0;
    for (int j = 0; j < 12; ++j)
        top = std::max(top, values[j]);
    return top;
}

// The share of a chroma on the tonic triad of key i (mode * 12 + root); 0 for an empty chroma.
double triadShare(const double chroma[12], int32_t i)
{
    double sum = 0.0;
    for (int j = 0; j < 12; ++j)
        sum += chroma[j];
    if (!(sum > 0.0))
        return 0.0;
    const int32_t root = i % 12;
    const int32_t third = i < 12 ? 4 : 3;
    return (chroma[root] + chroma[(root + third) % 12] + chroma[(root + 7) % 12]) / sum;
}

} // namespace

KeyEvidence::KeyEvidence(int32_t sampleRate) : sampleRate_(sampleRate)
{
    const double binHz = double(sampleRate) / double(pitchFrameLength);
    // Bins with a neighbour on each side, inside the band.
    first_ = std::max<int32_t>(2, int32_t(std::ceil(lowestHz / binHz)));
    last_ = std::min<int32_t>(pitchFrameLength / 2 - 2, int32_t(std::floor(highestHz / binHz)));
    bassLast_ = std::min<int32_t>(last_, int32_t(std::floor(bassHighestHz / binHz)));
    if (last_ >= first_) {
        magnitude_.assign(size_t(last_ + 2), 0.0f);
        logMagnitude_.assign(size_t(last_ + 2), 0.0f);
        peaks_.reserve(size_t((last_ - first_) / 2 + 1));
    }
}

void KeyEvidence::addFrame(const float* re, const float* im)
{
    if (last_ < first_)
        return;
    // Magnitudes of the band and one bin either side, and their logs for the peaks' places
    // between bins.
    std::vector<float>& mag = magnitude_;
    std::vector<float>& logMag = logMagnitude_;
    for (int32_t k = first_ - 1; k <= last_ + 1; ++k) {
        mag[size_t(k)] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
        logMag[size_t(k)] = std::log(std::max(mag[size_t(k)], 1e-30f));
    }
    std::vector<EvidencePeak>& peaks = peaks_;
    peaks.clear();
    double wholePower = 0.0;
    double bassPower = 0.0;
    double bassTop = 0.0;
    const double binHz = double(sampleRate_) / double(pitchFrameLength);
    for (int32_t k = first_; k <= last_; ++k) {
        const float m = mag[size_t(k)];
        if (m < mag[size_t(k - 1)] || m < mag[size_t(k + 1)] || m < minPeakMagnitude)
            continue;
        const double a = logMag[size_t(k - 1)];
        const double b = logMag[size_t(k)];
        const double c = logMag[size_t(k + 1)];
        const double curve = a - 2.0 * b + c;
        double offset = curve < 0.0 ? 0.5 * (a - c) / curve : 0.0;
        offset = std::clamp(offset, -0.5, 0.5);
        const double hz = (double(k) + offset) * binHz;
        const double power = double(m) * double(m);
        const bool bass = k <= bassLast_;
        peaks.push_back(EvidencePeak {slotOf(12.0 * std::log2(hz / 440.0)), power, bass});
        wholePower += power;
        if (bass) {
            bassPower += power;
            bassTop = std::max(bassTop, power);
        }
    }
    if (!(wholePower > minFramePower))
        return;
    int64_t* opening = openingCount_ < keyOpeningFrames ? opening_[openingCount_] : nullptr;
    for (const EvidencePeak& peak : peaks) {
        const int64_t share = int64_t(peak.power / wholePower * fixedScale + 0.5);
        whole_[peak.slot] += share;
        if (opening != nullptr)
            opening[peak.slot] += share;
    }
    ++wholeFrames_;
    // A frame's bass counts only when there is one: leakage from the notes above is no bass line.
    int32_t lowestSlot = -1;
    if (bassPower > minFramePower && bassPower >= minBassShare * wholePower) {
        for (const EvidencePeak& peak : peaks)
            if (peak.bass)
                bass_[peak.slot] += int64_t(peak.power / bassPower * fixedScale + 0.5);
        // Peaks come in bin order: the first clear one is the lowest note.
        for (const EvidencePeak& peak : peaks)
            if (peak.bass && peak.power >= lowestNoteShare * bassTop) {
                lowestSlot = peak.slot;
                break;
            }
        if (lowestSlot >= 0)
            ++lowest_[lowestSlot];
        ++bassFrames_;
    }
    if (opening != nullptr)
        openingLowest_[openingCount_++] = lowestSlot;
}

void KeyEvidence::add(const KeyEvidence& other)
{
    for (int32_t s = 0; s < keyEvidenceSlots; ++s) {
        whole_[s] += other.whole_[s];
        bass_[s] += other.bass_[s];
        lowest_[s] += other.lowest_[s];
    }
    wholeFrames_ += other.wholeFrames_;
    bassFrames_ += other.bassFrames_;
    // The opening is this stretch's first sounding frames, then the later stretch's.
    for (int32_t i = 0; i < other.openingCount_ && openingCount_ < keyOpeningFrames; ++i) {
        std::copy(other.opening_[i], other.opening_[i] + keyEvidenceSlots, opening_[openingCount_]);
        openingLowest_[openingCount_++] = other.openingLowest_[i];
    }
}

void keyProfileScores(const double chroma[12], const double* majorProfile, const double* minorProfile,
                      double scores[24])
{
    for (int i = 0; i < 24; ++i)
        scores[i] = 0.0;
    double mean = 0.0;
    for (int j = 0; j < 12; ++j)
        mean += chroma[j];
    mean /= 12.0;
    double z[12];
    double norm = 0.0;
    for (int j = 0; j < 12; ++j) {
        z[j] = chroma[j] - mean;
        norm += z[j] * z[j];
    }
    if (!(norm >= degenerateNorm))
        return;
    for (int mode = 0; mode < 2; ++mode) {
        const double* profile = mode == 0 ? majorProfile : minorProfile;
        double pmean = 0.0;
        for (int j = 0; j < 12; ++j)
            pmean += profile[j];
        pmean /= 12.0;
        double pnorm = 0.0;
        for (int j = 0; j < 12; ++j)
            pnorm += (profile[j] - pmean) * (profile[j] - pmean);
        for (int root = 0; root < 12; ++root) {
            double dot = 0.0;
            for (int j = 0; j < 12; ++j)
                dot += z[(root + j) % 12] * (profile[j] - pmean);
            scores[mode * 12 + root] = dot / std::sqrt(norm * pnorm);
        }
    }
}

KeyEstimate KeyEvidence::estimate(float tuning) const
{
    KeyEstimate out;
    double whole[12];
    double bass[12];
    double lowest[12];
    foldSlots(whole_, double(wholeFrames_) * fixedScale, tuning, whole);
    foldSlots(bass_, double(bassFrames_) * fixedScale, tuning, bass);
    foldSlots(lowest_, 1.0, tuning, lowest);
    int64_t openingSums[keyEvidenceSlots] = {};
    double openingBass[12] = {};
    int32_t openingNotes = 0;
    for (int32_t i = 0; i < openingCount_; ++i) {
        for (int32_t s = 0; s < keyEvidenceSlots; ++s)
            openingSums[s] += opening_[i][s];
        if (openingLowest_[i] >= 0) {
            openingBass[pitchClassOfSlot(openingLowest_[i], tuning)] += 1.0;
            ++openingNotes;
        }
    }
    double opening[12];
    foldSlots(openingSums, double(openingCount_) * fixedScale, tuning, opening);
    for (int j = 0; j < 12 && openingNotes > 0; ++j)
        openingBass[j] /= double(openingNotes);
    // Both profile pairs have their say: the probe-tone pair hears a bare triad's mode right, the
    // textbook pair the plain diatonic loops.
    double fit[24];
    double probeFit[24];
    keyProfileScores(whole, popMajorProfile, popMinorProfile, fit);
    keyProfileScores(whole, majorKeyProfile, minorKeyProfile, probeFit);
    int32_t best = 0;
    for (int32_t i = 0; i < 24; ++i) {
        fit[i] = 0.5 * (fit[i] + probeFit[i]);
        if (fit[i] > fit[best])
            best = i;
    }
    if (!(fit[best] > 0.0))
        return out;
    out.found = true;
    const double bassTop = largest(bass);
    const double lowestTop = largest(lowest);
    double scores[24];
    double triads[24];
    double topTriad = 0.0;
    for (int32_t i = 0; i < 24; ++i) {
        const int32_t root = i % 12;
        triads[i] = triadShare(opening, i);
        topTriad = std::max(topTriad, triads[i]);
        scores[i] = fit[i] + openingTriadWeight * triads[i] + openingBassWeight * openingBass[root];
        if (bassTop > 0.0)
            scores[i] += bassTonicWeight * bass[root] / bassTop;
        if (lowestTop > 0.0)
            scores[i] += lowestNoteWeight * lowest[root] / lowestTop;
    }
    int32_t chosen = best;
    for (int32_t i = 0; i < 24; ++i)
        if (fit[i] >= fit[best] - candidateFitRange && scores[i] > scores[chosen])
            chosen = i;
    double rival = -1e9;
    for (int32_t i = 0; i < 24; ++i)
        if (i != chosen && fit[i] >= fit[best] - candidateFitRange)
            rival = std::max(rival, scores[i]);
    out.mode = chosen < 12 ? 0 : 1;
    out.root = chosen % 12;
    out.strength = float(fit[chosen]);
    const bool bassAgrees = lowestTop > 0.0 && lowest[out.root] >= lowestTop;
    const bool openingAgrees = topTriad > 0.0 && triads[chosen] >= topTriad;
    const bool heldChord = triadShare(whole, chosen) >= heldTriadShare;
    out.reliable = fit[chosen] >= reliableStrength && scores[chosen] - rival >= reliableMargin &&
                   (bassAgrees || heldChord) && openingAgrees;
    return out;
}

} // namespace tandro
