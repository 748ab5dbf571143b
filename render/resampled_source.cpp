/*
 * Pulls stereo frames from another source in blocks, runs them through a libsamplerate converter
 * and hands out the result on demand. The output length is fixed at construction, while converter
 * state and unconsumed input carry over between reads, so the frames come once, in order. A read
 * gives 0 past the end and -1 on failure.
 */
#include "render/resampled_source.hpp"

#include <samplerate.h>

#include <cmath>
#include <cstring>

namespace tandro {

namespace {

constexpr int64_t inputBlockFrames = 4096;

} // namespace

ResampledSource::ResampledSource(FrameSource& input, int64_t inputFrames, double ratio)
    : input(input), ratio(ratio), total(static_cast<int64_t>(std::lround(static_cast<double>(inputFrames) * ratio)))
{
    int error = 0;
    // Medium sinc quality: about 97 dB of rejection, far beyond what a mix at -6 dB shows.
    state = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
    pending.resize(2 * inputBlockFrames);
}

ResampledSource::~ResampledSource()
{
    if (state != nullptr)
        src_delete(state);
}

int64_t ResampledSource::read(float* stereo, int64_t count)
{
    if (state == nullptr)
        return -1;
    // With total 1000 and delivered 900, a request for 256 is cut to 100 and the next one returns
    // 0.
    if (count > total - delivered)
        count = total - delivered;
    int64_t filled = 0;
    while (filled < count) {
        if (converterDone) {
            // The converter may end a frame or two short of the rounded length: silence.
            std::memset(stereo + 2 * filled, 0, static_cast<size_t>(count - filled) * 2 * sizeof(float));
            filled = count;
            break;
        }
        if (pendingFrames == 0 && !inputEnded) {
            const int64_t n = input.read(pending.data(), inputBlockFrames);
            if (n < 0)
                return -1;
            pendingStart = 0;
            pendingFrames = n;
            inputEnded = n == 0;
        }
        SRC_DATA data{};
        data.data_in = pending.data() + 2 * pendingStart;
        data.input_frames = static_cast<long>(pendingFrames);
        data.data_out = stereo + 2 * filled;
        data.output_frames = static_cast<long>(count - filled);
        data.end_of_input = inputEnded ? 1 : 0;
        data.src_ratio = ratio;
        if (src_process(state, &data) != 0)
            return -1;
        // The converter may fill the output before using the whole block; the leftover waits for
        // the next pass or call.
        pendingStart += data.input_frames_used;
        pendingFrames -= data.input_frames_used;
        filled += data.output_frames_gen;
        // No output is normal while the filter fills up; it means the end only once the input has
        // ended.
        if (inputEnded && data.output_frames_gen == 0)
            converterDone = true;
    }
    delivered += filled;
    return filled;
}

} // namespace tandro
