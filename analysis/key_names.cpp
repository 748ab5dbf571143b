/*
 * Looks up fixed display strings for pitch classes and modes; the pointers refer to static
 * storage.
 */
#include "analysis/key_names.hpp"

namespace tandro {

const char* keyName(int32_t keyRoot)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The remainder keeps its sign, so -13 gives -1, then 11, "B".
    return names[((keyRoot % 12) + 12) % 12];
}

const char* modeName(int32_t keyMode)
{
    return keyMode == 1 ? "MIN" : "MAJ";
}

} // namespace tandro
