// Both clips rendered on two threads, then mixed.
#include "render/pair_render.hpp"

#include "clip_files.hpp"
#include "loading/load_clip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace tandro;
using tandro_test::TempDir;

// Writes both input clips into the folder and returns a request that syncs them to 110 BPM with a
// mix. The tests then spoil one part of it, so each failure has a single cause.
PairRenderRequest twoClips(const TempDir& dir, int32_t rateA, int32_t rateB)
{
    EXPECT_TRUE(tandro_test::writeFloatWav(dir.file("a.wav"),
                                           tandro_test::clickHarmonicChordClip(120, 0.2, 57, true, 4.0, rateA), rateA));
    EXPECT_TRUE(tandro_test::writeFloatWav(dir.file("b.wav"),
                                           tandro_test::clickHarmonicChordClip(100, 0.3, 60, false, 5.0, rateB), rateB));
    PairRenderRequest request;
    // Tempo ratios, target over source; the stretch needs their inverse. Clip A becomes 3.8 * 120
    // / 110 = 4.15 s and clip B 4.7 * 100 / 110 = 4.27 s once their lead-ins are cut, so B is the
    // longer one and sets the mix's length.
    const double ratios[2] = {110.0 / 120.0, 110.0 / 100.0};
    for (int s = 0; s < 2; ++s) {
        ClipRenderJob& job = request.clips[s];
        job.inputPath = dir.file(s == 0 ? "a.wav" : "b.wav");
        job.outputPath = dir.file(s == 0 ? "a.synced.wav" : "b.synced.wav");
        job.stretch.timeRatio = 1.0 / ratios[s];
        job.stretch.pitchScale = s == 0 ? 1.0 : std::pow(2.0, -3 / 12.0);
        // The true first beats of the two fixtures, given directly because nothing is analysed
        // here.
        job.startSec = s == 0 ? 0.2 : 0.3;
    }
    request.mix = true;
    request.mixPath = dir.file("mix.wav");
    return request;
}

DecodedClip load(const std::string& path)
{
    DecodedClip clip;
    std::string message;
    EXPECT_TRUE(loadClip(path.c_str(), clip, message)) << path << ": " << message;
    return clip;
}

// The clips have different rates, so the mix has to resample B, while each synced file keeps the
// rate of its own input.
TEST(PairRender, BothClipsAndTheirMixAtClipARate)
{
    TempDir dir;
    const PairRenderRequest request = twoClips(dir, 22050, 16000);
    PairRenderProgress progress;
    const PairRenderResult r = renderPair(request, &progress);
    ASSERT_EQ(r.clips[0].error, RenderError::none);
    ASSERT_EQ(r.clips[1].error, RenderError::none);
    ASSERT_TRUE(r.mixWritten);
    EXPECT_EQ(progress.clipPercent[0].load(), 100);
    EXPECT_EQ(progress.clipPercent[1].load(), 100);
    // The flag is still set after the render has returned, so it tells that mixing was reached,
    // not that it is going on.
    EXPECT_TRUE(progress.mixing.load());

    const DecodedClip a = load(request.clips[0].outputPath);
    const DecodedClip b = load(request.clips[1].outputPath);
    const DecodedClip mix = load(request.mixPath);
    EXPECT_EQ(a.sampleRate, 22050);
    EXPECT_EQ(b.sampleRate, 16000);
    EXPECT_EQ(mix.sampleRate, 22050);
    // B's length counted in A's frames: 68364 frames at 16000 Hz become 94214 at 22050 Hz, more
    // than A's 91407.
    const int64_t bAtRateA = std::lround(double(b.frameCount) * 22050 / 16000);
    EXPECT_EQ(mix.frameCount, std::max<int64_t>(a.frameCount, bAtRateA));
    EXPECT_EQ(r.mix.frames, mix.frameCount);
    float peak = 0.0f;
    for (float v : mix.samples)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 1.0f);
    // Guards against a silent mix, which would pass the upper limit.
    EXPECT_GT(peak, 0.1f);
    // Nothing but the three outputs and the inputs: the scratch copies are gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 5);
}

TEST(PairRender, AClipThatFailsLeavesNoFileAtAll)
{
    // Whole or nothing: clip A alone is not written when clip B fails.
    TempDir dir;
    PairRenderRequest request = twoClips(dir, 22050, 22050);
    // Only B's input is spoiled; A could be rendered by itself.
    request.clips[1].inputPath = dir.file("absent.wav");
    const PairRenderResult r = renderPair(request, nullptr);
    // B carries the real cause, while A and the mix only report that they were held back.
    EXPECT_EQ(r.clips[0].error, RenderError::notCommitted);
    EXPECT_EQ(r.clips[1].error, RenderError::loadFailed);
    EXPECT_EQ(r.mix.error, RenderError::notCommitted);
    EXPECT_FALSE(r.mixWritten);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "only the inputs";
}

TEST(PairRender, ATakenNameWritesNothingAndKeepsThatFile)
{
    TempDir dir;
    PairRenderRequest request = twoClips(dir, 22050, 22050);
    // As if another program made it while the pair was rendering.
    std::ofstream(request.mixPath) << "theirs";
    // The commit mode is still the request's default, which must not overwrite. The error sits on
    // the output whose name is taken; both clips are held back with it although their own names
    // are free.
    const PairRenderResult r = renderPair(request, nullptr);
    EXPECT_EQ(r.clips[0].error, RenderError::notCommitted);
    EXPECT_EQ(r.clips[1].error, RenderError::notCommitted);
    EXPECT_EQ(r.mix.error, RenderError::outputExists);
    EXPECT_FALSE(r.mixWritten);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3) << "the inputs and the mix";
    std::ifstream in(request.mixPath);
    // The content is compared as well, since an overwritten file would leave the count unchanged.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");

    // The same request now succeeds with the file still in place, so the mode alone makes the
    // difference.
    request.commitMode = CommitMode::replaceExisting;
    const PairRenderResult replaced = renderPair(request, nullptr);
    EXPECT_EQ(replaced.clips[0].error, RenderError::none);
    EXPECT_EQ(replaced.clips[1].error, RenderError::none);
    EXPECT_TRUE(replaced.mixWritten);
    // Loading proves that the text was replaced by real audio at clip A's rate.
    EXPECT_EQ(load(request.mixPath).sampleRate, 22050);
}

TEST(PairRender, NoRoomForTheMixRendersNothing)
{
    TempDir dir;
    PairRenderRequest request = twoClips(dir, 22050, 22050);
    // Only the mix's folder is missing, yet all three results carry the error and no clip is
    // written: the request stands or falls as a whole.
    request.mixPath = dir.file("absent/mix.wav");
    const PairRenderResult r = renderPair(request, nullptr);
    EXPECT_EQ(r.mix.error, RenderError::folderMissing);
    EXPECT_EQ(r.clips[0].error, RenderError::folderMissing);
    EXPECT_EQ(r.clips[1].error, RenderError::folderMissing);
    EXPECT_FALSE(r.mixWritten);
    EXPECT_FALSE(std::filesystem::exists(request.clips[0].outputPath));
    EXPECT_FALSE(std::filesystem::exists(request.clips[1].outputPath));
}

} // namespace
