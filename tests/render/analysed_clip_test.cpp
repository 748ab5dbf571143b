// The render decodes the file that was analysed, or nothing.
#include "render/analysed_clip.hpp"

#include "clip_files.hpp"
#include "render/clip_render.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace tandro;
using tandro_test::TempDir;

constexpr int32_t rate = 22050;

// Interleaved stereo ramp that repeats after 50 frames; i / 2 gives both channels the same value.
// The level changes the sample values but not their number, so two tones of equal length make
// files of equal size.
std::vector<float> tone(float level, int64_t frames)
{
    std::vector<float> samples(static_cast<size_t>(2 * frames));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = level * static_cast<float>((i / 2) % 50) / 50.0f;
    return samples;
}

// Runs `change`, then puts the old modification time back, to the nanosecond. The access time is
// set to the same value. A failed ASSERT leaves just this function, and the calling test goes on.
void keepModified(const std::string& path, const std::function<void()>& change)
{
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    change();
    const struct timespec times[2] = {info.st_mtim, info.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct SwapCase {
    const char* name;
    std::function<void(const TempDir&, const std::string&)> change;
    RenderError expected;
};

TEST(AnalysedClip, DecodesOnlyTheFileThatWasAnalysed)
{
    const SwapCase cases[] = {
        {"unchanged", [](const TempDir&, const std::string&) {}, RenderError::none},
        {"rewritten_same_size_and_time",
         [](const TempDir&, const std::string& path) {
             // Same length, same time, other samples: size and modification time cannot tell this
             // file from the analysed one.
             keepModified(path, [&]() { tandro_test::writeFloatWav(path, tone(0.25f, 4000), rate); });
         },
         RenderError::inputChanged},
        {"swapped_for_another_file",
         [](const TempDir& dir, const std::string& path) {
             // The new file holds the very same samples, yet must be refused: it is another file
             // under the old name. The rename replaces the old one in a single step.
             tandro_test::writeFloatWav(dir.file("other.wav"), tone(0.5f, 4000), rate);
             std::filesystem::rename(dir.file("other.wav"), path);
         },
         RenderError::inputChanged},
        {"removed", [](const TempDir&, const std::string& path) { std::filesystem::remove(path); },
         RenderError::inputChanged},
    };
    for (const SwapCase& c : cases) {
        TempDir dir;
        const std::string path = dir.file("in.wav");
        ASSERT_TRUE(tandro_test::writeFloatWav(path, tone(0.5f, 4000), rate));
        // Taken before the change, as the identity must describe the file as it was when analysed.
        FileIdentity analysed;
        ASSERT_TRUE(readFileIdentity(path, analysed));
        c.change(dir, path);
        DecodedClip clip;
        std::string message;
        EXPECT_EQ(loadAnalysedClip(path, &analysed, clip, message), c.expected) << c.name;
        // A refusal must leave the clip without frames, so a caller cannot go on with samples from
        // the wrong file.
        EXPECT_EQ(clip.frameCount, c.expected == RenderError::none ? 4000 : 0) << c.name;
    }
}

// A null identity skips the comparison, so a missing file is reported as loadFailed with the
// loader's message, where the test above gets inputChanged for a removed one. The same clip and
// message serve all three loads, so the last one also shows that earlier failures do not spoil a
// later success.
TEST(AnalysedClip, WithoutAnIdentityItLoadsAsTheLoaderDoes)
{
    TempDir dir;
    DecodedClip clip;
    std::string message;
    EXPECT_EQ(loadAnalysedClip(dir.file("absent.wav"), nullptr, clip, message), RenderError::loadFailed);
    EXPECT_EQ(message, "cannot open file");
    std::ofstream(dir.file("empty.wav")).close();
    EXPECT_EQ(loadAnalysedClip(dir.file("empty.wav"), nullptr, clip, message), RenderError::loadFailed);
    EXPECT_EQ(message, "empty file");
    ASSERT_TRUE(tandro_test::writeFloatWav(dir.file("in.wav"), tone(0.5f, 300), rate));
    EXPECT_EQ(loadAnalysedClip(dir.file("in.wav"), nullptr, clip, message), RenderError::none);
    EXPECT_EQ(clip.frameCount, 300);
    EXPECT_EQ(clip.sampleRate, rate);
}

TEST(AnalysedClip, AChangedInputRendersNothing)
{
    TempDir dir;
    const std::string path = dir.file("in.wav");
    ASSERT_TRUE(tandro_test::writeFloatWav(path, tone(0.5f, 4000), rate));
    FileIdentity analysed;
    ASSERT_TRUE(readFileIdentity(path, analysed));
    // Overwrites the input with 5000 frames after its identity was taken, so the job carries an
    // identity that no longer fits.
    ASSERT_TRUE(tandro_test::writeFloatWav(path, tone(0.5f, 5000), rate));
    ClipRenderJob job;
    job.inputPath = path;
    job.outputPath = dir.file("out.wav");
    job.analysedInput = &analysed;
    const ClipRenderResult r = renderClip(job, nullptr);
    EXPECT_EQ(r.error, RenderError::inputChanged);
    // Counts the directory's entries: neither out.wav nor a temporary file may remain after the
    // refusal.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "only the input";
}

} // namespace
