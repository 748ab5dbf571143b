// The host's tempo, transport and metre as the audio callback saw them last, kept in atomics
// that other threads read without a lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace tandro {

// What the host reported for one audio cycle.
struct HostTimeInput {
    bool playing;
    bool bbtValid;
    double beatsPerMinute;
    double beatsPerBar;
    double beatType;
};

class HostTime {
public:
    // Audio thread only: no lock, no allocation. Smooths the tempo towards the host's value
    // and restarts the smoothing after any cycle without a usable tempo.
    void update(const HostTimeInput& in) noexcept;

    // Forget the tempo until the next cycle delivers one (processing restarts).
    void reset() noexcept;

    float tempo() const noexcept { return hostTempo.load(); }
    int32_t playing() const noexcept { return hostPlaying.load(); }
    int32_t beatsPerBar() const noexcept { return hostBeatsPerBar.load(); }
    int32_t beatType() const noexcept { return hostBeatType.load(); }

private:
    std::atomic<float> hostTempo{0.0f};      // BPM, 0 when none
    std::atomic<int32_t> hostPlaying{0};
    std::atomic<int32_t> hostBeatsPerBar{4};
    std::atomic<int32_t> hostBeatType{4};
    float smoothedTempo = 0.0f;              // audio thread and reset() only; 0 = none yet
};

} // namespace tandro
