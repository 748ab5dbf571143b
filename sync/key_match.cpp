#include "sync/key_match.hpp"

namespace tandro {

namespace {

bool isMinor(MusicalKey key)
{
    return key.mode == 1;
}

// 0..11; 64-bit so that any root and offset add without overflow.
int32_t pitchClassOf(int64_t note)
{
    return static_cast<int32_t>(((note % 12) + 12) % 12);
}

// A minor key's relative major lies three semitones above its tonic.
constexpr int32_t relativeMajorOffset = 3;

// The tonic of the major key with the same notes as `key`.
int32_t majorTonicOf(MusicalKey key)
{
    return pitchClassOf(static_cast<int64_t>(key.root) + (isMinor(key) ? relativeMajorOffset : 0));
}

} // namespace

bool keyInUseUsable(const ClipAnalysis& clip, const KeyInUse& key)
{
    return key.source != KeySource::analysis || key.reliable != 0 || clip.keyConfidence >= keyConfidenceThreshold;
}

int32_t keyShiftBetween(MusicalKey a, MusicalKey b)
{
    // Moving b's notes onto a's is moving the major tonic of one onto the other's: of the same
    // mode that is a's tonic less b's, of different modes b's relative key onto a.
    int32_t d = pitchClassOf(static_cast<int64_t>(majorTonicOf(a)) - majorTonicOf(b));
    if (d > 6)
        d -= 12;
    return d;
}

MusicalKey transposedKey(MusicalKey key, int32_t semitones)
{
    return MusicalKey{pitchClassOf(static_cast<int64_t>(key.root) + semitones), key.mode};
}

bool keysShareNotes(MusicalKey a, MusicalKey b)
{
    return majorTonicOf(a) == majorTonicOf(b);
}

bool keyShiftsFor(const ClipAnalysis clips[2], const KeyInUse keys[2], float* shiftA, float* shiftB)
{
    if (shiftA != nullptr)
        *shiftA = 0.0f;
    if (shiftB != nullptr)
        *shiftB = 0.0f;
    if (!clips[0].hasAnalysis || !clips[1].hasAnalysis)
        return false;
    if (!keyInUseUsable(clips[0], keys[0]) || !keyInUseUsable(clips[1], keys[1]))
        return false;
    if (shiftB != nullptr)
        *shiftB = static_cast<float>(keyShiftBetween(MusicalKey{keys[0].root, keys[0].mode},
                                                     MusicalKey{keys[1].root, keys[1].mode}));
    return true;
}

} // namespace tandro
