// The one path from a decoder's blocks to the analysis states: cut into blocks of at most
// kSumBlockFrames, the channel sums (left + right, what both the onset signal and the key
// frames are made of) formed once, the stop flags looked at with every block, and the frames
// of a checked stretch kept aside. Every feeding path of the pipeline goes through it.
#pragma once

#include "loading/decoder_block.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace tandro {

// Channel sums are formed a decoder block at a time: one block in, one block of sums out.
constexpr int64_t kSumBlockFrames = kDecoderBlockFrames;

class BlockFeeder {
public:
    // `firstFrame`: the clip frame the first block fed starts at.
    explicit BlockFeeder(int64_t firstFrame = 0) : position_(firstFrame) { }

    // Flags (each may be null) that, once set, make feed refuse the next block.
    void stopWhen(const std::atomic<bool>* flag, const std::atomic<bool>* other = nullptr)
    {
        stop_[0] = flag;
        stop_[1] = other;
    }
    bool stopRequested() const { return isSet(stop_[0]) || isSet(stop_[1]); }

    // Clip frames [from, to) fed from now on are appended to `into` (interleaved); null keeps none.
    void keepFrames(int64_t from, int64_t to, std::vector<float>* into)
    {
        keepFrom_ = from;
        keepTo_ = to;
        kept_ = into;
    }

    // Clip frames fed so far, counted from frame 0.
    int64_t position() const { return position_; }

    // Feeds the next `count` interleaved frames: the sums of those from clip frame `sumFrom`
    // on are written block by block into room() and handed to take(sums, count, clipFrame).
    // False (and nothing fed) once a stop flag is set.
    template <typename Room, typename Take>
    bool feed(const float* frames, int64_t count, int64_t sumFrom, Room&& room, Take&& take)
    {
        if (stopRequested())
            return false;
        const int64_t at = position_;
        const int64_t end = at + count;
        position_ = end;
        if (kept_ != nullptr) {
            const int64_t from = std::max(at, keepFrom_);
            const int64_t to = std::min(end, keepTo_);
            if (from < to)
                kept_->insert(kept_->end(), frames + 2 * (from - at), frames + 2 * (to - at));
        }
        for (int64_t from = std::max(at, sumFrom); from < end;) {
            const int64_t part = std::min(kSumBlockFrames, end - from);
            const float* in = frames + 2 * (from - at);
            float* sums = room();
            for (int64_t i = 0; i < part; ++i)
                sums[i] = in[2 * i] + in[2 * i + 1];
            take(static_cast<const float*>(sums), part, from);
            from += part;
        }
        return true;
    }

private:
    static bool isSet(const std::atomic<bool>* flag) { return flag != nullptr && flag->load(std::memory_order_relaxed); }

    const std::atomic<bool>* stop_[2] = { nullptr, nullptr };
    int64_t position_;
    int64_t keepFrom_ = 0;
    int64_t keepTo_ = 0;
    std::vector<float>* kept_ = nullptr;
};

} // namespace tandro
