#include "analysis/stream_analyzer.hpp"

#include "analysis/key_detector.hpp"
#include "analysis/onset_envelope.hpp"
#include "analysis/second_half.hpp"
#include "analysis/tempo_estimator.hpp"
#include "loading/clip_limits.hpp"

#include <algorithm>
#include <climits>
#include <new>
#include <system_error>

namespace tandro {

namespace {

// Blocks handed to the onset thread at most this long; longer ones are cut.
constexpr int64_t kBlockFrames = 16384;
// Blocks in flight between the two threads: enough to ride out the decoder's uneven pace,
// few enough to stay in the cache.
constexpr int kBlocksInFlight = 4;
// Below this confidence a tempo is not called reliable (single precision).
constexpr float reliableTempoConfidence = 0.35f;
// Clips shorter than this (seconds) never have a reliable tempo: too few beats to trust.
constexpr float reliableTempoMinSec = 3.0f;

bool isSet(const std::atomic<bool>* flag)
{
    return flag != nullptr && flag->load(std::memory_order_relaxed);
}

// Channel sums (left + right) of interleaved frames: what both the onset signal and the
// key frames are made of, formed once.
void channelSums(const float* frames, int64_t count, float* sums)
{
    for (int64_t i = 0; i < count; ++i)
        sums[i] = frames[2 * i] + frames[2 * i + 1];
}

} // namespace

// Runs an OnsetStream on its own thread, fed blocks of channel sums through a small ring.
// The key's work on the same blocks goes to whichever thread is free for it: the worker
// when it has no onset block waiting, the decoding thread when the ring is full. One thread
// at a time holds the key, and it takes the blocks in order, so the key sees what it would
// on one thread.
class StreamAnalyzer::OnsetWorker {
public:
    OnsetWorker(OnsetStream& onset, PitchStream& pitch) : onset_(onset), pitch_(pitch)
    {
        for (std::vector<float>& block : blocks_)
            block.resize(size_t(kBlockFrames));
        thread_ = std::thread([this] { run(); });
    }

    ~OnsetWorker()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        filled_.notify_one();
        thread_.join();
    }

    // A free block for the next sums; while all are in flight, takes on key work or waits.
    float* freeBlock()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (posted_ - std::min(onsetDone_, pitchDone_) < kBlocksInFlight)
                return blocks_[size_t(posted_ % kBlocksInFlight)].data();
            if (!runPitchBlock(lock))
                emptied_.wait(lock);
        }
    }

    // Hands the block freeBlock gave over, holding `count` sums.
    void post(int64_t count)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            counts_[size_t(posted_ % kBlocksInFlight)] = count;
            ++posted_;
        }
        filled_.notify_one();
    }

    // Waits until every posted block went through the onset stream and the key, taking on
    // key work meanwhile.
    void drain()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (onsetDone_ == posted_ && pitchDone_ == posted_)
                return;
            if (!runPitchBlock(lock))
                emptied_.wait(lock);
        }
    }

private:
    // With `lock` held: runs the key on the next block if it is free and waiting, letting
    // the lock go meanwhile. False when there was none to run.
    bool runPitchBlock(std::unique_lock<std::mutex>& lock)
    {
        if (pitchBusy_ || pitchDone_ == posted_)
            return false;
        pitchBusy_ = true;
        const size_t index = size_t(pitchDone_ % kBlocksInFlight);
        const int64_t count = counts_[index];
        lock.unlock();
        // The block and the key are this thread's until both are given back below.
        pitch_.push(blocks_[index].data(), count);
        lock.lock();
        ++pitchDone_;
        pitchBusy_ = false;
        // Either thread may be waiting for the block or for the key.
        emptied_.notify_one();
        filled_.notify_one();
        return true;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            filled_.wait(lock, [this] {
                return onsetDone_ < posted_ || (!pitchBusy_ && pitchDone_ < posted_) || closing_;
            });
            if (closing_)
                return;
            if (onsetDone_ == posted_) {
                runPitchBlock(lock);
                continue;
            }
            const size_t index = size_t(onsetDone_ % kBlocksInFlight);
            const int64_t count = counts_[index];
            lock.unlock();
            // The onset stream is only ever this thread's; the block is read, never written.
            onset_.push(blocks_[index].data(), count);
            lock.lock();
            ++onsetDone_;
            emptied_.notify_one();
        }
    }

    OnsetStream& onset_;
    PitchStream& pitch_;
    std::vector<float> blocks_[kBlocksInFlight];
    int64_t counts_[kBlocksInFlight] = {};
    std::mutex mutex_; // guards the counters, pitchBusy_, closing_ and counts_
    std::condition_variable filled_;
    std::condition_variable emptied_;
    // Blocks posted, through the onset stream, and through the key, since the start.
    int64_t posted_ = 0;
    int64_t onsetDone_ = 0;
    int64_t pitchDone_ = 0;
    bool pitchBusy_ = false;
    bool closing_ = false;
    std::thread thread_;
};

StreamAnalyzer::StreamAnalyzer(const std::atomic<bool>* cancelRequested, OnsetThreading threading,
                               SecondReader secondReader)
    : cancelRequested_(cancelRequested), threading_(threading), secondReader_(std::move(secondReader)),
      onset_(std::make_unique<OnsetStream>())
{
    sums_.resize(size_t(kBlockFrames));
}

StreamAnalyzer::~StreamAnalyzer() = default;

void StreamAnalyzer::begin(int32_t sampleRate, int64_t statedFrames)
{
    sampleRate_ = sampleRate;
    statedFrames_ = statedFrames;
    startSecondHalf(sampleRate, statedFrames);
    onset_->begin(sampleRate);
    pitch_.begin(sampleRate, statedFrames);
    if (second_)
        pitch_.limitKeyFrames(split_.keyFrame);
    else
        startOnsetWorker();
}

void StreamAnalyzer::startOnsetWorker()
{
    if (threading_ != OnsetThreading::OwnThread)
        return;
    try {
        worker_ = std::make_unique<OnsetWorker>(*onset_, pitch_);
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
        || limitFailure(statedFrames, sampleRate, LimitOrder::DurationFirst) != nullptr
        || !planClipSplit(sampleRate, statedFrames, keyFrameHop(int32_t(statedFrames)), split_))
        return;
    std::unique_ptr<ByteSource> source = secondReader_.open();
    if (!source)
        return;
    try {
        check_.reserve(size_t(2 * (split_.checkTo - split_.checkFrom)));
        second_ = std::make_unique<SecondHalf>(std::move(source), split_, sampleRate, statedFrames, cancelRequested_);
    } catch (const std::system_error&) {
        return; // no thread to be had: one thread does it all
    } catch (const std::bad_alloc&) {
        return;
    }
}

bool StreamAnalyzer::secondHalfJoins()
{
    if (!second_->finished() || isSet(cancelRequested_))
        return false;
    if (secondReader_.first != nullptr && secondReader_.first->readFailed())
        return false;
    if (onset_->framesMade() < split_.onsetFrame
        || (pitch_.hasKeyBand() && pitch_.keyFramesTaken() != split_.keyFrame))
        return false;
    return overlapAgrees(check_, second_->checkFrames(), second_->seekExact());
}

void StreamAnalyzer::keepOnOneThread()
{
    second_.reset();
    check_.clear();
    pitch_.liftKeyFrameLimit();
    startOnsetWorker();
}

bool StreamAnalyzer::consume(const float* frames, int64_t count)
{
    if (isSet(cancelRequested_))
        return false;
    for (int64_t done = 0; done < count;) {
        const int64_t part = std::min(kBlockFrames, count - done);
        float* sums = worker_ ? worker_->freeBlock() : sums_.data();
        channelSums(frames + 2 * done, part, sums);
        if (worker_) {
            worker_->post(part);
        } else {
            onset_->push(sums, part);
            pitch_.push(sums, part);
        }
        done += part;
    }
    if (second_) {
        const int64_t at = consumed_;
        const int64_t from = std::max(at, split_.checkFrom);
        const int64_t to = std::min(at + count, split_.checkTo);
        if (from < to)
            check_.insert(check_.end(), frames + 2 * (from - at), frames + 2 * (to - at));
    }
    consumed_ += count;
    if (second_ && consumed_ >= split_.firstHalfEnd) {
        if (secondHalfJoins()) {
            handedOver_ = true;
            return false;
        }
        if (isSet(cancelRequested_))
            return false;
        keepOnOneThread();
    }
    return true;
}

bool StreamAnalyzer::finish(int64_t frameCount, ClipAnalysis& record)
{
    if (worker_) {
        worker_->drain();
        worker_.reset();
    }
    if (second_ && !handedOver_) {
        // The clip ended before its first half did: it was all analysed here.
        second_.reset();
        pitch_.liftKeyFrameLimit();
    }
    std::vector<std::vector<KeyPeak>> laterPeaks;
    float tempo = defaultTempoBpm;
    float confidence = 0.0f;
    float phase = 0.0f;
    {
        std::vector<float> envelope;
        double rate = 0.0;
        if (handedOver_) {
            const std::vector<float>& first = onset_->madeValues();
            const std::vector<float>& rest = second_->onsetValues();
            envelope.reserve(size_t(split_.onsetFrame) + rest.size());
            envelope.insert(envelope.end(), first.begin(), first.begin() + split_.onsetFrame);
            envelope.insert(envelope.end(), rest.begin(), rest.end());
            rate = second_->onsetRate();
            laterPeaks.swap(second_->keyPeaks());
            second_.reset();
        } else {
            onset_->finish(frameCount, envelope, rate);
        }
        tempoOfEnvelope(envelope, rate, tempo, confidence, phase, threading_ == OnsetThreading::OwnThread);
    }
    int32_t root = 0;
    int32_t mode = 0;
    float keyConfidence = 0.0f;
    const bool keySettled = pitch_.finish(frameCount, root, mode, keyConfidence, handedOver_ ? &laterPeaks : nullptr);
    fillAnalysisRecord(tempo, confidence, phase, root, mode, keyConfidence,
                       clipDurationSec(frameCount, sampleRate_), record);
    return keySettled;
}

KeyPass::KeyPass(const std::atomic<bool>* cancelRequested, int64_t frameCount)
    : cancelRequested_(cancelRequested), frameCount_(frameCount), sums_(size_t(kBlockFrames))
{
}

void KeyPass::begin(int32_t sampleRate, int64_t)
{
    pitch_.begin(sampleRate, frameCount_);
}

bool KeyPass::consume(const float* frames, int64_t count)
{
    if (isSet(cancelRequested_))
        return false;
    for (int64_t done = 0; done < count;) {
        const int64_t part = std::min(kBlockFrames, count - done);
        channelSums(frames + 2 * done, part, sums_.data());
        pitch_.push(sums_.data(), part);
        done += part;
    }
    return true;
}

void KeyPass::finish(ClipAnalysis& record)
{
    int32_t root = 0;
    int32_t mode = 0;
    float confidence = 0.0f;
    pitch_.finish(frameCount_, root, mode, confidence);
    record.keyRoot = root;
    record.keyMode = mode;
    record.keyConfidence = confidence;
}

float clipDurationSec(int64_t frameCount, int32_t sampleRate)
{
    return sampleRate >= 1 ? static_cast<float>(static_cast<double>(frameCount) / static_cast<double>(sampleRate))
                           : 0.0f;
}

void tempoOfEnvelope(std::vector<float>& envelope, double rate, float& tempo, float& confidence, float& phase,
                     bool twoThreads)
{
    tempo = defaultTempoBpm;
    confidence = 0.0f;
    phase = 0.0f;
    if (envelope.empty())
        return;
    if (envelope.size() > minConditionedValues)
        conditionEnvelope(envelope, rate, twoThreads);
    tempo = estimateTempo(envelope, rate, confidence, phase, twoThreads);
}

void fillAnalysisRecord(float tempo, float tempoConfidence, float beatPhase, int32_t keyRoot, int32_t keyMode,
                        float keyConfidence, float durationSec, ClipAnalysis& record)
{
    record.detectedBpm = tempo > 0.0f ? tempo : defaultTempoBpm;
    record.bpm = record.detectedBpm;
    record.beatPhaseSec = beatPhase;
    record.keyRoot = keyRoot;
    record.keyMode = keyMode;
    record.keyConfidence = keyConfidence;
    record.hasAnalysis = 1;
    record.status = statusReady;
    record.tempoReliable = (tempoConfidence >= reliableTempoConfidence && durationSec >= reliableTempoMinSec) ? 1 : 0;
}

} // namespace tandro
