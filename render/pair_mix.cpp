/*
 * Sums two scratch clips into one staged file while holding only blocks in memory. planMix turns
 * the clip lengths, rates and length rule into frame counts; walkMix then reads both clips through
 * looping sources, with clip B resampled when the rates differ, and passes each summed block to a
 * callback. stageMix walks the mix twice, first to find its peak and then to write it with one
 * fixed gain. That works because both walks start from new sources and give the same sum.
 */
#include "render/pair_mix.hpp"

#include "files/staged_file.hpp"
#include "render/audio_file_writer.hpp"
#include "render/frame_source.hpp"
#include "render/resampled_source.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace tandro {

namespace {

constexpr int64_t blockFrames = 4096;

// A clip's frames as the mix hears them: its first `loop` frames over and over (or the clip once,
// then silence, with `loop` 0), `length` frames in all.
class LoopedSource final : public FrameSource {
public:
    LoopedSource(const FloatScratch& clip, int64_t loop, int64_t length) : clip(clip), loop(loop), length(length) {}
    int64_t read(float* stereo, int64_t count) override
    {
        // What is left of the planned length caps the read, so once it is used up the source
        // returns 0, its end mark.
        const int64_t n = std::min(count, length - next);
        int64_t done = 0;
        while (done < n) {
            // With a loop of 1000 frames and 2500 already delivered, reading resumes at clip frame
            // 500 and may run 500 frames before it wraps.
            const int64_t at = loop > 0 ? next % loop : next;
            const int64_t untilWrap = loop > 0 ? loop - at : n - done;
            int64_t k = std::min(n - done, untilWrap);
            int64_t got = 0;
            if (at < clip.frameCount()) {
                // Stops the read at the clip's last frame. A 700-frame clip in a 1000-frame loop
                // gives 700 frames here, then 300 of silence on the next turn, then starts over.
                k = std::min(k, clip.frameCount() - at);
                got = clip.read(at, stereo + 2 * done, k);
                if (got < 0)
                    return -1;
            }
            if (got == 0) // past the clip's end: the rest of the bar (or the mix) is silence
                std::fill(stereo + 2 * done, stereo + 2 * (done + k), 0.0f);
            else
                k = got;
            done += k;
            next += k;
        }
        return n;
    }

private:
    const FloatScratch& clip;
    int64_t loop;
    int64_t length;
    // Frames delivered so far, counted across all repeats; the place in the clip is derived from
    // it.
    int64_t next = 0;
};

// Runs through the mix block by block, handing each summed block to `use`; the sources are made
// afresh, so the same sum can be walked twice (once for its peak, once to write it).
RenderError walkMix(const FloatScratch& a, int32_t rateA, const FloatScratch& b, int32_t rateB,
                    const MixLayout& layout, const std::function<RenderError(const float*, int64_t)>& use)
{
    LoopedSource sourceA(a, layout.loopFrames[0], layout.lengthFrames[0]);
    LoopedSource rawB(b, layout.loopFrames[1], layout.lengthFrames[1]);
    std::unique_ptr<ResampledSource> resampledB;
    FrameSource* sourceB = &rawB;
    if (rateB != rateA) {
        // The ratio is clip A frames per clip B frame: 48000 / 44100 is about 1.088. The length
        // passed along is still counted at B's own rate.
        resampledB = std::make_unique<ResampledSource>(rawB, layout.lengthFrames[1], static_cast<double>(rateA) / rateB);
        if (!resampledB->valid())
            return RenderError::encoderFailed;
        sourceB = resampledB.get();
    }
    const int64_t total = layout.totalFrames;
    std::vector<float> blockA(2 * blockFrames), blockB(2 * blockFrames), sum(2 * blockFrames);
    for (int64_t at = 0; at < total; at += blockFrames) {
        const int64_t n = total - at < blockFrames ? total - at : blockFrames;
        const int64_t gotA = sourceA.read(blockA.data(), n);
        const int64_t gotB = sourceB->read(blockB.data(), n);
        if (gotA < 0 || gotB < 0)
            return RenderError::writeFailed;
        // A source that delivers fewer frames than asked counts as silence for the rest of the
        // block, so the mix keeps its planned length when a clip ends early.
        for (int64_t i = 0; i < 2 * n; ++i) {
            const float x = i < 2 * gotA ? blockA[static_cast<size_t>(i)] : 0.0f;
            const float y = i < 2 * gotB ? blockB[static_cast<size_t>(i)] : 0.0f;
            // Two full-scale samples in phase add up to about 1.0024, just above full scale, so
            // the -6 dB gain alone does not rule out clipping.
            sum[static_cast<size_t>(i)] = mixClipGain * x + mixClipGain * y;
        }
        const RenderError e = use(sum.data(), n);
        if (e != RenderError::none)
            return e;
    }
    return RenderError::none;
}

} // namespace

MixLayout planMix(const int64_t frames[2], const int32_t rates[2], const MixLength& length)
{
    MixLayout layout;
    // Clip B's length counted at clip A's rate as its resampling counts it, and back.
    const double aPerB = static_cast<double>(rates[0]) / rates[1];
    // 441000 frames at 44100 Hz count as 480000 at 48000 Hz. Equal rates skip the floating-point
    // step and keep the exact count.
    const int64_t atA[2] = {frames[0], rates[0] == rates[1] ? frames[1] : std::llround(static_cast<double>(frames[1]) * aPerB)};
    switch (length.rule) {
    case MixLengthRule::longest:
        layout.totalFrames = std::max(atA[0], atA[1]);
        break;
    case MixLengthRule::shortest:
        layout.totalFrames = std::min(atA[0], atA[1]);
        break;
    case MixLengthRule::bars:
        // 8 bars of 2 seconds at 48000 Hz make 768000 frames.
        layout.totalFrames = std::llround(length.bars * length.barSec * rates[0]);
        break;
    }
    // Rounded up so that clip B has enough input to cover the mix: 1000 frames at 48000 Hz need
    // 918.75 at 44100 Hz, so 919.
    const int64_t needed[2] = {layout.totalFrames, rates[0] == rates[1] ? layout.totalFrames
                                      : static_cast<int64_t>(std::ceil(static_cast<double>(layout.totalFrames) / aPerB))};
    for (int i = 0; i < 2; ++i) {
        // A clip that fills the mix plays once and ends where its frames do.
        layout.lengthFrames[i] = std::min(frames[i], needed[i]);
        // The loop length stays 0 without a bar length or when the clip already fills the mix.
        // Under the shortest rule both clips fill it, so neither loops.
        if (length.barSec <= 0.0 || atA[i] >= layout.totalFrames)
            continue;
        const double barFrames = length.barSec * rates[i];
        // With bars of 96000 frames, a clip of 200000 loops its first 192000. One of 50000 has no
        // whole bar, so it takes one full bar and the last 46000 frames of each repeat are silent.
        const double wholeBars = std::max(1.0, std::floor(static_cast<double>(frames[i]) / barFrames));
        // The whole loop is rounded once, not bar by bar, so fractions of a frame do not add up
        // within it. The minimum of 1 matters because a loop of 0 would mean playing once.
        layout.loopFrames[i] = std::max<int64_t>(1, std::llround(wholeBars * barFrames));
        layout.lengthFrames[i] = needed[i];
    }
    return layout;
}

MixResult stageMix(const FloatScratch& a, int32_t rateA, const FloatScratch& b, int32_t rateB, const std::string& path,
                   OutputFormat format, StagedFile& file, const MixLength& length)
{
    const int64_t frames[2] = {a.frameCount(), b.frameCount()};
    const int32_t rates[2] = {rateA, rateB};
    const MixLayout layout = planMix(frames, rates, length);
    MixResult result;
    result.error = file.open(path);
    if (result.error != RenderError::none)
        return result;

    float peak = 0.0f;
    result.error = walkMix(a, rateA, b, rateB, layout, [&peak](const float* block, int64_t frames) {
        // fmax returns the other operand when one is NaN, so a NaN sample cannot wipe out the peak
        // found so far.
        for (int64_t i = 0; i < 2 * frames; ++i)
            peak = std::fmax(peak, std::fabs(block[i]));
        return RenderError::none;
    });
    if (result.error != RenderError::none)
        return result;
    // A peak of 1.25 gives a gain of 0.8. A quieter mix keeps a gain of 1 and is not raised, and
    // silence causes no division by zero.
    result.scale = peak > 1.0f ? 1.0f / peak : 1.0f;

    auto writer = makeAudioFileWriter(format, file, rateA, 0);
    // walkMix hands over at most blockFrames frames at a time, so this buffer fits each block.
    std::vector<float> scaled(2 * blockFrames);
    const float scale = result.scale;
    int64_t written = 0;
    result.error = walkMix(a, rateA, b, rateB, layout, [&](const float* block, int64_t frames) {
        for (int64_t i = 0; i < 2 * frames; ++i) {
            // Rounding can leave a sample a hair above 1 after the division; full scale is the ceiling.
            const float v = block[i] * scale;
            scaled[static_cast<size_t>(i)] = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
        }
        written += frames;
        return writer->write(scaled.data(), frames);
    });
    result.frames = written;
    if (result.error == RenderError::none)
        result.error = writer->finish();
    // The writer goes before the file is finished, because after an error its destructor may still
    // write into that file, as the FLAC writer's does.
    writer.reset();
    if (result.error == RenderError::none)
        result.error = file.finishWriting();
    return result;
}

MixResult writeMix(const FloatScratch& a, int32_t rateA, const FloatScratch& b, int32_t rateB,
                   const std::string& path, OutputFormat format, const MixLength& length)
{
    StagedFile file;
    MixResult result = stageMix(a, rateA, b, rateB, path, format, file, length);
    // The file gets its final name only after every step has succeeded, so a failed mix never
    // appears under that path.
    if (result.error == RenderError::none)
        result.error = file.place(CommitMode::keepExisting);
    return result;
}

} // namespace tandro
