#include "pipeline/analysis_pipeline.hpp"

#include "analysis/beat_tracker.hpp"
#include "loading/clip_stream.hpp"
#include "pipeline/clip_source.hpp"
#include "pipeline/file_tags.hpp"
#include "pipeline/first_beat.hpp"
#include "pipeline/key_in_file_name.hpp"
#include "pipeline/key_in_use.hpp"
#include "pipeline/stream_analyzer.hpp"
#include "pipeline/tempo_in_file_name.hpp"
#include "pipeline/tempo_in_use.hpp"

#include <thread>

namespace tandro {

namespace {

// A tempo that varies more than this (relative) over the clip's beats is not one tempo.
constexpr float steadyTempoSpread = 0.02f;
// A tracked beat this close to the clip's start is the start (as firstBeatAt has it: the envelope
// shows an attack at 0 s a few tens of milliseconds late).
constexpr double beatAtStartSec = 0.060;

bool isSet(const std::atomic<bool>* flag)
{
    return flag != nullptr && flag->load(std::memory_order_relaxed);
}

// How the job's threads are used.
struct PipelinePlan {
    // A long clip's second half decoded and analysed on a thread of its own (a shorter one
    // has its onset work there instead).
    bool twoThreads = false;
};

PipelinePlan planPipeline(unsigned threads)
{
    PipelinePlan plan;
    plan.twoThreads = (threads == 0 ? std::thread::hardware_concurrency() : threads) >= 2;
    return plan;
}

// How the pass over the whole clip ended.
enum class PassOutcome {
    Streamed,   // every frame went through the analyzer
    HandedOver, // the first half stopped its decoder: the second half's thread has the rest
    Cancelled,
    Failed,     // `failure` says why
};

struct PassResult {
    PassOutcome outcome = PassOutcome::Failed;
    int64_t frameCount = 0; // Streamed or HandedOver: the clip's length
    LoadFailure failure = LoadFailure::cannotRead;
};

PassResult passResult(const ClipStreamResult& stream, const StreamAnalyzer& analyzer,
                      const std::atomic<bool>* cancelRequested)
{
    PassResult pass;
    if (isSet(cancelRequested)) {
        pass.outcome = PassOutcome::Cancelled;
    } else if (analyzer.stop() == StreamAnalyzer::Stop::HandedOver) {
        pass.outcome = PassOutcome::HandedOver;
        pass.frameCount = analyzer.handedOverFrames();
    } else if (stream.outcome.isStopped()) {
        pass.outcome = PassOutcome::Cancelled;
    } else if (stream.outcome.isFailed()) {
        pass.failure = stream.outcome.failure;
    } else {
        pass.outcome = PassOutcome::Streamed;
        pass.frameCount = stream.frameCount;
    }
    return pass;
}

// The tempo in use, where it came from and whether it is sure, from what the file states and the
// analysis found; the analysis's own figures stay as they are.
void chooseTempoOfResult(TempoEvidence& tempo, ClipResult& result)
{
    tempo.detectedBpm = result.analysis.detectedBpm;
    tempo.analysisReliable = result.analysis.tempoReliable;
    const TempoInUse chosen = chooseTempoInUse(tempo);
    result.tempo = TempoDecision{chosen.bpm, chosen.source, chosen.reliable};
    result.keptOutBpm = chosen.keptOutBpm;
}

// Whether the tracked beats keep `bpm`: every run of beatsPerTempoSpan beats within
// steadyTempoSpread of it. Too few beats tell nothing against it.
bool tempoHoldsOver(const TrackedBeats& beats, float bpm)
{
    if (beats.fastestBpm <= 0.0f || !(bpm > 0.0f))
        return true;
    return beats.fastestBpm <= bpm * (1.0f + steadyTempoSpread) && beats.slowestBpm >= bpm * (1.0f - steadyTempoSpread);
}

// The pass over the whole clip: decoding and analysis together, block by block, `result` filled
// when it ends well. False from `keySettled` when the header misstated the length, so that the key
// fields are left to a key pass.
PassResult runAnalysis(ClipSource& clip, const PipelinePlan& plan, const ClipLimits& limits,
                       const std::atomic<bool>* cancelRequested, std::atomic<int32_t>* progress, ClipResult& result,
                       TempoEvidence& tempo, KeyEstimate& keyEstimate, bool& keySettled)
{
    SecondReader secondReader;
    secondReader.limits = limits;
    if (plan.twoThreads) {
        secondReader.first = &clip.source();
        secondReader.open = [&clip] { return clip.reopen(); };
    }
    StreamAnalyzer analyzer(cancelRequested,
                            plan.twoThreads ? OnsetThreading::OwnThread : OnsetThreading::SameThread, secondReader);
    analyzer.listCandidatesOfLongClips(tempo.taggedBpm > 0.0f || tempo.namedBpm > 0.0f);
    const PassResult pass = passResult(streamClip(clip.source(), analyzer, 0, limits), analyzer, cancelRequested);
    if (pass.outcome != PassOutcome::Streamed && pass.outcome != PassOutcome::HandedOver)
        return pass;
    if (progress != nullptr)
        progress->store(progressDecoded, std::memory_order_relaxed);
    keySettled = analyzer.finish(pass.frameCount, result.analysis);
    keyEstimate = analyzer.keyEstimate();
    result.overview = analyzer.overview();
    const float durationSec = result.overview.durationSec;
    tempo.candidates = analyzer.tempoCandidates();
    tempo.candidateFirstBeatSec = analyzer.candidateFirstBeatSec();
    tempo.durationSec = durationSec;
    tempo.analysisConfidence = analyzer.tempoConfidence();
    tempo.lowOnsets = analyzer.bandOnsets().low();
    tempo.midOnsets = analyzer.bandOnsets().mid();
    tempo.highOnsets = analyzer.bandOnsets().high();
    tempo.bandRate = analyzer.bandOnsets().rate();
    chooseTempoOfResult(tempo, result);
    const float bpm = result.tempo.bpm;
    // The beats, while the envelope is at hand, at the tempo in use: a clip whose beats drift or
    // disagree with it is not sure of it.
    if (durationSec >= trackedBeatsShortestSec) {
        const std::vector<float>& e = analyzer.onsetEnvelope();
        result.beats = trackBeats(e.data(), int64_t(e.size()), analyzer.onsetRate(), double(bpm));
        if (!tempoHoldsOver(result.beats, bpm)) {
            result.tempo.reliable = false;
            result.tempoVaries = true;
        }
    }
    // The grid at the tempo in use, on the clip's attacks and, where it was tracked, on its beats.
    result.firstBeatSec = snapToTrackedBeat(firstBeatAt(analyzer.onsetEnvelope(), analyzer.onsetRate(), bpm,
                                                        durationSec, startsLoud(result.overview)),
                                            result.beats.timesSec, double(bpm), beatAtStartSec);
    return pass;
}

// Once more through the clip for the key alone, with the hop its true length `frameCount`
// gives, into the key fields of `record`.
LoadOutcome runKeyPass(const ClipSource& clip, int64_t frameCount, const ClipLimits& limits,
                       const std::atomic<bool>* cancelRequested, ClipAnalysis& record, KeyEstimate& keyEstimate)
{
    std::unique_ptr<ByteSource> source = clip.reopen();
    if (!source)
        return isSet(cancelRequested) ? LoadOutcome::stopped() : LoadOutcome::failed(LoadFailure::readError);
    source->stopWhen(cancelRequested);
    KeyPass keyPass(cancelRequested, frameCount);
    const ClipStreamResult again = streamClip(*source, keyPass, 0, limits);
    if (again.outcome.isStopped() || isSet(cancelRequested))
        return LoadOutcome::stopped();
    if (!again.outcome.isLoaded() || again.frameCount != frameCount) {
        // The file changed under the job.
        return LoadOutcome::failed(again.outcome.isFailed() ? again.outcome.failure : LoadFailure::readError);
    }
    keyPass.finish(record);
    keyEstimate = keyPass.keyEstimate();
    return LoadOutcome::loaded();
}

// The key in use and where it came from, from what the file states and the key estimate.
KeyInUse chooseKeyOfRecord(KeyInUseEvidence& key, const KeyEstimate& estimate, const ClipAnalysis& record)
{
    key.estimate = estimate;
    key.analysisRoot = record.keyRoot;
    key.analysisMode = record.keyMode;
    key.analysisConfidence = record.keyConfidence;
    return chooseKeyInUse(key);
}

} // namespace

ClipResult analyzeClipFile(const std::string& path, std::atomic<int32_t>* progress,
                           const std::atomic<bool>* cancelRequested)
{
    return analyzeClipFile(path, progress, cancelRequested, 0);
}

ClipResult analyzeClipFile(const std::string& path, std::atomic<int32_t>* progress,
                           const std::atomic<bool>* cancelRequested, unsigned threads, const ClipLimits& limits)
{
    ClipResult result;
    if (progress != nullptr)
        progress->store(progressStarted, std::memory_order_relaxed);
    if (isSet(cancelRequested)) {
        result.outcome = LoadOutcome::stopped();
        return result;
    }

    // What the file states is read first, before the clip holds its descriptors (a job never has
    // more than two open): a long clip's candidates are weighed only against it.
    TempoEvidence tempo;
    KeyInUseEvidence key;
    {
        // One opening of the file for both.
        const FileTags tags(path);
        tempo.taggedBpm = tempoInTags(tags);
        key.tagged.stated = keyInTags(tags, key.tagged.root, key.tagged.mode);
    }
    tempo.namedBpm = tempoInFileName(path);
    key.named.stated = keyInFileName(path, key.named.root, key.named.mode);

    const PipelinePlan plan = planPipeline(threads);
    ClipSource clip;
    clip.open(path, cancelRequested);
    if (const std::optional<LoadFailure> unopened = clip.openFailure()) {
        result.outcome = isSet(cancelRequested) ? LoadOutcome::stopped() : LoadOutcome::failed(*unopened);
        return result;
    }

    ClipResult found;
    bool keySettled = true;
    KeyEstimate keyEstimate;
    const PassResult pass = runAnalysis(clip, plan, limits, cancelRequested, progress, found, tempo, keyEstimate,
                                        keySettled);
    if (pass.outcome == PassOutcome::Cancelled) {
        result.outcome = LoadOutcome::stopped();
        return result;
    }
    if (pass.outcome == PassOutcome::Failed) {
        // Nothing of what the analysis saw lands: a clip that breaks a limit is only known
        // to at its end.
        result.outcome = LoadOutcome::failed(pass.failure);
        return result;
    }
    if (!keySettled) {
        const LoadOutcome keyPass =
            runKeyPass(clip, pass.frameCount, limits, cancelRequested, found.analysis, keyEstimate);
        if (!keyPass.isLoaded()) {
            result.outcome = keyPass;
            return result;
        }
    }
    if (progress != nullptr)
        progress->store(progressAnalysed, std::memory_order_relaxed);
    found.keyInUse = chooseKeyOfRecord(key, keyEstimate, found.analysis);
    found.outcome = LoadOutcome::loaded();
    return found;
}

} // namespace tandro
