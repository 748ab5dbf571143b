// WAV reader: RIFF/WAVE images with integer PCM or IEEE float samples
// (plain or extensible format) into a two-channel float clip.
#pragma once

#include "loading/pcm_stream.hpp"
#include "loading/source_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tandro {

// Where the samples of an accepted WAV image are and how to read them.
struct WavLayout {
    size_t dataStart = 0;      // byte offset of the first frame
    size_t frameSize = 0;      // bytes from one frame to the next
    int64_t frameCount = 0;    // whole frames in the usable data
    int bytesPerSample = 0;    // 1 to 8
    int bitsPerSample = 0;     // only 8, 16, 24, 32 (integer) and 32, 64 (float) convert; others are silent
    bool stereo = false;       // false: one channel, copied to both sides
    bool isFloat = false;      // format 3 (IEEE float) rather than 1 (integer)
    int32_t sampleRate = 0;    // Hz, already made positive
};

// Walks the chunks of a WAV source, reading only the chunk headers and the format body.
// Returns true with `layout` filled when it is a WAV this reader accepts (the loader then
// tries no other reader); never reads outside the source.
bool parseWav(SourceWindow& bytes, WavLayout& layout);

// Converts `count` frames starting at `frames` (laid out as `layout` says)
// into 2 * count interleaved floats at `out`.
void convertWavFrames(const uint8_t* frames, const WavLayout& layout, int64_t count, float* out);

// Hands the frames of an accepted WAV source to `consumer`, block by block,
// from frame `firstFrame` on.
PcmStreamOutcome streamWav(ByteSource& source, const WavLayout& layout, FrameConsumer& consumer, int64_t firstFrame = 0);

} // namespace tandro
