// Where a decoder's frames go, block by block, as it produces them: the
// loader stores them, the analysis works on them as they arrive. No decoder
// holds a whole clip.
#pragma once

#include <cstdint>

namespace tandro {

class FrameConsumer {
public:
    virtual ~FrameConsumer() = default;

    // Once, before the first block: the stream's rate (already made
    // positive, Hz) and the frame count its header states (-1 when it states
    // none). A stated count may lie; only the blocks are the clip.
    virtual void begin(int32_t sampleRate, int64_t statedFrames) = 0;

    // The next `count` frames, interleaved (left at 2i, right at 2i + 1).
    // False asks the decoder to stop: the job was cancelled or memory ran out.
    virtual bool consume(const float* frames, int64_t count) = 0;
};

} // namespace tandro
