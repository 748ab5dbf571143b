/*
 * Turns decoded frames into a clip's analysis in three steps: begin, then consume for each chunk,
 * then finish. begin picks the arrangement: a second half on its own thread, an onset worker, or
 * this thread alone. consume feeds blocks to the state of the clip's first part and, at the cut,
 * either hands over or falls back to one thread. finish joins what was produced, then derives
 * tempo, overview and key. KeyPass follows the same call order for a key-only rerun.
 */
#include "pipeline/stream_analyzer.hpp"

#include "analysis/key_detector.hpp"
#include "analysis/tempo_estimator.hpp"
#include "loading/clip_limits.hpp"
#include "pipeline/merge_halves.hpp"
#include "pipeline/onset_worker.hpp"
#include "pipeline/range_in_two.hpp"
#include "pipeline/second_half.hpp"
#include "pipeline/tempo_in_use.hpp"

#include <algorithm>
#include <climits>
#include <new>
#include <system_error>

namespace tandro {

StreamAnalyzer::StreamAnalyzer(const std::atomic<bool>* cancelRequested, OnsetThreading threading,
                               SecondReader secondReader)
    : cancelRequested_(cancelRequested), threading_(threading), secondReader_(std::move(secondReader))
{
    feeder_.stopWhen(cancelRequested);
    sums_.resize(size_t(kSumBlockFrames));
}

StreamAnalyzer::~StreamAnalyzer() = default;

void StreamAnalyzer::begin(int32_t sampleRate, int64_t statedFrames)
{
    sampleRate_ = sampleRate;
    statedFrames_ = statedFrames;
    startSecondHalf(sampleRate, statedFrames);
    first_.begin(sampleRate, statedFrames);
    // A split clip gets an onset worker only if the halves fail to join and this pass carries on
    // alone.
    if (second_)
        first_.endBefore(split_.keyFrame);
    else
        startOnsetWorker();
}

void StreamAnalyzer::startOnsetWorker()
{
    if (threading_ != OnsetThreading::OwnThread)
        return;
    // A failure leaves worker_ null, which consume takes as the sign to push the sums itself.
    try {
        worker_ = std::make_unique<OnsetWorker>(first_);
    } catch (const std::system_error&) {
        // No second thread to be had: the onset work stays on this one.
    } catch (const std::bad_alloc&) {
    }
}

void StreamAnalyzer::startSecondHalf(int32_t sampleRate, int64_t statedFrames)
{
    // Only a clip whose stated length passes the limits can be cut: both halves must be
    // sure of where it ends.
    if (!secondReader_.open || statedFrames <= 0 || statedFrames > INT32_MAX
        || limitFailure(statedFrames, sampleRate, LimitOrder::DurationFirst, secondReader_.limits).has_value()
        || !planClipSplit(sampleRate, statedFrames, keyFrameHop(int32_t(statedFrames)), split_))
        return;
    std::unique_ptr<ByteSource> source = secondReader_.open();
    if (!source)
        return;
    try {
        // Two values a frame. Reserved before the thread starts, so running out of memory here
        // starts nothing.
        check_.reserve(size_t(2 * (split_.checkTo - split_.checkFrom)));
        second_ = std::make_unique<SecondHalf>(std::move(source), split_, sampleRate, statedFrames, cancelRequested_,
                                               secondReader_.limits);
        feeder_.keepFrames(split_.checkFrom, split_.checkTo, &check_);
    } catch (const std::system_error&) {
        return; // no thread to be had: one thread does it all
    } catch (const std::bad_alloc&) {
        return;
    }
}

bool StreamAnalyzer::secondHalfJoins()
{
    // finished() blocks until the second thread has ended, which makes its frames and part
    // readable here without a lock. Cancellation is looked at after that wait, as it may arrive
    // during it.
    if (!second_->finished() || feeder_.stopRequested())
        return false;
    if (secondReader_.first != nullptr && secondReader_.first->readFailed())
        return false;
    if (!first_.madeFramesBefore(split_.onsetFrame, split_.keyFrame))
        return false;
    return overlapAgrees(check_, second_->checkFrames(), second_->seekExact());
}

void StreamAnalyzer::keepOnOneThread()
{
    // Resetting stops and joins the second thread. The feeder lets go of check_ before it is
    // cleared, and first_ is opened to the clip's end before a new worker takes over its pushes.
    second_.reset();
    feeder_.keepFrames(0, 0, nullptr);
    check_.clear();
    first_.reachClipEnd();
    startOnsetWorker();
}

bool StreamAnalyzer::consume(const float* frames, int64_t count)
{
    // With a worker, the sums go straight into a ring block that post then hands over; without
    // one, sums_ is reused for each block.
    const bool fed = feeder_.feed(
        frames, count, 0, [this] { return worker_ ? worker_->freeBlock() : sums_.data(); },
        [this](const float* sums, int64_t part, int64_t from) {
            if (worker_) {
                first_.pushOverview(sums, part, from); // before the worker owns the block
                first_.pushBands(sums, part, from);
                worker_->post(part);
            } else {
                first_.push(sums, part, from);
            }
        });
    if (!fed) {
        stop_ = Stop::Cancelled;
        return false;
    }
    // Runs at most once a clip: a join or a cancel ends the decoding, and the fallback drops
    // second_.
    if (second_ && feeder_.position() >= split_.firstHalfEnd) {
        if (secondHalfJoins()) {
            stop_ = Stop::HandedOver;
            return false;
        }
        // A failed join may just be a cancel, which must not start the one-thread fallback.
        if (feeder_.stopRequested()) {
            stop_ = Stop::Cancelled;
            return false;
        }
        keepOnOneThread();
    }
    return true;
}

bool StreamAnalyzer::finish(int64_t frameCount, ClipAnalysis& record)
{
    // Posted blocks may still be in the ring, so they are drained before first_ is finished from
    // this thread.
    if (worker_) {
        worker_->drain();
        worker_.reset();
    }
    const bool handedOver = stop_ == Stop::HandedOver;
    if (second_ && !handedOver) {
        // The clip ended before its first half did: it was all analysed here.
        second_.reset();
        first_.reachClipEnd();
    }
    std::vector<std::vector<KeyPeak>> heldPeaks;
    KeyEvidence laterEvidence;
    TempoEstimate estimate;
    {
        AnalysisPart whole;
        first_.finish(frameCount, whole);
        if (handedOver) {
            whole = mergeHalves(std::move(whole), std::move(second_->part()), split_);
            second_.reset();
        }
        // Kept past this block, because finishKey needs them after `whole` is gone.
        heldPeaks.swap(whole.keyPeaks);
        laterEvidence = whole.keyEvidence;
        const TwoThreadRanges twoThreads;
        const TempoScores scores = scoreEnvelope(whole.onsetValues, whole.onsetRate,
                                                 threading_ == OnsetThreading::OwnThread ? &twoThreads : nullptr);
        // The envelope as the estimate saw it (conditioned in place).
        const std::vector<float>& e = whole.onsetValues;
        estimate = estimateTempo(scores, e.data(), int64_t(e.size()));
        firstBeatSec_ = estimate.firstBeatSec;
        overview_ = clipOverviewOf(whole.overview, frameCount);
        // The runners-up for the choice of the tempo in use, from the same scores.
        const double durationSec = clipDurationSec(frameCount, sampleRate_);
        const bool mayBeLoop = durationSec <= double(loopLongestSec);
        candidates_.clear();
        if (mayBeLoop || candidatesOfLongClips_)
            candidates_ = tempoCandidatesOf(scores);
        candidateFirstBeatSec_.clear();
        if (mayBeLoop) {
            for (const TempoCandidate& c : candidates_) {
                // One entry per candidate, in the same order. When no loop tempo comes back (0 or
                // less), the candidate's own bpm places the grid.
                const double loop = nearestLoopTempo(c.bpm, durationSec);
                candidateFirstBeatSec_.push_back(
                    estimateFirstBeat(e.data(), int64_t(e.size()), whole.onsetRate, loop > 0.0 ? loop : c.bpm));
            }
        }
        // `e` refers to this vector, so the move has to follow its last use.
        envelope_ = std::move(whole.onsetValues);
        onsetRate_ = whole.onsetRate;
    }
    int32_t root = 0;
    int32_t mode = 0;
    float keyConfidence = 0.0f;
    // A false result still fills the record below; a KeyPass then overwrites the three key fields.
    const bool keySettled = first_.finishKey(frameCount, heldPeaks, laterEvidence, root, mode, keyConfidence, keyEstimate_);
    tempoConfidence_ = estimate.confidence;
    fillAnalysisRecord(estimate.bpm, estimate.confidence, estimate.beatPhaseSec, root, mode, keyConfidence,
                       clipDurationSec(frameCount, sampleRate_), record);
    return keySettled;
}

KeyPass::KeyPass(const std::atomic<bool>* cancelRequested, int64_t frameCount)
    : frameCount_(frameCount), sums_(size_t(kSumBlockFrames))
{
    feeder_.stopWhen(cancelRequested);
}

void KeyPass::begin(int32_t sampleRate, int64_t)
{
    // The stated length is ignored: the hop must come from the count given to the constructor.
    pitch_.begin(sampleRate, frameCount_);
}

bool KeyPass::consume(const float* frames, int64_t count)
{
    return feeder_.feed(
        frames, count, 0, [this] { return sums_.data(); },
        [this](const float* sums, int64_t part, int64_t) { pitch_.push(sums, part); });
}

// Touches the key fields alone, so the tempo and the rest from the first pass stay as they were.
void KeyPass::finish(ClipAnalysis& record)
{
    int32_t root = 0;
    int32_t mode = 0;
    float confidence = 0.0f;
    pitch_.finish(frameCount_, root, mode, confidence);
    keyEstimate_ = pitch_.keyEstimate(nullptr);
    record.keyRoot = root;
    record.keyMode = mode;
    record.keyConfidence = confidence;
}

} // namespace tandro
