#include "pipeline/onset_worker.hpp"

#include <algorithm>

namespace tandro {

OnsetWorker::OnsetWorker(AnalysisState& state) : state_(state)
{
    for (std::vector<float>& block : blocks_)
        block.resize(size_t(kSumBlockFrames));
    thread_ = std::thread([this] { run(); });
}

OnsetWorker::~OnsetWorker()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    filled_.notify_one();
    thread_.join();
}

float* OnsetWorker::freeBlock()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (posted_ - std::min(onsetDone_, pitchDone_) < kBlocksInFlight)
            return blocks_[size_t(posted_ % kBlocksInFlight)].data();
        if (!runPitchBlock(lock))
            emptied_.wait(lock);
    }
}

void OnsetWorker::post(int64_t count)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        counts_[size_t(posted_ % kBlocksInFlight)] = count;
        ++posted_;
    }
    filled_.notify_one();
}

void OnsetWorker::drain()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (onsetDone_ == posted_ && pitchDone_ == posted_)
            return;
        if (!runPitchBlock(lock))
            emptied_.wait(lock);
    }
}

// With `lock` held: runs the key on the next block if it is free and waiting, letting the lock
// go meanwhile. False when there was none to run.
bool OnsetWorker::runPitchBlock(std::unique_lock<std::mutex>& lock)
{
    if (pitchBusy_ || pitchDone_ == posted_)
        return false;
    pitchBusy_ = true;
    const size_t index = size_t(pitchDone_ % kBlocksInFlight);
    const int64_t count = counts_[index];
    lock.unlock();
    // The block and the key are this thread's until both are given back below.
    state_.pushPitch(blocks_[index].data(), count);
    lock.lock();
    ++pitchDone_;
    pitchBusy_ = false;
    // Either thread may be waiting for the block or for the key.
    emptied_.notify_one();
    filled_.notify_one();
    return true;
}

void OnsetWorker::run()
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
        state_.pushOnset(blocks_[index].data(), count);
        lock.lock();
        ++onsetDone_;
        emptied_.notify_one();
    }
}

} // namespace tandro
