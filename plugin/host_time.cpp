#include "plugin/host_time.hpp"

namespace tandro {

static int32_t roundedMetre(double value)
{
    if (!(value > 0.0))
        return 4;
    // A host sending an absurd metre must not overflow the integer conversion.
    return value < 2147483646.0 ? static_cast<int32_t>(value + 0.5) : 2147483647;
}

void HostTime::update(const HostTimeInput& in) noexcept
{
    hostPlaying.store(in.playing ? 1 : 0);

    float v = 0.0f;
    // Written as a positive range test so that NaN falls outside it.
    if (in.bbtValid && in.beatsPerMinute > 40.0 && in.beatsPerMinute < 260.0) {
        v = static_cast<float>(in.beatsPerMinute);
        if (smoothedTempo > 0.0f)
            v = (v - smoothedTempo) * 0.2f + smoothedTempo;
    }
    smoothedTempo = v;
    hostTempo.store(v);

    if (in.bbtValid) {
        hostBeatsPerBar.store(roundedMetre(in.beatsPerBar));
        hostBeatType.store(roundedMetre(in.beatType));
    }
}

void HostTime::reset() noexcept
{
    smoothedTempo = 0.0f;
    hostTempo.store(0.0f);
    hostPlaying.store(0);
}

} // namespace tandro
