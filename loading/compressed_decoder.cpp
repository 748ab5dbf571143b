#include "loading/compressed_decoder.hpp"

#include "loading/clip_limits.hpp"
#include "loading/flac_decoder.hpp"
#include "loading/mp3_decoder.hpp"
#include "loading/source_reader.hpp"
#include "loading/vorbis_decoder.hpp"
#include "loading/vorbis_headers.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace tandro {

namespace {

void writeMessage(char* message, int32_t capacity, const char* text)
{
    if (message == nullptr || capacity < 1)
        return;
    const size_t length = std::min(std::strlen(text), static_cast<size_t>(capacity) - 1);
    std::memcpy(message, text, length);
    message[length] = '\0';
}

int32_t codeFor(StreamOutcome outcome)
{
    switch (outcome) {
    case StreamOutcome::Decoded:
        return kCompressedOk;
    case StreamOutcome::OutOfMemory:
        return kCompressedNoMemory;
    case StreamOutcome::Stopped:
        return kCompressedStopped;
    default:
        return kCompressedNoClip;
    }
}

} // namespace

bool startsLikeVorbis(SourceWindow& bytes)
{
    const uint8_t* page = bytes.at(0, 27);
    if (page == nullptr || std::memcmp(page, "OggS", 4) != 0)
        return false;
    const uint8_t* packet = bytes.at(27 + static_cast<uint64_t>(page[26]), 7);
    return packet != nullptr && std::memcmp(packet, "\x01" "vorbis", 7) == 0;
}

bool startsLikeVorbis(ByteSource& source)
{
    SourceWindow bytes(source);
    return startsLikeVorbis(bytes);
}

int32_t decodeCompressedSource(ByteSource& source, const FrameDestination& destination, DecodedStream& stream,
    char* message, int32_t capacity)
{
    stream = DecodedStream {};
    SourceWindow bytes(source);
    StreamOutcome outcome = decodeFlac(bytes, destination, stream);
    if (outcome == StreamOutcome::NotOpened)
        outcome = decodeMp3(bytes, destination, stream);
    if (outcome == StreamOutcome::NotOpened) {
        // Only an Ogg stream whose first packet is a Vorbis identification
        // header can be Vorbis: anything else is refused on its first page,
        // without reading the rest.
        if (startsLikeVorbis(bytes)) {
            const uint8_t* image = source.memory();
            std::unique_ptr<uint8_t[]> owned;
            if (image == nullptr) {
                owned = readWholeSource(source);
                if (!owned && source.stopRequested())
                    return kCompressedStopped;
                if (!owned) {
                    writeMessage(message, capacity, "cannot read file");
                    return kCompressedCannotRead;
                }
                image = owned.get();
            }
            const size_t size = static_cast<size_t>(source.size());
            // The Vorbis decoder trusts the comment lengths: they are checked first.
            if (vorbisHeadersAreSound(image, size))
                outcome = decodeVorbisImage(image, size, destination, stream);
        }
        if (outcome == StreamOutcome::NotOpened) {
            if (source.stopRequested())
                return kCompressedStopped;
            writeMessage(message, capacity, "unsupported format");
            return kCompressedNoClip;
        }
    }
    if (outcome != StreamOutcome::Decoded)
        return codeFor(outcome);
    if (stream.sampleRate <= 0)
        stream.sampleRate = 44100;
    return kCompressedOk;
}

} // namespace tandro
