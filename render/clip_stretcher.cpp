/*
 * Time-stretches and pitch-shifts an in-memory stereo clip with Rubber Band in offline mode, which
 * needs to see the whole input twice. The clip goes through study block by block, then the same
 * blocks go through process, and after each of those the ready output is interleaved and handed to
 * the sink. A sink that refuses a block ends the run at once. Progress counts input frames over
 * both passes, whatever the output length is.
 */
#include "render/clip_stretcher.hpp"

#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <vector>

namespace tandro {

namespace {

using RubberBand::RubberBandStretcher;

constexpr int64_t blockFrames = 4096;

// Relaxed order is enough because the percentage stands alone and announces no other data. With a
// total of 0 nothing is stored, so an empty clip leaves the counter as it was.
void publish(std::atomic<int32_t>* progress, int64_t done, int64_t total)
{
    if (progress != nullptr && total > 0)
        progress->store(static_cast<int32_t>(done * 100 / total), std::memory_order_relaxed);
}

// One block of interleaved frames split into the per-channel arrays the stretcher takes.
void deinterleave(const float* stereo, int64_t frames, std::vector<float>& left, std::vector<float>& right)
{
    for (int64_t i = 0; i < frames; ++i) {
        left[static_cast<size_t>(i)] = stereo[2 * i];
        right[static_cast<size_t>(i)] = stereo[2 * i + 1];
    }
}

} // namespace

// Halves round away from zero: 1001 frames at a ratio of 1.5 give 1501.5, so 1502.
int64_t stretchedFrameCount(int64_t inputFrames, double timeRatio)
{
    return static_cast<int64_t>(std::lround(static_cast<double>(inputFrames) * timeRatio));
}

bool stretchClip(const float* stereo, int64_t frames, int32_t sampleRate, const StretchSettings& settings,
                 FrameSink& sink, std::atomic<int32_t>* progressPercent)
{
    // The caller runs the two clips on two cores itself; threads inside the stretcher would
    // only compete with that.
    RubberBandStretcher::Options options = RubberBandStretcher::OptionProcessOffline |
                                           RubberBandStretcher::OptionFormantPreserved |
                                           RubberBandStretcher::OptionThreadingNever;
    options |= settings.engine == StretchEngine::finer ? RubberBandStretcher::OptionEngineFiner
                                                       : RubberBandStretcher::OptionEngineFaster;
    RubberBandStretcher stretcher(static_cast<size_t>(sampleRate), 2, options, settings.timeRatio,
                                  settings.pitchScale);
    stretcher.setExpectedInputDuration(static_cast<size_t>(frames));
    stretcher.setMaxProcessSize(static_cast<size_t>(blockFrames));

    std::vector<float> inL(blockFrames), inR(blockFrames), outL(blockFrames), outR(blockFrames);
    std::vector<float> out(2 * blockFrames);
    const float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    // Each frame is fed twice, so studying covers 0 to 50 percent and processing the rest. For
    // 10000 frames the first studied block reports 4096 * 100 / 20000 = 20.
    const int64_t work = 2 * frames;

    // 10000 frames go in as 4096, 4096 and 1808. An empty clip still makes one turn with n = 0, so
    // the stretcher gets its final flag; the break below is what ends that turn, as the loop
    // condition stays true.
    for (int64_t at = 0; at < frames || frames == 0; at += blockFrames) {
        const int64_t n = frames - at < blockFrames ? frames - at : blockFrames;
        deinterleave(stereo + 2 * at, n, inL, inR);
        stretcher.study(inputs, static_cast<size_t>(n), at + n >= frames);
        publish(progressPercent, at + n, work);
        if (frames == 0)
            break;
    }

    // Hands over whatever the stretcher has ready; false when the sink refused it.
    auto drain = [&]() {
        for (;;) {
            const int ready = stretcher.available();
            // 0 means more input is needed and -1 that all output has been read; either way there
            // is nothing to hand over now.
            if (ready <= 0)
                return true;
            // The cap keeps retrieve inside the one-block output arrays, however much is ready.
            const size_t want = static_cast<size_t>(ready < blockFrames ? ready : blockFrames);
            const size_t got = stretcher.retrieve(outputs, want);
            for (size_t i = 0; i < got; ++i) {
                out[2 * i] = outL[i];
                out[2 * i + 1] = outR[i];
            }
            if (got == 0)
                return true;
            if (!sink.take(out.data(), static_cast<int64_t>(got)))
                return false;
        }
    };

    for (int64_t at = 0; at < frames || frames == 0; at += blockFrames) {
        const int64_t n = frames - at < blockFrames ? frames - at : blockFrames;
        deinterleave(stereo + 2 * at, n, inL, inR);
        stretcher.process(inputs, static_cast<size_t>(n), at + n >= frames);
        if (!drain())
            return false;
        publish(progressPercent, frames + at + n, work);
        if (frames == 0)
            break;
    }
    return drain();
}

} // namespace tandro
