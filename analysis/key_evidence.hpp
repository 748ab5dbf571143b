// The key estimate beside the analysis's own key: a chroma from the spectral peaks of the key
// frames down to the bass's lowest notes (27.5..2093 Hz, each peak's frequency read between the
// bins), matched against key profiles made for plain diatonic harmony. Of the keys whose profile
// fits nearly as well as the best (a key and its relative share their notes, a key and its
// neighbour a fifth away all but one) the tonic decides: the one the bass (27.5..160 Hz) dwells
// on, the one its lowest note sits on most often, and the chord the clip opens with, as loops
// start on their tonic. Sums are kept in whole numbers per tenth of a semitone, before the tuning
// is known, so that the halves of a clip worked on apart, added first to later, give the whole
// clip's bit for bit.
#pragma once

#include <cstdint>
#include <vector>

namespace tandro {

struct KeyEstimate {
    int32_t root = 0;      // 0 = C .. 11 = B
    int32_t mode = 0;      // 0 major, 1 minor
    float strength = 0.0f; // the chroma's correlation with the chosen key's profile, -1..1
    bool reliable = false; // the evidence agrees: profile, bass and opening name the same key
    bool found = false;    // false when no frame had any peak: no key
};

// Tenths of a semitone per octave.
constexpr int32_t keyEvidenceSlots = 120;
// The sounding key frames at the clip's start whose chord and bass note tell how it opens
// (with the 4096 hop about a quarter of a second at 44.1 kHz).
constexpr int32_t keyOpeningFrames = 2;

class KeyEvidence {
public:
    KeyEvidence() = default;
    // `sampleRate` in Hz, above 0.
    explicit KeyEvidence(int32_t sampleRate);

    // Adds one transformed 8192-point key frame (`re`, `im`, bin order).
    void addFrame(const float* re, const float* im);

    // Adds the sums of the stretch of the same clip that follows this one.
    void add(const KeyEvidence& other);

    // The estimate for a tuning offset in semitones (-0.5..0.5).
    KeyEstimate estimate(float tuning) const;

    // Accumulated weights per tenth of a semitone of the pitch class, from C (whole band, bass).
    const int64_t* wholeSums() const { return whole_; }
    const int64_t* bassSums() const { return bass_; }
    // Frames whose lowest clear bass note fell on each slot.
    const int64_t* lowestNoteCounts() const { return lowest_; }
    // The opening's sounding frames kept (0..keyOpeningFrames).
    int32_t openingCount() const { return openingCount_; }

private:
    struct EvidencePeak {
        int32_t slot;
        double power;
        bool bass;
    };

    int32_t sampleRate_ = 0;
    int32_t first_ = 0;
    int32_t last_ = -1;
    int32_t bassLast_ = -1;
    int64_t whole_[keyEvidenceSlots] = {};
    int64_t bass_[keyEvidenceSlots] = {};
    int64_t lowest_[keyEvidenceSlots] = {};
    int64_t wholeFrames_ = 0;
    int64_t bassFrames_ = 0;
    // The first sounding frames: each one's whole-band sums and its lowest bass note's slot (-1: none).
    int64_t opening_[keyOpeningFrames][keyEvidenceSlots] = {};
    int32_t openingLowest_[keyOpeningFrames] = {};
    int32_t openingCount_ = 0;
    // Room for one frame's work, kept between frames.
    std::vector<float> magnitude_;
    std::vector<float> logMagnitude_;
    std::vector<EvidencePeak> peaks_;
};

// Pearson correlation of a 12-class chroma with every rotation of a pair of key profiles (tonic
// first): scores[mode * 12 + root]; all 0 for a flat chroma.
void keyProfileScores(const double chroma[12], const double* majorProfile, const double* minorProfile,
                      double scores[24]);

} // namespace tandro
