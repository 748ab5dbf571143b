// Key from a mean chroma vector: Pearson correlation with the 24 rotations of the
// Krumhansl-Kessler major and minor probe-tone profiles.
#pragma once

#include <cstdint>

namespace tandro {

// Probe-tone profiles, tonic first.
extern const double majorKeyProfile[12];
extern const double minorKeyProfile[12];

// `meanChroma`: energy share per pitch class, 0 = C .. 11 = B (any non-negative scale).
// root 0..11, mode 0 major / 1 minor, confidence 0..1 from the chroma's peak strength and
// the margin between the best and second-best key. All three are set to 0 on entry and
// stay 0 for a flat chroma. Ties keep major before minor and the lower tonic.
void matchKeyProfiles(const double meanChroma[12], int32_t& root, int32_t& mode, float& confidence);

} // namespace tandro
