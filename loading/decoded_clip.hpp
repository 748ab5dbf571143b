// A decoded clip: two channels of 32-bit float samples, interleaved.
#pragma once

#include <cstdint>
#include <vector>

namespace tandro {

struct DecodedClip {
    // Left at index 2i, right at 2i + 1; 2 * frameCount values.
    std::vector<float> samples;
    int32_t frameCount = 0;
    // Hz.
    int32_t sampleRate = 44100;

    // Back to the cleared state, releasing the storage.
    void clear()
    {
        std::vector<float>().swap(samples);
        frameCount = 0;
        sampleRate = 44100;
    }
};

} // namespace tandro
