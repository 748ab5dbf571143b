// Synced clips measured with the system's own analyser: tempo, key, length and first beat.
#include "render/clip_render.hpp"

#include "pipeline/analysis_pipeline.hpp"
#include "clip_files.hpp"
#include "loading/load_clip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

using namespace tandro;
using tandro_test::TempDir;

// Low enough to keep rendering and analysis short; six seconds at this rate are 132300 frames.
constexpr int32_t fixtureRate = 22050;
constexpr double fixtureSeconds = 6.0;

// How far the analyser's beat grid lies from the start of a clip, in seconds: its first beat
// lies within one period of the start.
double gridDistanceFromStart(float firstBeatSec, float bpm)
{
    // A grid that starts just before the clip shows up as a first beat near the end of the period.
    // At 120 BPM the period is 0.5 s, so a first beat at 0.49 s is only 0.01 s away from the
    // start.
    const double period = 60.0 / bpm;
    return std::min(double(firstBeatSec), period - firstBeatSec);
}

// The remainder of a negative number is negative in C++, hence the second step: -3 gives -3, then
// 9.
int pitchClass(int semitones) { return ((semitones % 12) + 12) % 12; }

// One row of the table below: the clip to synthesise, then what the render has to do to it.
struct RenderCase {
    const char* name;
    StretchEngine engine;
    OutputFormat format;
    double bpm;
    double firstBeatSec;
    int rootNote; // MIDI note
    bool minor;
    double targetBpm;
    int shift; // semitones
    bool trim;
};

class ClipRenderTest : public ::testing::TestWithParam<RenderCase> {};

// Synthesises a clip, analyses it, renders it from the measured values and analyses the output
// with the same pipeline, so the render is judged by what the analyser finds in both files.
TEST_P(ClipRenderTest, OutputHasTheTargetTempoTheShiftedKeyAndTheExpectedLength)
{
    const RenderCase& c = GetParam();
    TempDir dir;
    const std::string input = dir.file("in.wav");
    ASSERT_TRUE(tandro_test::writeFloatWav(
        input, tandro_test::clickHarmonicChordClip(c.bpm, c.firstBeatSec, c.rootNote, c.minor, fixtureSeconds, fixtureRate),
        fixtureRate));
    // The fixture is checked before anything is rendered, so an analyser that misreads it fails
    // here and is not taken for a render error.
    const ClipResult before = analyzeClipFile(input, nullptr, nullptr);
    ASSERT_EQ(before.outcome, LoadOutcome::loaded());
    ASSERT_NEAR(before.analysis.detectedBpm, c.bpm, c.bpm * 0.005) << "the fixture itself";
    ASSERT_EQ(before.analysis.keyRoot, pitchClass(c.rootNote)) << "the fixture itself";

    ClipRenderJob job;
    job.inputPath = input;
    job.outputPath = dir.file(std::string("out.synced.") + outputExtension(c.format));
    job.format = c.format;
    // Output length over input length, so slowing down gives more than 1: from 120 to 109.5 BPM it
    // is about 1.096. The measured tempo is used, not the one the fixture was built with.
    job.stretch.timeRatio = before.tempo.bpm / c.targetBpm;
    // Equal-tempered semitones as a frequency factor: 12 would double it, -3 gives about 0.841.
    job.stretch.pitchScale = std::pow(2.0, c.shift / 12.0);
    job.stretch.engine = c.engine;
    // Trimming also starts from the measured beat, so an error in it moves the cut; the check
    // against the true first click further down bounds that error.
    job.startSec = c.trim ? before.firstBeatSec : 0.0;
    // Starts at a value that is no percentage, so the 100 expected later must have come from the
    // render.
    std::atomic<int32_t> progress{-1};
    const ClipRenderResult r = renderClip(job, &progress);
    ASSERT_EQ(r.error, RenderError::none);
    EXPECT_EQ(progress.load(), 100);

    const int64_t inputFrames = static_cast<int64_t>(fixtureSeconds * fixtureRate);
    EXPECT_EQ(r.inputFrames, inputFrames);
    // The start is rounded to the nearest frame: a beat measured at exactly 0.2 s would be frame
    // 4410.
    EXPECT_EQ(r.startFrame, c.trim ? std::lround(before.firstBeatSec * fixtureRate) : 0);
    if (c.trim) {
        // The output starts on the first click.
        EXPECT_NEAR(double(r.startFrame) / fixtureRate, c.firstBeatSec, 0.005);
    }
    // Only the frames after the cut are stretched, and the product is rounded once. An untrimmed
    // clip measured at exactly 120 BPM gives 132300 * 120 / 109.5 = 144986.3, so 144986 frames.
    EXPECT_EQ(r.frames, std::lround((inputFrames - r.startFrame) * job.stretch.timeRatio));
    EXPECT_EQ(r.sampleRate, fixtureRate);

    // The file is loaded again because the counts in the result are only what the renderer
    // reports.
    DecodedClip written;
    std::string message;
    ASSERT_TRUE(loadClip(job.outputPath.c_str(), written, message)) << message;
    EXPECT_EQ(written.frameCount, r.frames);
    EXPECT_EQ(written.sampleRate, fixtureRate);

    const ClipResult after = analyzeClipFile(job.outputPath, nullptr, nullptr);
    ASSERT_EQ(after.outcome, LoadOutcome::loaded());
    // The audio's tempo as analysed: the tempo in use may also weigh the length, and a trimmed
    // render is no whole-bar loop.
    EXPECT_NEAR(after.analysis.detectedBpm, c.targetBpm, c.targetBpm * 0.005);
    // The shift moves the root and leaves the mode alone: 60 down three semitones is 57, pitch
    // class 9.
    EXPECT_EQ(after.analysis.keyRoot, pitchClass(c.rootNote + c.shift));
    EXPECT_EQ(after.analysis.keyMode, c.minor ? 1 : 0);
    if (c.trim) {
        // Only a trimmed clip has to begin on a beat; an untrimmed one keeps its lead-in,
        // stretched.
        EXPECT_LE(gridDistanceFromStart(after.firstBeatSec, after.analysis.detectedBpm), 0.020);
    }
}

// The lambda turns each name into part of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipRenderTest,
    ::testing::Values(
        RenderCase{"finer_slower_same_key", StretchEngine::finer, OutputFormat::wavFloat, 120, 0.2, 57, true, 109.5, 0, true},
        RenderCase{"finer_faster_down_three", StretchEngine::finer, OutputFormat::wavFloat, 100, 0.3, 60, false, 109.5, -3, true},
        RenderCase{"faster_engine_up_two", StretchEngine::faster, OutputFormat::wavFloat, 100, 0.3, 60, false, 109.5, 2, true},
        RenderCase{"flac_up_five", StretchEngine::finer, OutputFormat::flac24, 128, 0.1, 62, true, 118, 5, true},
        // The first beat lies beyond half a second: the start is not half a second early.
        RenderCase{"first_beat_late", StretchEngine::faster, OutputFormat::wavFloat, 90, 0.61, 57, true, 100, 0, true},
        RenderCase{"whole_clip_kept", StretchEngine::finer, OutputFormat::wavFloat, 120, 0.2, 57, true, 109.5, 0, false}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

// A clip louder than full scale: 24-bit FLAC is scaled down as a whole by one gain that brings
// its peak to full scale; float WAV keeps the level as it is.
TEST(ClipRender, LoudClipIsScaledForFlacAndKeptForFloatWav)
{
    TempDir dir;
    std::vector<float> loud = tandro_test::clickHarmonicChordClip(120, 0.2, 57, true, 2.0, fixtureRate);
    float inputPeak = 0.0f;
    for (float v : loud)
        inputPeak = std::max(inputPeak, std::fabs(v));
    // Brings the input's peak to 1.6. Stretching changes the waveform and with it the peak, so the
    // margin over 1.0 is wide enough for the output to stay loud as well.
    for (float& v : loud)
        v *= 1.6f / inputPeak;
    ASSERT_TRUE(tandro_test::writeFloatWav(dir.file("loud.wav"), loud, fixtureRate));

    // The order matters for the file count at the end of the loop: after the FLAC pass the folder
    // holds the input and one output, after the WAV pass a second output too.
    for (const OutputFormat format : {OutputFormat::flac24, OutputFormat::wavFloat}) {
        ClipRenderJob job;
        job.inputPath = dir.file("loud.wav");
        job.outputPath = dir.file(std::string("loud.synced.") + outputExtension(format));
        job.format = format;
        job.stretch.engine = StretchEngine::faster;
        const ClipRenderResult r = renderClip(job, nullptr);
        ASSERT_EQ(r.error, RenderError::none);
        // Without a peak above full scale the scaling checks below would have nothing to show.
        ASSERT_GT(r.peak, 1.2f) << "the synced clip itself passes full scale";

        DecodedClip written;
        std::string message;
        ASSERT_TRUE(loadClip(job.outputPath.c_str(), written, message)) << message;
        float peak = 0.0f;
        int64_t atFullScale = 0;
        for (float v : written.samples) {
            peak = std::max(peak, std::fabs(v));
            // The threshold is the largest positive 24-bit sample, where a clipped peak would pile
            // up.
            if (std::fabs(v) >= 8388607.0f / 8388608.0f)
                ++atFullScale;
        }
        if (format == OutputFormat::flac24) {
            EXPECT_NEAR(r.scale, 1.0f / r.peak, 1e-6f);
            EXPECT_LE(peak, 1.0f);
            EXPECT_GE(peak, 0.999f) << "the peak sits at full scale";
            // The fixture has the same signal in both channels, so a single peak frame can count
            // twice. Clipping would flatten many samples and push the count well past 2.
            EXPECT_LE(atFullScale, 2) << "only the peak itself reaches full scale: nothing clipped";
        } else {
            EXPECT_EQ(r.scale, 1.0f);
            // The measured peak has to be that of the written samples, above 1.0 and untouched.
            EXPECT_FLOAT_EQ(peak, r.peak);
        }
        // Nothing but the input and the outputs so far: the scratch copy is gone.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}),
                  format == OutputFormat::flac24 ? 2 : 3);
    }
}

TEST(ClipRender, MissingFolderIsReportedBeforeDecodingAndLeavesNothing)
{
    TempDir dir;
    ClipRenderJob job;
    // The input is missing as well, so getting the folder error rather than a load error shows
    // which check comes first.
    job.inputPath = dir.file("absent.wav");
    job.outputPath = dir.file("no/such/folder/out.wav");
    const ClipRenderResult r = renderClip(job, nullptr);
    EXPECT_EQ(r.error, RenderError::folderMissing);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ClipRender, UnreadableClipLeavesNoFileBehind)
{
    TempDir dir;
    ClipRenderJob job;
    job.inputPath = dir.file("absent.wav");
    // Here the folder exists, so the render gets as far as loading. The empty folder afterwards
    // shows that neither an output nor a scratch or staged file stays behind.
    job.outputPath = dir.file("out.wav");
    const ClipRenderResult r = renderClip(job, nullptr);
    EXPECT_EQ(r.error, RenderError::loadFailed);
    EXPECT_EQ(r.loaderMessage, "cannot open file");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ClipRender, StartFrameIsRoundedAndKeptWithinTheClip)
{
    struct Case {
        double sec;
        int32_t rate;
        int64_t frames;
        int64_t expected;
    };
    // At 44100 Hz, 0.010012 s is 441.53 frames and rounds up to 442. A start past the end is held
    // at the frame count itself, 1000, which leaves nothing to render. Negative times, NaN and a
    // zero rate all give frame 0.
    const Case cases[] = {
        {0.0, 44100, 1000, 0}, {-0.2, 44100, 1000, 0}, {0.01, 44100, 1000, 441}, {0.010012, 44100, 1000, 442},
        {1.0, 44100, 1000, 1000}, {std::nan(""), 44100, 1000, 0}, {0.5, 0, 1000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startFrameOf(c.sec, c.rate, c.frames), c.expected) << c.sec << " s at " << c.rate;
}

} // namespace
