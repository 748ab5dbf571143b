/*
 * Walks the evidence in order of rank and returns at the first usable entry, so a tag hides a file
 * name even when only the name fits the estimate. Keys are compared by mapping each to the major
 * of its relative pair.
 */
#include "pipeline/key_in_use.hpp"

#include <utility>

namespace tandro {

namespace {

// The major key of a key's relative pair.
int32_t majorOfPair(int32_t root, int32_t mode)
{
    // For A minor this gives (9 + 3) % 12 = 0, the same as C major.
    return mode == 1 ? (root + 3) % 12 : root % 12;
}

KeyInUse keyOf(int32_t root, int32_t mode, KeySource source, bool reliable)
{
    return KeyInUse {int8_t(root), int8_t(mode), source, int8_t(reliable ? 1 : 0)};
}

} // namespace

bool sameOrRelativeKey(int32_t rootA, int32_t modeA, int32_t rootB, int32_t modeB)
{
    return majorOfPair(rootA, modeA) == majorOfPair(rootB, modeB);
}

KeyInUse chooseKeyInUse(const KeyInUseEvidence& e)
{
    for (const auto& [stated, source] : {std::pair {e.tagged, KeySource::tags}, std::pair {e.named, KeySource::fileName}}) {
        if (!stated.stated)
            continue;
        // A contradicted key is still returned, merely marked unreliable.
        const bool contradicted = e.estimate.found && e.estimate.reliable &&
                                  !sameOrRelativeKey(stated.root, stated.mode, e.estimate.root, e.estimate.mode);
        return keyOf(stated.root, stated.mode, source, !contradicted);
    }
    if (e.estimate.found)
        return keyOf(e.estimate.root, e.estimate.mode, KeySource::analysis, e.estimate.reliable);
    return keyOf(e.analysisRoot, e.analysisMode, KeySource::analysis, false);
}

} // namespace tandro
