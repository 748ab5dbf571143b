// Runs an AnalysisState's onset stream on its own thread, fed blocks of channel sums through
// a small ring. The key's work on the same blocks goes to whichever thread is free for it:
// the worker when it has no onset block waiting, the feeding thread when the ring is full.
// One thread at a time holds the key, and it takes the blocks in order, so the key sees what
// it would on one thread.
#pragma once

#include "pipeline/analysis_state.hpp"
#include "pipeline/block_feeder.hpp"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace tandro {

class OnsetWorker {
public:
    // Starts the thread (throws std::system_error when it cannot, std::bad_alloc when short
    // of memory). `state`, a stretch from the clip's start, is pushed only through the worker
    // until it is gone: its onset stream by the thread, its pitch stream as above.
    explicit OnsetWorker(AnalysisState& state);
    ~OnsetWorker();
    OnsetWorker(const OnsetWorker&) = delete;
    OnsetWorker& operator=(const OnsetWorker&) = delete;

    // A free block for the next kSumBlockFrames sums at most; while all are in flight, takes
    // on key work or waits.
    float* freeBlock();
    // Hands the block freeBlock gave over, holding `count` sums.
    void post(int64_t count);
    // Waits until every posted block went through the onset stream and the key, taking on
    // key work meanwhile.
    void drain();

private:
    // Blocks in flight between the two threads: enough to ride out the decoder's uneven pace,
    // few enough to stay in the cache.
    static constexpr int kBlocksInFlight = 4;

    bool runPitchBlock(std::unique_lock<std::mutex>& lock);
    void run();

    AnalysisState& state_;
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

} // namespace tandro
