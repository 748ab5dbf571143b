// Strict recognition of an MPEG audio stream in an image, before the MP3
// decoder (which resyncs eagerly and would find "frames" in any data) sees it.
#pragma once

#include "loading/source_reader.hpp"

#include <cstddef>
#include <cstdint>

namespace tandro {

// A parsed MPEG audio frame header.
struct MpegFrameHeader {
    int version = 0;     // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1 (header bits)
    int layer = 0;       // 1, 2 or 3
    int sampleRate = 0;  // Hz
    size_t frameBytes = 0;
};

// Parses four header bytes; false for anything reserved, "free format" or bad.
bool parseMpegFrameHeader(const uint8_t* bytes, MpegFrameHeader& header);

// Offset of the first frame of a believable MPEG audio stream, or -1.
// Believable: an image not starting with an Ogg page or a FLAC stream (after
// any ID3v2 tags), whose first frame header lies within a few kilobytes of
// the start (after the tags) and is followed by further headers of the same
// version, layer and rate at exactly the frame lengths: four in a row, or
// at least two reaching the end of the image or a trailing tag.
int64_t findMpegStream(const uint8_t* data, size_t size);
int64_t findMpegStream(SourceWindow& bytes);

} // namespace tandro
