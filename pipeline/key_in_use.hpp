// The key a clip is matched and tagged by once its analysis lands, chosen from the strongest
// evidence at hand: a key the file states (tags, then name), then the key estimate. The analysis's
// own key fields are never changed.
#pragma once

#include "analysis/key_evidence.hpp"
#include "analysis/key_source.hpp"

#include <cstdint>

namespace tandro {

// A key the file states.
struct StatedKey {
    bool stated = false;
    int32_t root = 0;
    int32_t mode = 0;
};

struct KeyInUseEvidence {
    KeyEstimate estimate;
    // The analysis's own key, for a clip the estimate found none in.
    int32_t analysisRoot = 0;
    int32_t analysisMode = 0;
    float analysisConfidence = 0.0f;
    StatedKey tagged;
    StatedKey named;
};

// The estimate vouches for itself alone: the analysis's own key hears the same chroma, so its
// agreement, however confident, is no second witness (it picks the relative key as readily).
// A stated key stays reliable unless a reliable estimate finds neither it nor its relative (the
// two share their notes, and the estimate's choice between them is the weaker part of it).
KeyInUse chooseKeyInUse(const KeyInUseEvidence& evidence);

// Whether two keys are the same or relative (A minor and C major).
bool sameOrRelativeKey(int32_t rootA, int32_t modeA, int32_t rootB, int32_t modeB);

} // namespace tandro
