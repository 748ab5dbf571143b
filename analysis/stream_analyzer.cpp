#include "analysis/stream_analyzer.hpp"

#include "analysis/tempo_estimator.hpp"
#include "analysis/onset_envelope.hpp"

#include <algorithm>
#include <new>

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

StreamAnalyzer::StreamAnalyzer(const std::atomic<bool>* cancelRequested, OnsetThreading threading)
    : cancelRequested_(cancelRequested), onset_(std::make_unique<OnsetStream>())
{
    if (threading == OnsetThreading::OwnThread)
        worker_ = std::make_unique<OnsetWorker>(*onset_, pitch_);
    else
        sums_.resize(size_t(kBlockFrames));
}

StreamAnalyzer::~StreamAnalyzer() = default;

void StreamAnalyzer::begin(int32_t sampleRate, int64_t statedFrames)
{
    sampleRate_ = sampleRate;
    onset_->begin(sampleRate);
    pitch_.begin(sampleRate, statedFrames);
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
    return true;
}

bool StreamAnalyzer::finish(int64_t frameCount, ClipAnalysis& record)
{
    if (worker_) {
        worker_->drain();
        worker_.reset();
    }
    float tempo = defaultTempoBpm;
    float confidence = 0.0f;
    float phase = 0.0f;
    {
        std::vector<float> envelope;
        double rate = 0.0;
        onset_->finish(frameCount, envelope, rate);
        tempoOfEnvelope(envelope, rate, tempo, confidence, phase);
    }
    int32_t root = 0;
    int32_t mode = 0;
    float keyConfidence = 0.0f;
    const bool keySettled = pitch_.finish(frameCount, root, mode, keyConfidence);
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

void tempoOfEnvelope(std::vector<float>& envelope, double rate, float& tempo, float& confidence, float& phase)
{
    tempo = defaultTempoBpm;
    confidence = 0.0f;
    phase = 0.0f;
    if (envelope.empty())
        return;
    if (envelope.size() > minConditionedValues)
        conditionEnvelope(envelope, rate);
    tempo = estimateTempo(envelope, rate, confidence, phase);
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
