// The idle tick: the window's heartbeat, run by the framework's event loop at least every 30 ms.
// It asks for a frame only when what the window shows would change.
#include "TandroLiteUI.hpp"

#include "ui/animation_clock.hpp"
#include "ui/idle_tick.hpp"
#include "ui/pointer.hpp"

START_NAMESPACE_DISTRHO

using namespace tandro::ui;

namespace {

class BridgePolling final : public PollingSource {
public:
    explicit BridgePolling(TandroBridge& plugin) : plugin(plugin) {}
    void pollPlan(tandro::SyncPlan* out) override { plugin.pollPlan(out); }
    void pollSlot(int slot, tandro::SlotSnapshot* out) override { plugin.pollSlot(slot, out); }
    float slotPlayheadSec(int slot) override { return plugin.slotPlayheadSec(slot); }

private:
    TandroBridge& plugin;
};

class SteadyClock final : public TickClock {
public:
    double nowSec() override { return monotonicSeconds(); }
};

class NativePointer final : public PointerProbe {
public:
    explicit NativePointer(uintptr_t window) : window(window) {}
    PointerPlace pointerPlace() override { return pointerPlaceFor(window); }

private:
    uintptr_t window;
};

} // namespace

void TandroLiteUI::uiIdle()
{
    if (!standaloneStartDone)
        runStandaloneStart();
    SteadyClock clock;
    NativePointer pointer(getWindow().getNativeWindowHandle());
    const WindowSize size{getWidth(), getHeight()};
    TandroBridge* p = plugin();
    bool frameDue = false;
    if (p != nullptr) {
        BridgePolling polling(*p);
        frameDue = runIdleTick(state, painted, size, clock, pointer, &polling);
    } else {
        frameDue = runIdleTick(state, painted, size, clock, pointer, nullptr);
    }
    // Resizes and exposes are repainted by the framework itself.
    if (frameDue)
        repaint();
}

END_NAMESPACE_DISTRHO
