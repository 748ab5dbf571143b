/*
 * Runs the render command from the options to the exit status, putting cheap refusals before long
 * work. runRender settles the output folder, plans and checks the output names, has both clips
 * analysed and synced, confirms that the inputs are unchanged and the tempos usable, and only then
 * fills one request for the renderer. Problems collect in a list; a stage that adds any ends the
 * run with a report and status 1. Both the early exits and the full run print through report,
 * which gets the sync's outcome only once the clips are analysed and their files found unchanged.
 */
#include "cli/render_command.hpp"

#include "cli/cli_output.hpp"
#include "cli/pair_sync.hpp"
#include "cli/progress_line.hpp"
#include "cli/staged_cleanup.hpp"
#include "cli/standard_output.hpp"
#include "files/file_identity.hpp"
#include "files/output_clash.hpp"
#include "files/path_names.hpp"
#include "files/staged_file.hpp"
#include "files/staged_registry.hpp"
#include "files/stale_staged_files.hpp"
#include "render/pair_render.hpp"
#include "render/signal_quiet_thread.hpp"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tandro::cli {

namespace {

const char* errorText(RenderError e)
{
    // There is no default case; a value outside the enumerators falls through to the generic word
    // at the end.
    switch (e) {
    case RenderError::none:
        return "";
    case RenderError::loadFailed:
        return "cannot read file";
    case RenderError::folderMissing:
        return "output folder does not exist";
    case RenderError::notAFolder:
        return "not a folder";
    case RenderError::folderNotWritable:
        return "output folder is not writable";
    case RenderError::diskFull:
        return "disk full, nothing written under this name";
    case RenderError::writeFailed:
        return "write error, nothing written under this name";
    case RenderError::encoderFailed:
        return "the encoder failed, nothing written under this name";
    case RenderError::outputTooLarge:
        return "output too large for the format, nothing written under this name";
    case RenderError::nameTooLong:
        return "file name too long for the file system; nothing rendered";
    case RenderError::outputExists:
        return "already exists; --force replaces it";
    case RenderError::outputIsInput:
        return "is an input file; an input is never replaced, nothing rendered";
    case RenderError::inputChanged:
        return "the file changed after it was analysed; nothing rendered";
    case RenderError::notCommitted:
        return "not written: another file of this render failed";
    case RenderError::interrupted:
        return "interrupted, nothing written under this name";
    }
    return "error";
}

// Why a planned output may not be written, in the words of the report.
std::string clashText(const OutputCheck& check, const std::string files[2], const std::vector<std::string>& outputs)
{
    // `check.other` indexes a different list in each case: the two input files for isInput, the
    // planned outputs for sameAsOtherOutput.
    switch (check.clash) {
    case OutputClash::none:
        return "";
    case OutputClash::nameTooLong:
        return errorText(RenderError::nameTooLong);
    case OutputClash::isInput:
        return "is the input file " + files[check.other] + "; an input is never replaced, nothing rendered";
    case OutputClash::sameAsOtherOutput:
        return "is the same file as " + outputs[check.other] + "; nothing rendered";
    case OutputClash::isFolder:
        return "is a folder; nothing rendered";
    case OutputClash::exists:
        return errorText(RenderError::outputExists);
    }
    return "error";
}

// Prints the whole outcome: one JSON object, or the plan's lines and one line per file.
void report(const RenderOptions& options, const PairSyncOutcome* synced, const std::vector<RenderedFile>& written,
            const std::vector<RenderProblem>& problems)
{
    // Gives the `plan` reference something to bind to when nothing was synced; the clips, sources
    // and message are passed as null then.
    const SyncPlan noPlan{};
    const ClipAnalysis* clips = synced != nullptr ? synced->clips : nullptr;
    const TempoSource* sources = synced != nullptr ? synced->tempoSource : nullptr;
    const SyncPlan& plan = synced != nullptr ? synced->plan : noPlan;
    const char* message = synced != nullptr ? synced->message : nullptr;
    writeOutput(options.json ? renderJson(options.files, clips, sources, plan, message, written, problems)
                             : renderText(options.files, clips, sources, plan, message, written, problems));
}

// Renders on this thread, which takes the cleanup signals; a progress line, when asked for, is
// printed by a thread that leaves them alone.
PairRenderResult renderWithProgress(const PairRenderRequest& request, bool progress)
{
    // Without a progress line no thread is started, and the renderer gets null for its progress.
    if (!progress)
        return renderPair(request, nullptr);
    PairRenderProgress watched;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    // The lambda holds the mutex except while it waits, so `done` can't be set between its test
    // and the wait, and the wake-up below is not lost.
    std::thread printer = startSignalQuietThread([&]() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!done) {
            if (watched.mixing.load(std::memory_order_relaxed))
                showProgress("mixing");
            else
                showProgress("rendering A %d%%  B %d%%", watched.clipPercent[0].load(),
                             watched.clipPercent[1].load());
            // The timeout sets the refresh rate, about ten times a second; the notification only
            // cuts the last wait short. A spurious wake-up just prints the line once more.
            wake.wait_for(lock, std::chrono::milliseconds(100));
        }
        clearProgress();
    });
    PairRenderResult result = renderPair(request, &watched);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    wake.notify_one();
    // The join has to come before the return: the printer uses `watched`, the mutex and `done` on
    // this stack. It also means the line is cleared before the report is printed.
    printer.join();
    return result;
}

// The folder --out names, made when its last part is missing; its parents never are, so a typo
// in them leaves no new tree behind. A folder made here and left empty (nothing rendered) is
// removed again.
class OutputFolder {
public:
    explicit OutputFolder(const std::string& path) : path_(path)
    {
        state_ = checkOutputFolder(path);
        if (state_ != RenderError::folderMissing)
            return;
        // The mode is narrowed by the process's umask, so the new folder is checked again below
        // just as an existing one would be.
        if (::mkdir(path.c_str(), 0777) == 0) {
            made_ = true;
            state_ = checkOutputFolder(path);
        } else if (errno == ENOENT) {
            // `state_` stays folderMissing here; the flag only selects the longer explanation in
            // problem().
            parentMissing_ = true;
        } else if (errno != EEXIST) {
            state_ = errorFromErrno(errno);
        } else {
            state_ = checkOutputFolder(path); // made by someone else meanwhile
        }
    }
    ~OutputFolder()
    {
        if (made_)
            ::rmdir(path_.c_str()); // fails, as it should, once a file is in it
    }
    // A copy would carry `made_` along, and its destructor could remove the folder while the
    // original still counts on it.
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    RenderError state() const { return state_; }
    std::string problem() const
    {
        return parentMissing_ ? "output folder does not exist, nor the folder it would be made in (--out makes only the last one)"
                              : errorText(state_);
    }

private:
    std::string path_;
    RenderError state_ = RenderError::none;
    // Set only when this object's own mkdir succeeded, so a folder that was there before is left
    // alone even if it is empty.
    bool made_ = false;
    bool parentMissing_ = false;
};

} // namespace

// Returns 0 only with an empty problem list, so a run that wrote one clip and failed on the other
// still gives 1.
int runRender(const RenderOptions& options)
{
    const bool progress = options.progress;
    installStagedFileCleanup();

    std::vector<RenderedFile> written;
    std::vector<RenderProblem> problems;
    // Lives until runRender returns, so each early return below also removes a folder made here
    // that is still empty.
    const OutputFolder folder(options.folder);
    if (folder.state() != RenderError::none) {
        problems.push_back({options.folder, folder.problem()});
        report(options, nullptr, written, problems);
        return 1;
    }
    // What an earlier render killed outright left here.
    removeStaleStagedFiles(options.folder);

    // The outputs are known before the analysis, and checked before it: nothing long runs for a
    // render that may not write.
    std::string stems[2] = {stemOf(options.files[0]), stemOf(options.files[1])};
    // Two inputs with the same stem would claim one output name. With the stem "loop" twice and
    // the extension "wav", the outputs become "loop-A.synced.wav" and "loop-B.synced.wav".
    if (stems[0] == stems[1]) {
        stems[0] += "-A";
        stems[1] += "-B";
    }
    const char* ext = outputExtension(options.format);
    // The order matters later: index 0 and 1 are the clips' outputs, read again by clip number
    // when the request is filled, and the mix, if wanted, comes last.
    std::vector<std::string> outputs = {joinPath(options.folder, stems[0] + ".synced." + ext),
                                        joinPath(options.folder, stems[1] + ".synced." + ext)};
    if (options.mix)
        outputs.push_back(joinPath(options.folder, std::string("mix.") + ext));
    const std::vector<OutputCheck> checks =
        checkPlannedOutputs(outputs, {options.files[0], options.files[1]}, options.force);
    // `checks` runs parallel to `outputs`. The loop goes through them all, so one report names
    // each clash at once.
    for (size_t o = 0; o < outputs.size(); ++o)
        if (checks[o].clash != OutputClash::none)
            problems.push_back({outputs[o], clashText(checks[o], options.files, outputs)});
    if (!problems.empty()) {
        report(options, nullptr, written, problems);
        return 1;
    }

    // Each input as it is before the analysis reads it; the render decodes it only if it is
    // still exactly that file.
    FileIdentity analysed[2];
    // A failed identity read does not stop the run here; it counts as a changed input after the
    // analysis.
    bool identified[2];
    for (int s = 0; s < 2; ++s)
        identified[s] = readFileIdentity(options.files[s], analysed[s]);
    const PairSyncOutcome synced = analyseAndSync(options.files[0], options.files[1], progress, options.tempo);
    if (!synced.analysed()) {
        for (int s = 0; s < 2; ++s)
            if (!synced.failure[s].empty())
                problems.push_back({options.files[s], synced.failure[s]});
        report(options, nullptr, written, problems);
        return 1;
    }
    // The second reading closes the bracket around the analysis: equal identities before and after
    // tie the plan to the file that `analysed` describes, which is then handed to the render.
    for (int s = 0; s < 2; ++s) {
        FileIdentity after;
        if (!identified[s] || !readFileIdentity(options.files[s], after) || after != analysed[s])
            problems.push_back({options.files[s], errorText(RenderError::inputChanged)});
    }
    if (!problems.empty()) {
        report(options, nullptr, written, problems);
        return 1;
    }
    // A tempo neither the analysis nor the user vouches for would stretch the clip to a wrong
    // grid; a tempo given with --bpm-a or --bpm-b comes back reliable.
    const char* const clipNames[2] = {"clip A", "clip B"};
    const char* const clipTempoOptions[2] = {"--bpm-a", "--bpm-b"};
    // Both clips are tested before reporting, so a user with two unreliable tempos learns of both
    // options in one run.
    for (int s = 0; s < 2; ++s)
        if (synced.clips[s].tempoReliable == 0)
            problems.push_back({options.files[s], std::string(clipNames[s]) + " has no reliable tempo; nothing rendered; " +
                                                      clipTempoOptions[s] + " sets one"});
    // Written as a negated comparison so that a NaN target is refused too. It also keeps the bar
    // length below from dividing by zero.
    if (problems.empty() && !(synced.plan.targetBpm > 1.0f))
        problems.push_back({options.files[0], "the plan has no target tempo; nothing rendered"});
    if (!problems.empty()) {
        // From here on the report gets the sync's outcome, so the plan can be shown even though
        // nothing is rendered.
        report(options, &synced, written, problems);
        return 1;
    }

    PairRenderRequest request;
    const float shifts[2] = {synced.plan.shiftA, synced.plan.shiftB};
    for (int s = 0; s < 2; ++s) {
        ClipRenderJob& job = request.clips[s];
        job.inputPath = options.files[s];
        job.outputPath = outputs[static_cast<size_t>(s)];
        job.format = options.format;
        // The stretcher takes the reciprocal of the plan's ratio: 1.25 in the plan becomes a time
        // ratio of 0.8.
        job.stretch.timeRatio = 1.0 / static_cast<double>(synced.plan.ratio[s]);
        // Semitones to a frequency factor: a shift of 12 gives 2.0, -12 gives 0.5, and 0 leaves
        // the pitch at 1.0.
        job.stretch.pitchScale = std::pow(2.0, static_cast<double>(shifts[s]) / 12.0);
        job.stretch.engine = options.engine;
        job.startSec = options.trim ? synced.firstBeatSec[s] : 0.0;
        // Points into the local array, which must outlive the render call; a request kept beyond
        // this function would dangle.
        job.analysedInput = &analysed[s];
    }
    request.mix = options.mix;
    request.mixPath = joinPath(options.folder, std::string("mix.") + ext);
    request.mixFormat = options.format;
    // Has to follow the copy of the options' mix length, which would overwrite it. At a target of
    // 120 BPM a bar is 4 * 60 / 120 = 2 seconds.
    request.mixLength = options.mixLength;
    // A bar is four beats of the synced clips: their tempos are the target's, or an octave of it.
    request.mixLength.barSec = 4.0 * 60.0 / static_cast<double>(synced.plan.targetBpm);
    // The choice is passed on besides being used in the earlier check, because a file can appear
    // under an output's name while the analysis runs.
    request.commitMode = options.force ? CommitMode::replaceExisting : CommitMode::keepExisting;

    const PairRenderResult result = renderWithProgress(request, progress);
    const char* const clipLetters[2] = {"A", "B"};
    for (int s = 0; s < 2; ++s) {
        const ClipRenderResult& r = result.clips[s];
        // The path named depends on whose fault it is: a load failure or a changed file is
        // reported under the input, with the loader's own words for the former, and other errors
        // under the output that was not written.
        if (r.error == RenderError::none) {
            // The cast makes the start a fraction of a second: frame 22050 at 44100 Hz is 0.5,
            // where integer division would give 0.
            written.push_back({clipLetters[s], request.clips[s].outputPath, r.sampleRate, r.frames,
                               static_cast<double>(r.startFrame) / r.sampleRate, r.scale});
        } else if (r.error == RenderError::loadFailed) {
            problems.push_back({options.files[s], r.loaderMessage});
        } else if (r.error == RenderError::inputChanged) {
            problems.push_back({options.files[s], errorText(r.error)});
        } else {
            problems.push_back({request.clips[s].outputPath, errorText(r.error)});
        }
    }
    // The mix is listed with clip A's sample rate and a start of 0.
    if (result.mixWritten)
        written.push_back({"mix", request.mixPath, result.clips[0].sampleRate, result.mix.frames, 0.0,
                           result.mix.scale});
    else if (options.mix && result.mix.error != RenderError::none)
        problems.push_back({request.mixPath, errorText(result.mix.error)});
    report(options, &synced, written, problems);
    return problems.empty() ? 0 : 1;
}

} // namespace tandro::cli
