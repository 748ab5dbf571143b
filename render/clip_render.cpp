#include "render/clip_render.hpp"

#include "loading/load_clip.hpp"
#include "render/audio_file_writer.hpp"
#include "render/staged_file.hpp"

#include <cmath>

namespace tandro {

namespace {

// Stretched frames on their way to the file and, for a mix, to the raw copy.
class WritingSink : public FrameSink {
public:
    WritingSink(AudioFileWriter& writer, FloatScratch* copy) : writer(writer), copy(copy) {}

    bool take(const float* stereo, int64_t frames) override
    {
        for (int64_t i = 0; i < 2 * frames; ++i) {
            const float a = std::fabs(stereo[i]);
            if (a > peak)
                peak = a;
        }
        error = writer.write(stereo, frames);
        if (error == RenderError::none && copy != nullptr)
            error = copy->append(stereo, frames);
        written += frames;
        return error == RenderError::none;
    }

    AudioFileWriter& writer;
    FloatScratch* copy;
    RenderError error = RenderError::none;
    int64_t written = 0;
    float peak = 0.0f;
};

} // namespace

int64_t startFrameOf(double startSec, int32_t sampleRate, int64_t frameCount)
{
    if (!(startSec > 0.0) || sampleRate <= 0)
        return 0;
    const double frame = std::nearbyint(startSec * sampleRate);
    return frame >= static_cast<double>(frameCount) ? frameCount : static_cast<int64_t>(frame);
}

namespace {

// Stretches and writes a decoded clip into an opened staged file, then commits it.
void renderInto(const ClipRenderJob& job, StagedFile& file, DecodedClip& clip, ClipRenderResult& result,
                std::atomic<int32_t>* progressPercent)
{
    result.sampleRate = clip.sampleRate;
    result.inputFrames = clip.frameCount;
    result.startFrame = startFrameOf(job.startSec, clip.sampleRate, clip.frameCount);
    const int64_t frames = clip.frameCount - result.startFrame;

    auto writer = makeAudioFileWriter(job.format, file, clip.sampleRate,
                                      stretchedFrameCount(frames, job.stretch.timeRatio));
    WritingSink sink(*writer, job.mixCopy);
    stretchClip(clip.samples.data() + 2 * result.startFrame, frames, clip.sampleRate, job.stretch, sink,
                progressPercent);
    clip.clear();
    result.frames = sink.written;
    result.peak = sink.peak;
    result.error = sink.error;
    if (result.error == RenderError::none)
        result.error = writer->finish();
    writer.reset();
    if (result.error == RenderError::none)
        result.error = file.commit();
}

} // namespace

ClipRenderResult renderClip(const ClipRenderJob& job, std::atomic<int32_t>* progressPercent)
{
    ClipRenderResult result;
    StagedFile file;
    // The output place is claimed first, so a bad folder is reported before any decoding.
    result.error = file.open(job.outputPath);
    if (result.error != RenderError::none)
        return result;
    DecodedClip clip;
    if (!loadClip(job.inputPath.c_str(), clip, result.loaderMessage)) {
        result.error = RenderError::loadFailed;
        return result;
    }
    renderInto(job, file, clip, result, progressPercent);
    return result;
}

ClipRenderResult renderDecodedClip(const ClipRenderJob& job, DecodedClip& clip, std::atomic<int32_t>* progressPercent)
{
    ClipRenderResult result;
    StagedFile file;
    result.error = file.open(job.outputPath);
    if (result.error != RenderError::none) {
        clip.clear();
        return result;
    }
    renderInto(job, file, clip, result, progressPercent);
    return result;
}

} // namespace tandro
