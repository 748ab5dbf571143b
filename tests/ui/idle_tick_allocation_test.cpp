// The idle tick runs dozens of times a second for the life of the window: it must not allocate.
#include "ui/idle_tick.hpp"

#include "allocation_counter.hpp"
#include "fake_plugin.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tandro;
using tandro_test::allocationCount;

TEST(IdleTickAllocation, ManyTicksThroughLoadsAndMessagesAllocateNothing)
{
    tandro_test::WindowFields w;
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
        plugin.clips[0].status = phase == 0 ? statusLoading : (phase == 1 ? statusReady : statusNone);
        plugin.clips[0].hasAnalysis = phase == 1 ? 1 : 0;
        plugin.clips[1].status = phase == 2 ? statusLoading : statusNone;
        plugin.progress[0] = phase == 0 ? 55 : -1;
        plugin.message = phase == 3 ? "cannot open file" : "";
        plugin.callCount = 0;
        ui::IdleTickFields f = w.view();
        ui::runIdleTick(f, clock, pointer, &plugin);
    }
    EXPECT_EQ(allocationCount() - before, 0);
    // The loop went through messages and progress, so the branches above did run.
    EXPECT_NE(w.statusLine[0], '\0');
    EXPECT_GT(w.animTime, 50.0f);
}

} // namespace
