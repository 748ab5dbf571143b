// The compressed-format reader: FLAC, MP3 and Ogg Vorbis files into an
// interleaved two-channel float block, tried in that order.
#pragma once

#include "loading/stereo_frame_buffer.hpp"

#include <cstdint>
#include <vector>

namespace tandro {

// Result codes of decodeCompressed.
enum CompressedCode : int32_t {
    kCompressedOk = 0,
    kCompressedCannotRead = 1,  // bad arguments, or the file cannot be read
    kCompressedNoClip = 2,      // no decoder produced a clip
    kCompressedNoMemory = 3,    // the result block could not be allocated
};

// Decodes the file at `path` (FLAC from the image, then MP3 from the image,
// then Ogg Vorbis opened by path) at the stream's own rate.
// On entry, when `path`, `samples`, `frameCount` and `sampleRate` are all
// given, the outputs are set to null, 0 and 0; otherwise returns 1 at once.
// Code 0: `*samples` is a malloc block of *frameCount two-channel frames
// (release with freeDecoded), `*sampleRate` in Hz (44100 when the stream
// states 0). A stream longer than the 400 MB decoded limit stops one frame
// past it. Codes 1 and 2 may write "cannot read file" or "unsupported
// format" into `message` (NUL-terminated, cut to capacity - 1 characters)
// when it is not null and `capacity` >= 1; otherwise it is left alone.
int32_t decodeCompressed(const char* path, float** samples, int32_t* frameCount, int32_t* sampleRate, char* message,
    int32_t capacity);

// Releases a block returned by decodeCompressed (null is fine).
void freeDecoded(float* samples);

// decodeCompressed for the loader: appends the frames to `clipSamples`
// (emptied on entry) instead of a malloc block, keeps only frames that can
// pass the clip limits and stops as soon as the limit message is certain.
// On code 0 `stream.countedFrames` > `stream.keptFrames` means the stream
// breaks the limits and `clipSamples` holds a prefix; otherwise it holds the
// whole clip, `stream.keptFrames` frames. `stream.samples` stays null and
// `stream.sampleRate` is already made positive. On other codes
// `clipSamples` may hold a partial decode.
int32_t decodeCompressedIntoClip(const char* path, std::vector<float>& clipSamples, DecodedStream& stream,
    char* message, int32_t capacity);

} // namespace tandro
