// Musical key of a decoded clip: a chroma vector from the spectral peaks (65..2093 Hz) of
// 8192-point frames spread over the whole clip, corrected for the clip's tuning and matched
// against the major and minor key profiles.
#pragma once

#include "loading/decoded_clip.hpp"

#include <cstdint>
#include <vector>

namespace tandro {

// Distance between key-detection frame starts, in clip frames: 4096, widened for clips of
// 3690496 frames or more to 2 * trunc(frameCount / 1800) so that no clip needs more than
// about 900 frames.
int32_t keyFrameHop(int32_t frameCount);

// One spectral peak of a key frame: its bin and its power (magnitude squared, double).
struct KeyPeak {
    int32_t bin;
    double power;
};

// The chroma of the key frames, fed one transformed 8192-point frame at a time. A frame's
// peaks can be taken before the tuning is known and added once it is.
class KeyChroma {
public:
    // `sampleRate` in Hz, above 0.
    explicit KeyChroma(int32_t sampleRate);

    // False when no bin of the key's band exists at this rate: the clip has no key.
    bool hasBand() const { return last_ >= first_; }

    // The peaks of one frame (`re`, `im`: its transform), in bin order, into `peaks`
    // (emptied first).
    void framePeaks(const float* re, const float* im, std::vector<KeyPeak>& peaks);

    // Fixes the pitch class of every bin for a tuning offset in semitones. Once, before
    // the first addFrame.
    void setTuning(float tuning);

    // Adds one frame's peaks to the chroma.
    void addFrame(const std::vector<KeyPeak>& peaks);

    // root, mode and confidence from the frames added (all 0 without any that counted).
    void result(int32_t& root, int32_t& mode, float& confidence) const;

private:
    int32_t sampleRate_;
    int32_t first_ = 0;
    int32_t last_ = -1;
    std::vector<int32_t> pitchClass_;
    std::vector<float> magnitude_;
    double chroma_[12] = {};
    int64_t counted_ = 0;
};

} // namespace tandro
