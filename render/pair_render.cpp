#include "render/pair_render.hpp"

#include "files/path_names.hpp"
#include "files/staged_commit.hpp"
#include "render/analysed_clip.hpp"
#include "render/signal_quiet_thread.hpp"

#include <thread>

namespace tandro {

namespace {

// Marks every complete file of a render that will not be placed.
void withdrawComplete(PairRenderResult& result, bool mix)
{
    for (ClipRenderResult& clip : result.clips)
        if (clip.error == RenderError::none)
            clip.error = RenderError::notCommitted;
    if (mix && result.mix.error == RenderError::none)
        result.mix.error = RenderError::notCommitted;
}

} // namespace

PairRenderResult renderPair(const PairRenderRequest& request, PairRenderProgress* progress)
{
    PairRenderResult result;
    ClipRenderJob jobs[2] = {request.clips[0], request.clips[1]};
    FloatScratch copies[2];
    if (request.mix) {
        const std::string folder = folderOf(request.mixPath);
        for (int s = 0; s < 2; ++s) {
            const RenderError e = copies[s].open(folder);
            if (e != RenderError::none) {
                // Nothing is rendered without the mix's room; each output says why.
                result.mix.error = e;
                result.clips[0].error = e;
                result.clips[1].error = e;
                return result;
            }
            jobs[s].mixCopy = &copies[s];
        }
    }
    // The files no output may replace: the inputs as analysed, else as they are now.
    FileKey inputs[2];
    size_t inputCount = 0;
    for (const ClipRenderJob& job : jobs) {
        if (job.analysedInput != nullptr)
            inputs[inputCount++] = job.analysedInput->key;
        else if (fileKeyOf(job.inputPath, inputs[inputCount]))
            ++inputCount;
    }

    // Clip A is decoded before clip B's decode starts: a decode holds the whole file for a moment
    // besides the samples, and two at once would set the peak memory. Then clip B renders on a
    // thread of its own and clip A on this one: two cores, no more threads than that.
    StagedFile files[3];
    DecodedClip clipA;
    const RenderError loadedA =
        loadAnalysedClip(jobs[0].inputPath, jobs[0].analysedInput, clipA, result.clips[0].loaderMessage);
    if (loadedA != RenderError::none) {
        // Clip B alone would never be placed: not rendered at all.
        result.clips[0].error = loadedA;
        withdrawComplete(result, request.mix);
        return result;
    }
    std::thread second = startSignalQuietThread([&]() {
        result.clips[1] = stageClip(jobs[1], files[1], progress != nullptr ? &progress->clipPercent[1] : nullptr);
    });
    result.clips[0] =
        stageDecodedClip(jobs[0], clipA, files[0], progress != nullptr ? &progress->clipPercent[0] : nullptr);
    second.join();

    if (result.clips[0].error != RenderError::none || result.clips[1].error != RenderError::none) {
        withdrawComplete(result, request.mix);
        return result;
    }
    if (request.mix) {
        if (progress != nullptr)
            progress->mixing.store(true, std::memory_order_relaxed);
        result.mix = stageMix(copies[0], result.clips[0].sampleRate, copies[1], result.clips[1].sampleRate,
                              request.mixPath, request.mixFormat, files[2], request.mixLength);
        if (result.mix.error != RenderError::none) {
            withdrawComplete(result, false);
            return result;
        }
    }

    StagedFile* const placing[3] = {&files[0], &files[1], &files[2]};
    const CommitOutcome committed =
        commitTogether(placing, request.mix ? 3 : 2, request.commitMode, inputs, inputCount);
    if (committed.error != RenderError::none) {
        RenderError* errors[3] = {&result.clips[0].error, &result.clips[1].error, &result.mix.error};
        for (int i = 0; i < (request.mix ? 3 : 2); ++i) {
            if (i == committed.failedFile)
                *errors[i] = committed.error;
            else if (!files[i].placed())
                *errors[i] = RenderError::notCommitted;
        }
    }
    result.mixWritten = request.mix && files[2].placed();
    return result;
}

} // namespace tandro
