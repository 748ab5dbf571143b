// Tap tempo for one slot: the mean of the latest intervals between taps, folded into 70..190 BPM.
#pragma once

#include <cstdint>

namespace tandro {

class TapTempo {
public:
    // Registers a tap at `timeSec` (monotonic seconds). Returns true and sets `bpm` from the
    // second tap of a sequence on; a pause of more than 2.5 s starts a new sequence.
    bool tap(double timeSec, float& bpm);

private:
    double tapTimes[4] = {0, 0, 0, 0};
    double lastTapTime = 0.0;
    int32_t tapCount = 0;
};

} // namespace tandro
