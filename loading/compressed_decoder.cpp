#include "loading/compressed_decoder.hpp"

#include "loading/clip_limits.hpp"
#include "loading/flac_decoder.hpp"
#include "loading/mp3_decoder.hpp"
#include "loading/source_reader.hpp"
#include "loading/vorbis_decoder.hpp"
#include "loading/vorbis_headers.hpp"

#include <cstring>

namespace tandro {

namespace {

LoadOutcome outcomeOf(StreamOutcome outcome, LoadFailure noClipReason)
{
    switch (outcome) {
    case StreamOutcome::Decoded:
        return LoadOutcome::loaded();
    case StreamOutcome::OutOfMemory:
        return LoadOutcome::failed(LoadFailure::outOfMemory);
    case StreamOutcome::Stopped:
        return LoadOutcome::stopped();
    default:
        return LoadOutcome::failed(noClipReason);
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

LoadOutcome decodeCompressedSource(ByteSource& source, const FrameDestination& destination, DecodedStream& stream,
    LoadFailure noClipReason)
{
    stream = DecodedStream {};
    SourceWindow bytes(source);
    StreamOutcome outcome = decodeFlac(bytes, destination, stream);
    if (outcome == StreamOutcome::NotOpened)
        outcome = decodeMp3(bytes, destination, stream);
    if (outcome == StreamOutcome::NotOpened) {
        // Only an Ogg stream whose first packet is a Vorbis identification
        // header can be Vorbis: anything else is refused on its first page,
        // without reading the rest. The Vorbis decoder trusts the comment
        // lengths: they are checked first.
        if (startsLikeVorbis(bytes) && vorbisHeadersAreSound(bytes))
            outcome = decodeVorbis(source, destination, stream);
        if (outcome == StreamOutcome::NotOpened) {
            if (source.stopRequested())
                return LoadOutcome::stopped();
            // Headers that could not be read say nothing of the format.
            if (source.readFailed())
                return LoadOutcome::failed(LoadFailure::readError);
            return LoadOutcome::failed(LoadFailure::unsupportedFormat);
        }
    }
    if (outcome != StreamOutcome::Decoded)
        return outcomeOf(outcome, noClipReason);
    if (stream.sampleRate <= 0)
        stream.sampleRate = 44100;
    return LoadOutcome::loaded();
}

} // namespace tandro
