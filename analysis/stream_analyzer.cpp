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
class StreamAnalyzer::OnsetWorker {
public:
    explicit OnsetWorker(OnsetStream& onset) : onset_(onset)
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

    // A free block for the next sums; waits while all are in flight.
    float* freeBlock()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        emptied_.wait(lock, [this] { return pending_ < kBlocksInFlight; });
        return blocks_[size_t((first_ + pending_) % kBlocksInFlight)].data();
    }

    // Hands the block freeBlock gave over, holding `count` sums.
    void post(int64_t count)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            counts_[size_t((first_ + pending_) % kBlocksInFlight)] = count;
            ++pending_;
        }
        filled_.notify_one();
    }

    // Waits until every posted block went through the onset stream.
    void drain()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        emptied_.wait(lock, [this] { return pending_ == 0; });
    }

private:
    void run()
    {
        for (;;) {
            int index = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                filled_.wait(lock, [this] { return pending_ > 0 || closing_; });
                if (closing_)
                    return;
                index = first_;
            }
            // The block is this thread's until it is given back below.
            onset_.push(blocks_[size_t(index)].data(), counts_[size_t(index)]);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                first_ = (first_ + 1) % kBlocksInFlight;
                --pending_;
            }
            emptied_.notify_one();
        }
    }

    OnsetStream& onset_;
    std::vector<float> blocks_[kBlocksInFlight];
    int64_t counts_[kBlocksInFlight] = {};
    std::mutex mutex_; // guards first_, pending_, closing_ and counts_
    std::condition_variable filled_;
    std::condition_variable emptied_;
    int first_ = 0;
    int pending_ = 0;
    bool closing_ = false;
    std::thread thread_;
};

StreamAnalyzer::StreamAnalyzer(const std::atomic<bool>* cancelRequested, OnsetThreading threading)
    : cancelRequested_(cancelRequested), onset_(std::make_unique<OnsetStream>())
{
    if (threading == OnsetThreading::OwnThread)
        worker_ = std::make_unique<OnsetWorker>(*onset_);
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
        if (worker_)
            worker_->post(part);
        else
            onset_->push(sums, part);
        // The onset thread only reads the block too, so the key can use it meanwhile.
        pitch_.push(sums, part);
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
        if (!envelope.empty()) {
            if (envelope.size() > minConditionedValues)
                conditionEnvelope(envelope, rate);
            tempo = estimateTempo(envelope, rate, confidence, phase);
        }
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
