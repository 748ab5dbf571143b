// A stand-in for the plug-in behind the idle tick: hands out the slots a test sets and logs
// each call in a fixed array (so it allocates nothing itself).
#pragma once

#include "ui/idle_tick.hpp"

#include <cstring>

namespace tandro_test {

struct FakePlugin final : tandro::ui::PollingSource {
    tandro::SyncPlan plan{};
    tandro::SlotSnapshot slots[2] = {};
    float playheads[2] = {-1.0f, -1.0f};

    char calls[64][16] = {};
    int callCount = 0;

    void log(const char* what, int slot)
    {
        if (callCount < 64) {
            std::memcpy(calls[callCount], what, std::strlen(what) + 1);
            if (slot >= 0)
                calls[callCount][std::strlen(what)] = static_cast<char>('0' + slot);
            ++callCount;
        }
    }
    void pollPlan(tandro::SyncPlan* out) override { log("plan", -1); *out = plan; }
    void pollSlot(int slot, tandro::SlotSnapshot* out) override { log("slot", slot); *out = slots[slot]; }
    float slotPlayheadSec(int slot) override { log("playhead", slot); return playheads[slot]; }
};

struct FakeClock final : tandro::ui::TickClock {
    double now = 0.0;
    double nowSec() override { return now; }
};

struct FakePointer final : tandro::ui::PointerProbe {
    tandro::ui::PointerPlace place = tandro::ui::PointerPlace::inside;
    int reads = 0;
    tandro::ui::PointerPlace pointerPlace() override { ++reads; return place; }
};

} // namespace tandro_test
