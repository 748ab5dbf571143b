// The plug-in's saved states: their keys, as hosts store them in sessions, in one table that the
// plug-in declares, the engine saves and restores, and the window sets when a file is chosen.
#pragma once

#include <cstdint>

namespace tandro {

// In the order the plug-in declares them; a slot's file state has the slot's index.
enum StateIndex : uint32_t {
    stateFileA = 0,
    stateFileB = 1,
    stateSession = 2,
    stateCount = 3,
};

struct StateInfo {
    const char* key;   // stored in hosts' sessions: never changes once released
    const char* label; // shown by hosts
    bool isFilePath;   // a file the host may bundle or relocate with the session
};

constexpr StateInfo stateTable[stateCount] = {
    {"file_a", "Clip A", true},
    {"file_b", "Clip B", true},
    {"session", "Sync session", false},
};

// The key of slot `slot`'s file (0 = A, 1 = B).
constexpr const char* slotStateKey(int32_t slot)
{
    return stateTable[slot == 0 ? stateFileA : stateFileB].key;
}

} // namespace tandro
