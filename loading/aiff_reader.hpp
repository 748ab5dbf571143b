// AIFF and AIFF-C reader: big-endian (or "sowt" little-endian) integer and
// "fl32"/"fl64" float samples into a two-channel float clip.
#pragma once

#include "loading/load_outcome.hpp"
#include "loading/pcm_stream.hpp"
#include "loading/source_reader.hpp"

#include <cstddef>
#include <cstdint>

namespace tandro {

// Where the samples of an AIFF image are and how to read them.
struct AiffLayout {
    size_t dataStart = 0;      // byte offset of the first frame
    size_t frameSize = 0;      // bytes from one frame to the next
    int64_t frameCount = 0;    // frames to convert, at least 1
    int bytesPerSample = 0;    // 1 to 8
    int bitsPerSample = 0;     // only 8, 16, 24, 32 (integer) and 32, 64 (float) convert; others are silent
    bool stereo = false;       // false: one channel, copied to both sides
    bool isFloat = false;      // "fl32"/"fl64" compression
    bool littleEndian = false; // "sowt" compression
    int32_t sampleRate = 0;    // Hz, already made positive
};

// Sample rate from an 80-bit extended float (10 bytes, big-endian), rounded
// to the nearest integer, halves up; 0 when it is zero or does not fit.
int32_t decodeExtendedRate(const uint8_t* bytes);

// Walks the chunks of an AIFF/AIFF-C source, reading only the chunk headers and the fields it
// needs. Returns true with `layout` filled, or false with the reason in `reason`: notAiff,
// incompleteAiff, emptyAiff or, for a sample rate no real file has, unsupportedFormat. Never
// reads outside the source.
bool parseAiff(SourceWindow& bytes, AiffLayout& layout, LoadFailure& reason);

// Converts `count` frames starting at `frames` into 2 * count interleaved floats at `out`.
void convertAiffFrames(const uint8_t* frames, const AiffLayout& layout, int64_t count, float* out);

// Hands the frames of an accepted AIFF source to `consumer`, block by block,
// from frame `firstFrame` on.
PcmStreamOutcome streamAiff(ByteSource& source, const AiffLayout& layout, FrameConsumer& consumer, int64_t firstFrame = 0);

} // namespace tandro
