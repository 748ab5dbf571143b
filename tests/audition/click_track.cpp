/*
 * Builds stereo test clips with a sharp click on each beat, and recovers click positions from one
 * channel of played audio. The two halves fit together: clicks begin at full level, so the
 * detector's first loud frame is the beat itself. Neither half keeps state.
 */
#include "click_track.hpp"

#include <algorithm>
#include <cmath>

namespace tandro_test {

tandro::DecodedClip clickTrack(int32_t sampleRate, double bpm, double firstBeatSec, int32_t beats, double toneHz)
{
    const double pi = 3.14159265358979323846;
    const double beatSec = 60.0 / bpm;
    tandro::DecodedClip clip;
    clip.sampleRate = sampleRate;
    clip.frameCount = static_cast<int32_t>(std::ceil((firstBeatSec + beats * beatSec) * sampleRate));
    clip.samples.assign(2 * static_cast<size_t>(clip.frameCount), 0.0f);
    for (int32_t f = 0; f < clip.frameCount && toneHz > 0.0; ++f) {
        const float v = static_cast<float>(0.02 * std::sin(2.0 * pi * toneHz * f / sampleRate));
        clip.samples[2 * f] = v;
        clip.samples[2 * f + 1] = v;
    }
    const int32_t burst = static_cast<int32_t>(0.003 * sampleRate);
    for (int32_t k = 0; k < beats; ++k) {
        // Rounded from the beat index each time, so rounding errors don't add up over the clip.
        const int64_t start = std::llround((firstBeatSec + k * beatSec) * sampleRate);
        for (int32_t i = 0; i < burst && start + i < clip.frameCount; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            // The pi / 2 offset makes the first frame 0.8, not zero, so the onset is found without
            // delay.
            const float v = static_cast<float>(0.8 * std::exp(-t / 0.001) * std::sin(2.0 * pi * 2000.0 * t + pi / 2));
            clip.samples[2 * (start + i)] += v;
            clip.samples[2 * (start + i) + 1] += v;
        }
    }
    return clip;
}

std::vector<int64_t> clickOnsets(const std::vector<float>& samples, int32_t sampleRate, double quietSec)
{
    float peak = 0.0f;
    for (float v : samples)
        peak = std::max(peak, std::fabs(v));
    // With clicks near 0.8 this is about 0.2, well above the 0.02 tone. Silence gives 0 and no
    // onsets.
    const float threshold = 0.25f * peak;
    const int64_t quiet = static_cast<int64_t>(quietSec * sampleRate);
    std::vector<int64_t> onsets;
    // Lets a click at frame 0 count: 0 - (-quiet - 1) exceeds quiet.
    int64_t lastLoud = -quiet - 1;
    for (int64_t i = 0; i < static_cast<int64_t>(samples.size()); ++i) {
        if (std::fabs(samples[i]) <= threshold)
            continue;
        if (i - lastLoud > quiet)
            onsets.push_back(i);
        lastLoud = i;
    }
    return onsets;
}

} // namespace tandro_test
