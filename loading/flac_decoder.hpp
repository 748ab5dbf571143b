// FLAC decoding (native and in Ogg) from a byte source into two-channel
// floats, handed on block by block.
#pragma once

#include "loading/source_reader.hpp"
#include "loading/stereo_frame_buffer.hpp"

#include <cstddef>
#include <cstdint>

namespace tandro {

// Which FLAC container, if any, an image starts with.
enum class FlacContainer { None, Native, Ogg };

// Native: "fLaC", possibly after ID3v2 tags. Ogg: an Ogg page whose first
// packet begins "\x7FFLAC". Decided by content alone.
FlacContainer detectFlac(const uint8_t* data, size_t size);
FlacContainer detectFlac(SourceWindow& bytes);

// Bytes of ID3v2 tags at the start of an image (0 when there are none);
// never past `size`.
size_t id3v2TagsLength(const uint8_t* data, size_t size);
uint64_t id3v2TagsLength(SourceWindow& bytes);

// Decodes a FLAC source, reading it front to back once. NotOpened when the image is not FLAC or its stream
// information cannot be read; NoFrames when it opens but yields none (also
// when the header states no total length). Reads at most the stated total;
// frames beyond two channels are dropped, one channel is copied to both sides.
// Stopped when the consumer asked to stop.
StreamOutcome decodeFlac(SourceWindow& bytes, const FrameDestination& destination, DecodedStream& out);

} // namespace tandro
