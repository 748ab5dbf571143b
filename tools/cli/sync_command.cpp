#include "cli/sync_command.hpp"

#include "TandroBridge.hpp"
#include "cli/cli_output.hpp"
#include "plugin/sync_action.hpp"
#include "static_host.hpp"

#include <chrono>
#include <cstdio>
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

int runSync(const std::string& fileA, const std::string& fileB, bool json, bool progress, KeyNotation notation)
{
    StaticPluginHost host;
    host.activate();
    auto* bridge = static_cast<TandroBridge*>(host.instance());
    const std::string files[2] = {fileA, fileB};
    bridge->requestLoad(0, fileA.c_str());
    bridge->requestLoad(1, fileB.c_str());

    // Poll as the window does, and note each slot's failure text as it lands.
    ClipAnalysis clips[2]{};
    std::string failure[2];
    bool settled[2] = {false, false};
    SyncPlan plan{};
    while (!settled[0] || !settled[1]) {
        bridge->pollPlan(&plan);
        for (int s = 0; s < 2; ++s) {
            if (settled[s])
                continue;
            bridge->pollSlot(s, &clips[s]);
            if (clips[s].status == statusLoading)
                continue;
            settled[s] = true;
            if (clips[s].hasAnalysis == 0) {
                const char* text = bridge->statusMessage();
                failure[s] = (text != nullptr && text[0] != '\0') ? text : "cannot read file";
            }
        }
        if (progress) {
            int percent[2];
            for (int s = 0; s < 2; ++s) {
                const int p = settled[s] ? 100 : bridge->slotProgress(s);
                percent[s] = p < 0 ? 0 : p;
            }
            std::fprintf(stderr, "\r\033[Kanalysing A %d%%  B %d%%", percent[0], percent[1]);
        }
        if (!settled[0] || !settled[1])
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (progress)
        std::fprintf(stderr, "\r\033[K");

    int status = 0;
    for (int s = 0; s < 2; ++s) {
        if (!failure[s].empty()) {
            const std::string line = json ? errorJsonLine(files[s], failure[s]) : errorTextLine(files[s], failure[s]);
            std::printf("%s\n", line.c_str());
            status = 1;
        }
    }
    if (status != 0)
        return status;

    HostPorts ports(host, *bridge);
    const char* message = runSyncAction(clips, ports);
    bridge->pollPlan(&plan);
    const std::string out = json ? syncJson(files, clips, plan, message, notation)
                                : syncText(files, clips, plan, message, notation);
    std::fputs(out.c_str(), stdout);
    return 0;
}

} // namespace tandro::cli
