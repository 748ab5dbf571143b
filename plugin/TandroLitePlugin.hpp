// The plug-in object: identity, parameters and the audio callback towards the framework;
// everything else is the SyncEngine it owns.
#pragma once

#include "TandroBridge.hpp"
#include "plugin/sync_engine.hpp"

START_NAMESPACE_DISTRHO

class TandroLitePlugin : public TandroBridge {
public:
    TandroLitePlugin();

    tandro::SyncEngine& engine() noexcept { return fEngine; }

    // Bridge operations.
    void requestLoad(int slot, const char* path) override { fEngine.requestLoad(slot, path); }
    void cancelJob() override { fEngine.cancelJob(); }
    void clearSlot(int slot) override { fEngine.clearSlot(slot); }
    void setSlotBpm(int slot, float bpm) override { fEngine.setSlotBpm(slot, bpm); }
    void tapTempo(int slot) override { fEngine.tapTempo(slot); }
    bool keyShifts(float* shiftA, float* shiftB) override { return fEngine.keyShifts(shiftA, shiftB); }
    float averageBpm() override { return fEngine.averageBpm(); }
    void pollSlot(int slot, tandro::SlotSnapshot* out) override { fEngine.pollSlot(slot, out); }
    float slotPlayheadSec(int slot) override { return fEngine.slotPlayheadSec(slot); }
    void pollPlan(tandro::SyncPlan* out) override;
    const char* statusMessage() override { return fEngine.statusMessage(); }

protected:
    const char* getLabel() const override { return "TandroLabLite"; }
    const char* getDescription() const override { return "One-button tempo and key sync for clips"; }
    const char* getMaker() const override { return TANDRO_MAKER_NAME; }
    const char* getHomePage() const override { return TANDRO_HOMEPAGE_URL; }
    // It links the GPL stretcher for audition; the project's own source stays ISC.
    const char* getLicense() const override { return "GPL-2.0-or-later"; }
    uint32_t getVersion() const override { return d_version(1, 0, 0); }
    int64_t getUniqueId() const override { return d_cconst('T', 'n', 'd', 'r'); }

    void initParameter(uint32_t index, Parameter& parameter) override;
    float getParameterValue(uint32_t index) const override { return fEngine.getParameterValue(index); }
    void setParameterValue(uint32_t index, float value) override { fEngine.setParameterValue(index, value); }

    void initState(uint32_t index, State& state) override;
    String getState(const char* key) const override;
    void setState(const char* key, const char* value) override { fEngine.setState(key, value); }

    void activate() override;
    void bufferSizeChanged(uint32_t) override {}
    void run(const float** inputs, float** outputs, uint32_t frames) override;

private:
    // mutable: saving the state locks the slots, which the framework asks of a const object.
    mutable tandro::SyncEngine fEngine;
    // TANDRO_TRACE_HOST_TEMPO set: print the host tempo the plan sees whenever it changes.
    const bool fTraceHostTempo;
    float fTracedTempo = -1.0f;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TandroLitePlugin)
};

END_NAMESPACE_DISTRHO
