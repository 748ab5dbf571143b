#include "cli/host_sync.hpp"

#include "cli/progress_line.hpp"

#include "TandroBridge.hpp"
#include "plugin/sync_action.hpp"
#include "static_host.hpp"

#include <algorithm>
#include <string>

namespace tandro::cli {

namespace {

using DISTRHO_NAMESPACE::TandroBridge;

// How often the progress line is refreshed while the clips load.
constexpr int progressPeriodMs = 100;
// Without one, the wait only wakes to wait again.
constexpr int quietPeriodMs = 60 * 1000;

// The sync action's view of the plug-in: bridge queries, parameters written as a host does. The
// tempo the action sets is the mean the window's button uses unless --target chose another.
class HostPorts : public SyncActionPorts {
public:
    HostPorts(StaticPluginHost& host, TandroBridge& bridge, const TempoChoices& tempo, const ClipAnalysis clips[2])
        : host(host), bridge(bridge), tempo(tempo), clips(clips)
    {
    }
    bool keyShifts(float* a, float* b) override { return bridge.keyShifts(a, b); }
    float averageBpm() override
    {
        switch (tempo.target) {
        case SyncTarget::clipA:
            return clips[0].bpm;
        case SyncTarget::clipB:
            return clips[1].bpm;
        case SyncTarget::given:
            return tempo.targetBpm;
        case SyncTarget::mean:
            break;
        }
        return bridge.averageBpm();
    }
    void writeParameter(uint32_t index, float value) override { host.setParameter(index, value); }

private:
    StaticPluginHost& host;
    TandroBridge& bridge;
    const TempoChoices& tempo;
    const ClipAnalysis* clips;
};

} // namespace

HostSyncOutcome analyseAndSync(const std::string& fileA, const std::string& fileB, bool progress,
                               const TempoChoices& tempo)
{
    HostSyncOutcome outcome;
    StaticPluginHost host;
    host.activate();
    auto* bridge = static_cast<TandroBridge*>(host.instance());
    // One clip after the other: the plug-in's single worker runs them in that order anyway, and
    // the plug-in keeps only its newest failure's text, which must be read before the other
    // clip can fail too.
    const std::string* const paths[2] = {&fileA, &fileB};
    bool settled[2] = {false, false};
    auto printProgress = [&]() {
        int percent[2];
        for (int c = 0; c < 2; ++c) {
            SlotSnapshot slot;
            bridge->pollSlot(c, &slot);
            percent[c] = settled[c] ? 100 : std::max(slot.progressPercent, 0);
        }
        showProgress("analysing A %d%%  B %d%%", percent[0], percent[1]);
    };
    for (int s = 0; s < 2; ++s) {
        bridge->requestLoad(s, paths[s]->c_str());
        // The plug-in's own wait; on a terminal in slices, each a refresh of the progress line.
        if (progress)
            printProgress();
        while (!bridge->waitForLoads(progress ? progressPeriodMs : quietPeriodMs))
            if (progress)
                printProgress();
        bridge->pollPlan(&outcome.plan);
        SlotSnapshot slot;
        bridge->pollSlot(s, &slot);
        outcome.clips[s] = slot.analysis;
        outcome.firstBeatSec[s] = slot.view.firstBeatSec;
        settled[s] = true;
        if (!slot.holdsAnalysis()) {
            const char* text = bridge->statusMessage();
            outcome.failure[s] = (text != nullptr && text[0] != '\0') ? text : "cannot read file";
        }
    }
    if (progress)
        clearProgress();
    if (!outcome.analysed())
        return outcome;

    KeyInUse keys[2] = {};
    for (int s = 0; s < 2; ++s) {
        const float bpm = tempo.tempoFor(s, outcome.clips[s].bpm);
        if (bpm > 0.0f)
            bridge->setSlotBpm(s, bpm);
        SlotSnapshot slot;
        bridge->pollSlot(s, &slot);
        outcome.clips[s] = slot.analysis;
        if (tempo.setsClip(s))
            outcome.clips[s].tempoReliable = 1;
        // A tempo given is the user's even where it equals the one the evidence chose.
        outcome.tempoSource[s] = tempo.setsClip(s) ? TempoSource::user : slot.view.tempoSource;
        keys[s] = slot.view.keyInUse;
    }
    HostPorts ports(host, *bridge, tempo, outcome.clips);
    outcome.message = runSyncAction(outcome.clips, keys, ports);
    bridge->pollPlan(&outcome.plan);
    return outcome;
}

} // namespace tandro::cli
