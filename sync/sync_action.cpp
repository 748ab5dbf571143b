/*
 * Attempts the key half first and the tempo half second, both through the caller's ports. Skipping
 * the key half does not stop the tempo half, and shifts already written stay when no tempo is
 * found.
 */
#include "sync/sync_action.hpp"

#include "labels/number_labels.hpp"

namespace tandro {

const char* runSyncAction(const ClipAnalysis clips[2], const KeyInUse keys[2], SyncActionPorts& ports)
{
    bool keyDone = false;
    if (keyInUseUsable(clips[0], keys[0]) && keyInUseUsable(clips[1], keys[1])) {
        float a = 0.0f;
        float b = 0.0f;
        if (ports.keyShifts(&a, &b)) {
            ports.write(SyncSetting::shiftA, a);
            ports.write(SyncSetting::shiftB, b);
            // Said done only when the shifted clips play the same notes.
            keyDone = keysShareNotes(transposedKey({keys[0].root, keys[0].mode}, static_cast<int32_t>(roundSemitones(a))),
                                     transposedKey({keys[1].root, keys[1].mode}, static_cast<int32_t>(roundSemitones(b))));
        }
    }
    const float t = ports.averageBpm();
    // Negated so that a NaN average also ends here, before either tempo setting is written.
    if (!(t > 1.0f))
        return "TONO LISTO";
    ports.write(SyncSetting::projectBpm, t);
    ports.write(SyncSetting::followProject, 0.0f);
    return keyDone ? "TODO LISTO" : "TEMPO LISTO";
}

} // namespace tandro
