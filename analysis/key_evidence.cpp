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
// How much the bass's dwelling on a key's tonic (its share against the bass's strongest class)
// adds to the key's score: enough to settle near ties, such as the key a fifth away.
constexpr double bassTonicWeight = 0.1;

// Reliability, calibrated on generated keyed loops (tests/tools/make_key_clips.py): a key whose
// profile fits well, clearly better than any key outside the relative pair, and a bass that
// clearly prefers one of the pair's two tonics.
constexpr double reliableStrength = 0.85;
constexpr double reliableMargin = 0.20;
constexpr double reliableTonicRatio = 3.0;

int32_t slotOf(double semitonesFromA)
{
    // Semitones above C of the pitch class, in tenths, before the tuning.
    double note = std::fmod(semitonesFromA + 9.0, 12.0);
    if (note < 0.0)
        note += 12.0;
    const int32_t slot = int32_t(std::floor(note * 10.0 + 0.5));
    return slot >= keyEvidenceSlots ? slot - keyEvidenceSlots : slot;
}

// Folds tenth-of-semitone sums into 12 classes for a tuning offset: slot s holds notes near
// s / 10 semitones above C, which belong to the class nearest s / 10 - tuning.
void foldSlots(const int64_t* slots, int64_t frames, float tuning, double chroma[12])
{
    for (int j = 0; j < 12; ++j)
        chroma[j] = 0.0;
    if (frames < 1)
        return;
    for (int32_t s = 0; s < keyEvidenceSlots; ++s) {
        const double note = double(s) / 10.0 - double(tuning);
        int32_t pc = int32_t(std::floor(note + 0.5)) % 12;
        if (pc < 0)
            pc += 12;
        chroma[pc] += double(slots[s]) / fixedScale;
    }
    for (int j = 0; j < 12; ++j)
        chroma[j] /= double(frames);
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
        if (bass)
            bassPower += power;
    }
    if (wholePower > minFramePower) {
        for (const EvidencePeak& peak : peaks)
            whole_[peak.slot] += int64_t(peak.power / wholePower * fixedScale + 0.5);
        ++wholeFrames_;
    }
    // A frame's bass counts only when there is one: leakage from the notes above is no bass line.
    if (bassPower > minFramePower && bassPower >= minBassShare * wholePower) {
        for (const EvidencePeak& peak : peaks)
            if (peak.bass)
                bass_[peak.slot] += int64_t(peak.power / bassPower * fixedScale + 0.5);
        ++bassFrames_;
    }
}

void KeyEvidence::add(const KeyEvidence& other)
{
    for (int32_t s = 0; s < keyEvidenceSlots; ++s) {
        whole_[s] += other.whole_[s];
        bass_[s] += other.bass_[s];
    }
    wholeFrames_ += other.wholeFrames_;
    bassFrames_ += other.bassFrames_;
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
    foldSlots(whole_, wholeFrames_, tuning, whole);
    foldSlots(bass_, bassFrames_, tuning, bass);
    // Both profile pairs have their say: the probe-tone pair hears a bare triad's mode right, the
    // textbook pair the plain diatonic loops.
    double fit[24];
    double probeFit[24];
    keyProfileScores(whole, popMajorProfile, popMinorProfile, fit);
    keyProfileScores(whole, majorKeyProfile, minorKeyProfile, probeFit);
    for (int32_t i = 0; i < 24; ++i)
        fit[i] = 0.5 * (fit[i] + probeFit[i]);
    double bassTop = 0.0;
    for (int j = 0; j < 12; ++j)
        bassTop = std::max(bassTop, bass[j]);
    double scores[24];
    for (int32_t i = 0; i < 24; ++i)
        scores[i] = fit[i] + (bassTop > 0.0 ? bassTonicWeight * bass[i % 12] / bassTop : 0.0);
    int32_t best = 0;
    for (int32_t i = 1; i < 24; ++i)
        if (scores[i] > scores[best])
            best = i;
    if (!(fit[best] > 0.0))
        return out;
    out.found = true;
    // The relative pair: a major key and the minor key three semitones below it.
    const int32_t majorRoot = best < 12 ? best : (best - 12 + 3) % 12;
    const int32_t minorRoot = (majorRoot + 9) % 12;
    const double majorBass = bass[majorRoot];
    const double minorBass = bass[minorRoot];
    int32_t chosen = best;
    if (majorBass > minorBass)
        chosen = majorRoot;
    else if (minorBass > majorBass)
        chosen = 12 + minorRoot;
    out.mode = chosen < 12 ? 0 : 1;
    out.root = chosen % 12;
    out.strength = float(fit[chosen]);
    // The best key outside the pair.
    double rival = -1.0;
    for (int32_t i = 0; i < 24; ++i)
        if (i != majorRoot && i != 12 + minorRoot)
            rival = std::max(rival, scores[i]);
    const double high = std::max(majorBass, minorBass);
    const double low = std::min(majorBass, minorBass);
    const bool clearTonic = high > 0.0 && high >= reliableTonicRatio * low;
    out.reliable = fit[chosen] >= reliableStrength && scores[chosen] - rival >= reliableMargin && clearTonic;
    return out;
}

} // namespace tandro
