// A stream of interleaved stereo frames read in order, and one that reads a raw scratch file.
#pragma once

#include "render/float_scratch.hpp"

#include <cstdint>

namespace tandro {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Fills up to `count` frames; returns how many, 0 at the end, -1 on a read error.
    virtual int64_t read(float* stereo, int64_t count) = 0;
};

class ScratchSource : public FrameSource {
public:
    explicit ScratchSource(const FloatScratch& scratch) : scratch(scratch) {}
    int64_t read(float* stereo, int64_t count) override
    {
        const int64_t n = scratch.read(next, stereo, count);
        if (n > 0)
            next += n;
        return n;
    }

private:
    const FloatScratch& scratch;
    int64_t next = 0;
};

} // namespace tandro
