// The clock the idle tick reads: the monotonic clock in the window, a settable one in tests.
#pragma once

namespace tandro::ui {

class TickClock {
public:
    // Monotonic time in seconds.
    virtual double nowSec() = 0;

protected:
    ~TickClock() = default;
};

} // namespace tandro::ui
