#include "sync/tap_tempo.hpp"

#include "analysis/tempo_range.hpp"

namespace tandro {

namespace {

// Taps are folded by octaves into this range, BPM; wider than an octave, so every tap lands in it.
constexpr float slowestTapBpm = 70.0f;
constexpr float fastestTapBpm = 190.0f;
static_assert(slowestTapBpm >= minTempoBpm && fastestTapBpm <= maxTempoBpm,
              "a tapped tempo is used as it is, unclamped, and a session must restore it");

} // namespace

bool TapTempo::tap(double t, float& bpm)
{
    bpm = 0.0f;
    const int32_t k = tapCount;
    if (k == 0 || t - lastTapTime > 2.5) {
        tapTimes[0] = t;
        lastTapTime = t;
        tapCount = 1;
        return false;
    }
    tapTimes[k % 4] = t;
    lastTapTime = t;
    // Saturate: a sequence of two billion taps is not worth an overflow.
    tapCount = k < 0x7ffffff0 ? k + 1 : 4 + (k + 1) % 4;
    const int32_t n = (k + 1) < 4 ? (k + 1) : 4;
    const double interval = (t - tapTimes[(k + 1 - n) % 4]) / (n - 1);
    if (!(interval > 0.1))
        return false;
    float tempo = static_cast<float>(60.0 / interval);
    while (tempo < slowestTapBpm)
        tempo *= 2.0f;
    while (tempo > fastestTapBpm)
        tempo *= 0.5f;
    bpm = tempo;
    return true;
}

} // namespace tandro
