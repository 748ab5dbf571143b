// Where a clip's key in use came from. The analysis's own key (keyRoot, keyMode, keyConfidence)
// never changes; the key in use is chosen from the strongest evidence when the analysis lands: a key
// the file's tags state, then one its name states, then the key estimate.
#pragma once

#include <cstdint>

namespace tandro {

enum class KeySource : int8_t {
    analysis = 0, // the key estimate (also: no clip)
    tags = 1,     // the file's tags state it
    fileName = 2, // the file's name states it
};

// The key a clip is matched and tagged by. A plain value copied whole with the clip's view.
struct KeyInUse {
    int8_t root;       // pitch class of the tonic, 0 = C .. 11 = B
    int8_t mode;       // 0 major, 1 minor
    KeySource source;
    int8_t reliable;   // 1 when the key may be shown, matched and written without doubt
};

// The word the command line prints and the JSON holds: "analysis", "tags", "filename";
// "analysis" for a value out of range.
const char* keySourceName(KeySource source);

} // namespace tandro
