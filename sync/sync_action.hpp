// The one-button sync: moves clip B into clip A's key (or its relative) when both keys in use may
// be matched, then sets the project tempo to the clips' average and stops following the host.
// The window's button and the command-line "sync" both run this.
#pragma once

#include "analysis/clip_analysis.hpp"
#include "analysis/key_source.hpp"
#include "sync/key_match.hpp"
#include "sync/sync_settings.hpp"

#include <cstdint>

namespace tandro {

// What the sync needs from its caller: the two queries and a way to write the settings (the
// window through its own parameter call, the command line into plain values).
class SyncActionPorts {
public:
    virtual ~SyncActionPorts() = default;
    // False when the two clips give no shifts.
    virtual bool keyShifts(float* shiftA, float* shiftB) = 0;
    virtual float averageBpm() = 0;
    virtual void write(SyncSetting setting, float value) = 0;
};

// Runs the sync from the caller's copies of the two clip records and their keys in use (the keys
// the shifts match). Settings are written in the order Shift A, Shift B, Project BPM, Follow
// Project. Returns the message to show: "TODO LISTO" (the tempo, and keys that then share their
// notes: one key, or a key and its relative), "TEMPO LISTO" or "TONO LISTO".
const char* runSyncAction(const ClipAnalysis clips[2], const KeyInUse keys[2], SyncActionPorts& ports);

} // namespace tandro
