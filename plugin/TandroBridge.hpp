// The interface through which the window drives the plug-in object, on the UI thread only.
// The window reaches the plug-in through the framework's direct access and calls nothing else.
#pragma once

#include "DistrhoPlugin.hpp"

#include "plugin/slot.hpp"
#include "sync/sync_plan.hpp"

START_NAMESPACE_DISTRHO

class TandroBridge : public Plugin {
public:
    TandroBridge(uint32_t parameterCount, uint32_t programCount, uint32_t stateCount)
        : Plugin(parameterCount, programCount, stateCount) {}

    // Loads and analyses the clip at `path` into `slot` (0 = A, 1 = B) on a worker thread. A load
    // that fails leaves the slot as it was; the host handing `path` back as state starts nothing.
    virtual void requestLoad(int slot, const char* path) = 0;
    // Asks the most recently launched job to stop.
    virtual void cancelJob() = 0;
    // Empties the slot.
    virtual void clearSlot(int slot) = 0;
    // Sets the tempo in use of an analysed slot, clamped to 50..220 BPM.
    virtual void setSlotBpm(int slot, float bpm) = 0;
    // Registers a tap for the slot's tap tempo.
    virtual void tapTempo(int slot) = 0;
    // 0 for clip A and the semitones that move clip B into clip A's key, or of another mode into
    // its relative key; false (both 0) without both clips.
    virtual bool keyShifts(float* shiftA, float* shiftB) = 0;
    // Geometric mean of the clip tempos, clamped to 50..220 BPM; 0 when there is none.
    virtual float averageBpm() = 0;
    // The slot whole: its state, a running load's progress, its latest load failure, its clip's
    // file name, analysis, waveform overview and beat grid start (an empty slot's for a bad slot).
    virtual void pollSlot(int slot, tandro::SlotSnapshot* out) = 0;
    // Where audition is playing in the slot's clip, seconds from its start; negative when it is
    // not playing that slot.
    virtual float slotPlayheadSec(int slot) = 0;
    // Applies finished jobs, recomputes the plan and copies all of it.
    virtual void pollPlan(tandro::SyncPlan* out) = 0;
    // The last load failure's text (English, for the command line), empty when none; valid until
    // the next call.
    virtual const char* statusMessage() = 0;
};

END_NAMESPACE_DISTRHO
