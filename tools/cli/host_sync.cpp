#include "cli/host_sync.hpp"

#include "cli/progress_line.hpp"

#include "TandroBridge.hpp"
#include "plugin/sync_action.hpp"
#include "static_host.hpp"

#include <chrono>
#include <string>
#include <thread>

namespace tandro::cli {

namespace {

using DISTRHO_NAMESPACE::TandroBridge;

// The sync action's view of the plug-in: bridge queries, parameters written as a host does.
class HostPorts : public SyncActionPorts {
public:
    HostPorts(StaticPluginHost& host, TandroBridge& bridge) : host(host), bridge(bridge) {}
    int keyShifts(float* a, float* b) override { return bridge.keyShifts(a, b); }
    float averageBpm() override { return bridge.averageBpm(); }
    void writeParameter(uint32_t index, float value) override { host.setParameter(index, value); }

private:
    StaticPluginHost& host;
    TandroBridge& bridge;
};

} // namespace

HostSyncOutcome analyseAndSync(const std::string& fileA, const std::string& fileB, bool progress)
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
    for (int s = 0; s < 2; ++s) {
        bridge->requestLoad(s, paths[s]->c_str());
        // Poll as the window does, and note the slot's failure text as it lands.
        while (!settled[s]) {
            bridge->pollPlan(&outcome.plan);
            bridge->pollSlot(s, &outcome.clips[s]);
            if (outcome.clips[s].status != statusLoading) {
                settled[s] = true;
                if (outcome.clips[s].hasAnalysis == 0) {
                    const char* text = bridge->statusMessage();
                    outcome.failure[s] = (text != nullptr && text[0] != '\0') ? text : "cannot read file";
                }
            }
            if (progress) {
                int percent[2];
                for (int c = 0; c < 2; ++c) {
                    const int p = settled[c] ? 100 : bridge->slotProgress(c);
                    percent[c] = p < 0 ? 0 : p;
                }
                showProgress("analysing A %d%%  B %d%%", percent[0], percent[1]);
            }
            if (!settled[s])
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (progress)
        clearProgress();
    if (!outcome.analysed())
        return outcome;

    HostPorts ports(host, *bridge);
    outcome.message = runSyncAction(outcome.clips, ports);
    bridge->pollPlan(&outcome.plan);
    return outcome;
}

} // namespace tandro::cli
