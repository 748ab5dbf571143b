// The consumer that keeps every frame: what loadClip hands the decoders, so
// that a loaded clip is exactly the frames the analysis would see.
#pragma once

#include "loading/frame_consumer.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tandro {

class ClipCollector final : public FrameConsumer {
public:
    // Appends to `samples` (emptied on begin).
    explicit ClipCollector(std::vector<float>& samples) : samples_(samples) { }

    // Reserves for the stated frames, capped at what the clip limits let
    // through: memory only reserved costs nothing until written, and a
    // truthful header then never makes the vector grow.
    void begin(int32_t sampleRate, int64_t statedFrames) override;
    bool consume(const float* frames, int64_t count) override;

    bool outOfMemory() const { return outOfMemory_; }

    // Gives back most of the room a header overstated.
    void finish();

private:
    bool grow(size_t values);

    std::vector<float>& samples_;
    bool outOfMemory_ = false;
};

} // namespace tandro
