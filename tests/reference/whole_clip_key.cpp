/*
 * Finds the key of a clip in two passes over its samples. The first measures how far the clip is
 * out of tune; the second collects spectral peaks into a chroma, which must be given that tuning
 * before its first frame. Both passes load frames through loadPitchFrame and transform them in
 * place, reusing the same buffers from frame to frame.
 */
#include "reference/whole_clip_key.hpp"

#include "analysis/fft_plan.hpp"
#include "analysis/key_detector.hpp"
#include "analysis/pitch_frame.hpp"
#include "analysis/tuning_estimator.hpp"

#include <cstring>
#include <vector>

namespace tandro {

void loadPitchFrame(const DecodedClip& clip, int64_t start, const std::vector<float>& factors,
                    const std::vector<int32_t>& bitReverse, float* re, float* im)
{
    // Samples are interleaved stereo, so frame `start` begins at index 2 * start.
    const float* x = clip.samples.data() + 2 * start;
    const int32_t* rev = bitReverse.data();
    re[rev[0]] = 0.0f;
    for (int32_t k = 1; k < pitchFrameLength; ++k)
        re[rev[k]] = ((x[2 * k] + x[2 * k + 1]) * factors[size_t(k)]) * 0.25f;
    // The transform left its output here on the previous frame, so the imaginary part has to be
    // cleared again.
    std::memset(im, 0, sizeof(float) * size_t(pitchFrameLength));
}

float estimateTuning(const DecodedClip& clip)
{
    if (clip.frameCount <= pitchFrameLength - 1 || clip.sampleRate <= 0)
        return 0.0f;
    // Two floats per frame are needed; a shorter buffer would be read past its end.
    if (clip.samples.size() < size_t(clip.frameCount) * 2)
        return 0.0f;
    TuningEstimate estimate(clip.sampleRate);

    FftPlan plan;
    makeFftPlan(pitchFrameBits, plan);
    std::vector<float> window;
    makePitchWindow(window);
    std::vector<float> re(static_cast<size_t>(pitchFrameLength));
    std::vector<float> im(static_cast<size_t>(pitchFrameLength));
    int32_t frames = 0;
    // Only full frames count: 8192 clip frames give one, 12288 give two.
    for (int64_t s = 0; s + pitchFrameLength <= clip.frameCount && frames < tuningMaxFrames;
         s += tuningHop, ++frames) {
        loadPitchFrame(clip, s, window, plan.bitReverse, re.data(), im.data());
        forwardTransformPermuted(plan, re.data(), im.data());
        estimate.addFrame(re.data(), im.data());
    }
    return estimate.offset();
}

void detectKey(const DecodedClip& clip, int32_t& root, int32_t& mode, float& confidence)
{
    root = 0;
    mode = 0;
    confidence = 0.0f;
    if (clip.frameCount <= pitchFrameLength - 1 || clip.sampleRate <= 0)
        return;
    if (clip.samples.size() < size_t(clip.frameCount) * 2)
        return;

    const float tuning = estimateTuning(clip);
    KeyChroma chroma(clip.sampleRate);
    // The outputs already hold the zeros set on entry.
    if (!chroma.hasBand())
        return;
    chroma.setTuning(tuning);

    FftPlan plan;
    makeFftPlan(pitchFrameBits, plan);
    std::vector<float> window;
    makePitchWindow(window);
    std::vector<float> re(static_cast<size_t>(pitchFrameLength));
    std::vector<float> im(static_cast<size_t>(pitchFrameLength));
    std::vector<KeyPeak> peaks;
    // The hop depends on the clip's length, and unlike the tuning pass this loop has no frame
    // limit.
    const int64_t hop = keyFrameHop(clip.frameCount);
    for (int64_t s = 0; s + pitchFrameLength <= clip.frameCount; s += hop) {
        loadPitchFrame(clip, s, window, plan.bitReverse, re.data(), im.data());
        forwardTransformPermuted(plan, re.data(), im.data());
        chroma.framePeaks(re.data(), im.data(), peaks);
        chroma.addFrame(peaks);
    }
    chroma.result(root, mode, confidence);
}

} // namespace tandro
