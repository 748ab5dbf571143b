#include "render/pair_mix.hpp"

#include "files/staged_file.hpp"
#include "render/audio_file_writer.hpp"
#include "render/frame_source.hpp"
#include "render/resampled_source.hpp"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace tandro {

namespace {

constexpr int64_t blockFrames = 4096;

// Runs through the mix block by block, handing each summed block to `use`; the sources are made
// afresh, so the same sum can be walked twice (once for its peak, once to write it).
RenderError walkMix(const FloatScratch& a, int32_t rateA, const FloatScratch& b, int32_t rateB,
                    const std::function<RenderError(const float*, int64_t)>& use)
{
    ScratchSource sourceA(a);
    ScratchSource rawB(b);
    std::unique_ptr<ResampledSource> resampledB;
    FrameSource* sourceB = &rawB;
    int64_t framesB = b.frameCount();
    if (rateB != rateA) {
        resampledB = std::make_unique<ResampledSource>(rawB, framesB, static_cast<double>(rateA) / rateB);
        if (!resampledB->valid())
            return RenderError::encoderFailed;
        framesB = resampledB->frameCount();
        sourceB = resampledB.get();
    }
    const int64_t total = a.frameCount() > framesB ? a.frameCount() : framesB;
    std::vector<float> blockA(2 * blockFrames), blockB(2 * blockFrames), sum(2 * blockFrames);
    for (int64_t at = 0; at < total; at += blockFrames) {
        const int64_t n = total - at < blockFrames ? total - at : blockFrames;
        const int64_t gotA = sourceA.read(blockA.data(), n);
        const int64_t gotB = sourceB->read(blockB.data(), n);
        if (gotA < 0 || gotB < 0)
            return RenderError::writeFailed;
        for (int64_t i = 0; i < 2 * n; ++i) {
            const float x = i < 2 * gotA ? blockA[static_cast<size_t>(i)] : 0.0f;
            const float y = i < 2 * gotB ? blockB[static_cast<size_t>(i)] : 0.0f;
            sum[static_cast<size_t>(i)] = mixClipGain * x + mixClipGain * y;
        }
        const RenderError e = use(sum.data(), n);
        if (e != RenderError::none)
            return e;
    }
    return RenderError::none;
}

} // namespace

MixResult stageMix(const FloatScratch& a, int32_t rateA, const FloatScratch& b, int32_t rateB, const std::string& path,
                   OutputFormat format, StagedFile& file)
{
    MixResult result;
    result.error = file.open(path);
    if (result.error != RenderError::none)
        return result;

    float peak = 0.0f;
    result.error = walkMix(a, rateA, b, rateB, [&peak](const float* block, int64_t frames) {
        for (int64_t i = 0; i < 2 * frames; ++i)
            peak = std::fmax(peak, std::fabs(block[i]));
        return RenderError::none;
    });
    if (result.error != RenderError::none)
        return result;
    result.scale = peak > 1.0f ? 1.0f / peak : 1.0f;

    auto writer = makeAudioFileWriter(format, file, rateA, 0);
    std::vector<float> scaled(2 * blockFrames);
    const float scale = result.scale;
    int64_t written = 0;
    result.error = walkMix(a, rateA, b, rateB, [&](const float* block, int64_t frames) {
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
    writer.reset();
    if (result.error == RenderError::none)
        result.error = file.finishWriting();
    return result;
}

MixResult writeMix(const FloatScratch& a, int32_t rateA, const FloatScratch& b, int32_t rateB,
                   const std::string& path, OutputFormat format)
{
    StagedFile file;
    MixResult result = stageMix(a, rateA, b, rateB, path, format, file);
    if (result.error == RenderError::none)
        result.error = file.place(CommitMode::keepExisting);
    return result;
}

} // namespace tandro
