// Where a clip's tempo in use came from. The analysis's own figure (`detectedBpm`) never
// changes; the tempo in use (`bpm`) is chosen from the strongest evidence when the analysis lands,
// and the user's correction wins over all of it.
#pragma once

#include <cstdint>

namespace tandro {

enum class TempoSource : int32_t {
    analysis = 0, // the estimator's tempo (also: no clip)
    tags = 1,     // the file's tags state it
    fileName = 2, // the file's name states it
    loopLength = 3, // the clip's length is a whole number of bars at one of the analysis's candidates
    user = 4,     // set, tapped, doubled or halved by the user, or restored from a session
};

// The word the command line prints and the JSON holds: "analysis", "tags", "filename", "loop",
// "user"; "analysis" for a value out of range.
const char* tempoSourceName(TempoSource source);

} // namespace tandro
