// Handing the frames of an uncompressed file (WAV, AIFF) to a consumer in
// blocks: large reads of whole frames, converted block by block, so neither
// the file nor the clip is ever held whole.
#pragma once

#include "loading/byte_source.hpp"
#include "loading/decoder_block.hpp"
#include "loading/frame_consumer.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace tandro {

enum class PcmStreamOutcome {
    Done,
    Stopped,     // the consumer asked to stop
    ReadError,   // the file ended early or could not be read
    OutOfMemory,
};

// Bytes of file read per call, unless one frame alone is larger.
constexpr size_t kPcmReadBytes = 1024 * 1024;

// Reads frames `firstFrame` up to `frameCount` of `frameSize` bytes each,
// the first at `dataStart`, and hands them to `consumer` (after its begin,
// which is told the whole count) converted by `convert(frames, count, out)`,
// which writes 2 * count floats.
template <typename Convert>
PcmStreamOutcome streamPcmFrames(ByteSource& source, uint64_t dataStart, size_t frameSize, int64_t frameCount,
    int32_t sampleRate, FrameConsumer& consumer, Convert convert, int64_t firstFrame = 0)
{
    consumer.begin(sampleRate, frameCount);
    const int64_t framesPerRead
        = std::clamp<int64_t>(static_cast<int64_t>(kPcmReadBytes / frameSize), 1, kDecoderBlockFrames);
    std::vector<float> block;
    std::vector<uint8_t> bytes;
    try {
        block.resize(static_cast<size_t>(framesPerRead) * 2);
        if (source.memory() == nullptr)
            bytes.resize(static_cast<size_t>(framesPerRead) * frameSize);
    } catch (const std::bad_alloc&) {
        return PcmStreamOutcome::OutOfMemory;
    }
    for (int64_t done = std::max<int64_t>(firstFrame, 0); done < frameCount;) {
        const int64_t count = std::min(framesPerRead, frameCount - done);
        const uint64_t offset = dataStart + static_cast<uint64_t>(done) * frameSize;
        const uint8_t* frames = nullptr;
        if (source.memory() != nullptr) {
            frames = source.memory() + offset;
        } else {
            // Whole frames lie inside the file as it was sized; a short read
            // means it shrank meanwhile, or could not be read.
            const size_t wanted = static_cast<size_t>(count) * frameSize;
            const size_t got = source.readAt(offset, bytes.data(), wanted);
            if (got < wanted)
                return source.stopRequested() ? PcmStreamOutcome::Stopped : PcmStreamOutcome::ReadError;
            frames = bytes.data();
        }
        convert(frames, count, block.data());
        if (!consumer.consume(block.data(), count))
            return PcmStreamOutcome::Stopped;
        done += count;
    }
    return PcmStreamOutcome::Done;
}

} // namespace tandro
