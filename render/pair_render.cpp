#include "render/pair_render.hpp"

#include "loading/load_clip.hpp"

#include <thread>

namespace tandro {

namespace {

std::string folderOf(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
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

    // Clip A is decoded before clip B's decode starts: a decode holds the whole file for a moment
    // besides the samples, and two at once would set the peak memory. Then clip B renders on a
    // thread of its own and clip A on this one: two cores, no more threads than that.
    DecodedClip clipA;
    const bool loadedA = loadClip(jobs[0].inputPath.c_str(), clipA, result.clips[0].loaderMessage);
    std::thread second([&]() {
        result.clips[1] = renderClip(jobs[1], progress != nullptr ? &progress->clipPercent[1] : nullptr);
    });
    if (loadedA) {
        result.clips[0] = renderDecodedClip(jobs[0], clipA, progress != nullptr ? &progress->clipPercent[0] : nullptr);
    } else {
        result.clips[0].error = RenderError::loadFailed;
    }
    second.join();

    if (!request.mix || result.clips[0].error != RenderError::none || result.clips[1].error != RenderError::none)
        return result;
    if (progress != nullptr)
        progress->mixing.store(true, std::memory_order_relaxed);
    result.mix = writeMix(copies[0], result.clips[0].sampleRate, copies[1], result.clips[1].sampleRate,
                          request.mixPath, request.mixFormat);
    result.mixWritten = result.mix.error == RenderError::none;
    return result;
}

} // namespace tandro
