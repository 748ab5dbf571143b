// The idle tick runs dozens of times a second for the life of the window: it must not allocate.
#include "ui/idle_tick.hpp"

#include "TandroBridge.hpp"
#include "allocation_counter.hpp"
#include "fake_plugin.hpp"
#include "plugin_host.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tandro;
using tandro_test::allocationCount;

TEST(IdleTickAllocation, ManyTicksThroughLoadsAndMessagesAllocateNothing)
{
    ui::WindowState w;
    ui::FrameContent painted;
    const ui::WindowSize size{756, 507};
    tandro_test::FakeClock clock;
    tandro_test::FakePointer pointer;
    tandro_test::FakePlugin plugin;
    pointer.place = ui::PointerPlace::outside;

    const long before = allocationCount();
    for (int i = 0; i < 2000; ++i) {
        clock.now += 0.03;
        // Cycle through every branch: loading with progress, finished, failed, hover lit.
        const int phase = i % 4;
        w.hoverTarget = i % 3;
        w.awaitingResult[i % 2] = 1;
        plugin.slots[0].state = phase == 0 ? SlotState::loading : (phase == 1 ? SlotState::ready : SlotState::empty);
        plugin.slots[0].analysis.hasAnalysis = phase == 1;
        plugin.slots[1].state = phase == 2 ? SlotState::loading : SlotState::empty;
        plugin.slots[0].progressPercent = phase == 0 ? 55 : 0;
        plugin.slots[0].failure = phase == 3 ? 1 : -1;
        plugin.playheads[0] = phase == 1 ? 0.01f * static_cast<float>(i % 100) : -1.0f;
        plugin.callCount = 0;
        // A due frame is painted at once, as the window does.
        if (ui::runIdleTick(w, painted, size, clock, pointer, &plugin))
            painted = ui::frameContentOf(w, size.width, size.height, clock.now);
    }
    EXPECT_EQ(allocationCount() - before, 0);
    // The loop went through messages and progress, so the branches above did run.
    EXPECT_NE(w.statusLine[0], '\0');
    EXPECT_GT(w.animTime, 50.0f);
}

// The window's adapter in miniature: the tick's calls straight to the plug-in object.
class RealPlugin final : public ui::PollingSource {
public:
    explicit RealPlugin(DISTRHO_NAMESPACE::TandroBridge& plugin) : plugin(plugin) {}
    void pollPlan(SyncPlan* out) override { plugin.pollPlan(out); }
    void pollSlot(int slot, SlotSnapshot* out) override { plugin.pollSlot(slot, out); }
    float slotPlayheadSec(int slot) override { return plugin.slotPlayheadSec(slot); }

private:
    DISTRHO_NAMESPACE::TandroBridge& plugin;
};

TEST(IdleTickAllocation, TicksAgainstTheRealPluginAllocateNothing)
{
    tandro_test::PluginHost host;
    RealPlugin plugin(*static_cast<DISTRHO_NAMESPACE::TandroBridge*>(host.instance()));
    ui::WindowState w;
    const ui::WindowSize size{756, 507};
    tandro_test::FakeClock clock;
    tandro_test::FakePointer pointer;
    // First poll and first frame outside the count.
    EXPECT_TRUE(ui::runIdleTick(w, ui::FrameContent{}, size, clock, pointer, &plugin));
    const ui::FrameContent painted = ui::frameContentOf(w, size.width, size.height, clock.now);

    int framesDue = 0;
    const long before = allocationCount();
    for (int i = 0; i < 500; ++i) {
        clock.now += 0.03;
        framesDue += ui::runIdleTick(w, painted, size, clock, pointer, &plugin) ? 1 : 0;
    }
    EXPECT_EQ(allocationCount() - before, 0);
    // The plan is recomputed at every poll, yet an idle plug-in changes nothing on screen.
    EXPECT_EQ(framesDue, 0);
    EXPECT_GT(w.planCopy.revision, 500); // every tick did reach the plug-in
}

} // namespace
