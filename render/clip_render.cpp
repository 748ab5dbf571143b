#include "render/clip_render.hpp"

#include "files/path_names.hpp"
#include "render/analysed_clip.hpp"
#include "render/audio_file_writer.hpp"
#include "render/frame_source.hpp"

#include <cmath>
#include <vector>

namespace tandro {

namespace {

constexpr int64_t scaleBlockFrames = 4096;

float blockPeak(const float* stereo, int64_t frames, float peak)
{
    for (int64_t i = 0; i < 2 * frames; ++i) {
        const float a = std::fabs(stereo[i]);
        if (a > peak)
            peak = a;
    }
    return peak;
}

// Stretched frames on their way to the file (when `writer` is set) and to the raw copy (when
// `copy` is set).
class WritingSink : public FrameSink {
public:
    WritingSink(AudioFileWriter* writer, FloatScratch* copy) : writer(writer), copy(copy) {}

    bool take(const float* stereo, int64_t frames) override
    {
        peak = blockPeak(stereo, frames, peak);
        if (writer != nullptr)
            error = writer->write(stereo, frames);
        if (error == RenderError::none && copy != nullptr)
            error = copy->append(stereo, frames);
        written += frames;
        return error == RenderError::none;
    }

    AudioFileWriter* writer;
    FloatScratch* copy;
    RenderError error = RenderError::none;
    int64_t written = 0;
    float peak = 0.0f;
};

// Writes the raw synced clip from `raw` through `writer`, every sample times `scale`.
RenderError writeScaled(const FloatScratch& raw, float scale, AudioFileWriter& writer)
{
    ScratchSource source(raw);
    std::vector<float> block(2 * scaleBlockFrames);
    for (;;) {
        const int64_t n = source.read(block.data(), scaleBlockFrames);
        if (n < 0)
            return RenderError::writeFailed;
        if (n == 0)
            return RenderError::none;
        for (int64_t i = 0; i < 2 * n; ++i) {
            // Rounding can leave a sample a hair above 1 after the division; full scale is the ceiling.
            const float v = block[static_cast<size_t>(i)] * scale;
            block[static_cast<size_t>(i)] = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
        }
        const RenderError e = writer.write(block.data(), n);
        if (e != RenderError::none)
            return e;
    }
}

// Stretches a decoded clip and writes it into the opened staged file, then finishes the file.
void renderInto(const ClipRenderJob& job, StagedFile& file, DecodedClip& clip, ClipRenderResult& result,
                std::atomic<int32_t>* progressPercent)
{
    result.sampleRate = clip.sampleRate;
    result.inputFrames = clip.frameCount;
    result.startFrame = startFrameOf(job.startSec, clip.sampleRate, clip.frameCount);
    const int64_t frames = clip.frameCount - result.startFrame;
    const int64_t expected = stretchedFrameCount(frames, job.stretch.timeRatio);
    auto writer = makeAudioFileWriter(job.format, file, clip.sampleRate, expected);

    // An integer format has no room above full scale: its clip waits in a raw copy until its peak
    // is known, then is written scaled. Float keeps any level and is written as it comes.
    const bool needsPeakFirst = job.format == OutputFormat::flac24;
    FloatScratch ownCopy;
    FloatScratch* raw = job.mixCopy;
    if (needsPeakFirst && raw == nullptr) {
        result.error = ownCopy.open(folderOf(job.outputPath));
        if (result.error != RenderError::none) {
            clip.clear();
            return;
        }
        raw = &ownCopy;
    }

    WritingSink sink(needsPeakFirst ? nullptr : writer.get(), raw);
    stretchClip(clip.samples.data() + 2 * result.startFrame, frames, clip.sampleRate, job.stretch, sink,
                progressPercent);
    clip.clear();
    result.frames = sink.written;
    result.peak = sink.peak;
    result.error = sink.error;
    if (result.error == RenderError::none && needsPeakFirst) {
        result.scale = sink.peak > 1.0f ? 1.0f / sink.peak : 1.0f;
        result.error = writeScaled(*raw, result.scale, *writer);
    }
    if (result.error == RenderError::none)
        result.error = writer->finish();
    writer.reset();
    if (result.error == RenderError::none)
        result.error = file.finishWriting();
}

} // namespace

int64_t startFrameOf(double startSec, int32_t sampleRate, int64_t frameCount)
{
    if (!(startSec > 0.0) || sampleRate <= 0)
        return 0;
    const double frame = std::nearbyint(startSec * sampleRate);
    return frame >= static_cast<double>(frameCount) ? frameCount : static_cast<int64_t>(frame);
}

ClipRenderResult stageClip(const ClipRenderJob& job, StagedFile& file, std::atomic<int32_t>* progressPercent)
{
    ClipRenderResult result;
    // The output place is claimed first, so a bad folder is reported before any decoding.
    result.error = file.open(job.outputPath);
    if (result.error != RenderError::none)
        return result;
    DecodedClip clip;
    result.error = loadAnalysedClip(job.inputPath, job.analysedInput, clip, result.loaderMessage);
    if (result.error != RenderError::none)
        return result;
    renderInto(job, file, clip, result, progressPercent);
    return result;
}

ClipRenderResult stageDecodedClip(const ClipRenderJob& job, DecodedClip& clip, StagedFile& file,
                                  std::atomic<int32_t>* progressPercent)
{
    ClipRenderResult result;
    result.error = file.open(job.outputPath);
    if (result.error != RenderError::none) {
        clip.clear();
        return result;
    }
    renderInto(job, file, clip, result, progressPercent);
    return result;
}

ClipRenderResult renderClip(const ClipRenderJob& job, std::atomic<int32_t>* progressPercent)
{
    StagedFile file;
    ClipRenderResult result = stageClip(job, file, progressPercent);
    if (result.error == RenderError::none)
        result.error = file.place(CommitMode::keepExisting);
    return result;
}

} // namespace tandro
