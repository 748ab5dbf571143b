// Whether two analysis records hold the same figures bit for bit: each float by its bits rather
// than its value, so that 0 and -0, or NaNs, still tell two results apart; never by the record's
// bytes, whose padding holds nothing.
#pragma once

#include "analysis/clip_analysis.hpp"

#include <cstdint>
#include <cstring>

namespace tandro_test {

inline uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Every field: a field added to the record must be added here too.
static_assert(sizeof(tandro::ClipAnalysis) == 6 * 4 + 4, "six 4-byte fields and two flags");

inline bool sameBits(const tandro::ClipAnalysis& a, const tandro::ClipAnalysis& b)
{
    return bitsOf(a.detectedBpm) == bitsOf(b.detectedBpm) && bitsOf(a.bpm) == bitsOf(b.bpm) &&
           bitsOf(a.beatPhaseSec) == bitsOf(b.beatPhaseSec) && a.keyRoot == b.keyRoot && a.keyMode == b.keyMode &&
           bitsOf(a.keyConfidence) == bitsOf(b.keyConfidence) && a.hasAnalysis == b.hasAnalysis &&
           a.tempoReliable == b.tempoReliable;
}

} // namespace tandro_test
