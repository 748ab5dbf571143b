#include "loading/flac_decoder.hpp"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace tandro {

namespace {

// Callbacks' view of the image and of the decode under way.
struct FlacSession {
    FlacSession(const uint8_t* image, size_t imageSize) : data(image), size(imageSize) { }
    const uint8_t* data;
    size_t size;
    size_t position = 0;
    bool haveInfo = false;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint64_t totalFrames = 0;
    std::optional<StereoFrameBuffer> frames;
    bool outOfMemory = false;
};

FLAC__StreamDecoderReadStatus readImage(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
{
    auto& s = *static_cast<FlacSession*>(client);
    const size_t count = std::min(*bytes, s.size - s.position);
    std::memcpy(buffer, s.data + s.position, count);
    s.position += count;
    *bytes = count;
    return count == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus seekImage(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
{
    auto& s = *static_cast<FlacSession*>(client);
    if (offset > s.size)
        return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    s.position = static_cast<size_t>(offset);
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus tellImage(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
{
    *offset = static_cast<FlacSession*>(client)->position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus imageLength(const FLAC__StreamDecoder*, FLAC__uint64* length, void* client)
{
    *length = static_cast<FlacSession*>(client)->size;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool atImageEnd(const FLAC__StreamDecoder*, void* client)
{
    auto& s = *static_cast<FlacSession*>(client);
    return s.position >= s.size;
}

void takeStreamInfo(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
{
    auto& s = *static_cast<FlacSession*>(client);
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || s.haveInfo)
        return;
    s.haveInfo = true;
    s.channels = std::max(1u, metadata->data.stream_info.channels);
    s.sampleRate = metadata->data.stream_info.sample_rate;
    s.totalFrames = metadata->data.stream_info.total_samples;
}

// Decoding errors (lost sync, bad frames) are not reported in detail: the
// stream simply yields what it yields.
void ignoreError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) { }

FLAC__StreamDecoderWriteStatus writeFrames(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
    const FLAC__int32* const buffer[], void* client)
{
    auto& s = *static_cast<FlacSession*>(client);
    if (!s.frames)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    StereoFrameBuffer& out = *s.frames;
    int64_t remaining = std::min<int64_t>(frame->header.blocksize, out.framesWanted());
    const unsigned bits = std::clamp(frame->header.bits_per_sample, 1u, 32u);
    // Same value as placing the sample in the top bits of 32 and scaling by 2^-31.
    const float scale = 1.0f / static_cast<float>(uint64_t { 1 } << (bits - 1));
    const FLAC__int32* left = buffer[0];
    const FLAC__int32* right = frame->header.channels > 1 ? buffer[1] : buffer[0];
    int64_t done = 0;
    while (remaining > 0) {
        int64_t granted = 0;
        float* dst = out.room(remaining, granted);
        if (dst == nullptr) {
            s.outOfMemory = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        for (int64_t i = 0; i < granted; ++i) {
            dst[2 * i] = static_cast<float>(left[done + i]) * scale;
            dst[2 * i + 1] = static_cast<float>(right[done + i]) * scale;
        }
        out.commit(granted);
        done += granted;
        remaining -= granted;
    }
    return out.framesWanted() == 0 ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

} // namespace

size_t id3v2TagsLength(const uint8_t* data, size_t size)
{
    size_t pos = 0;
    // Tags may follow each other; each header is "ID3", version, flags and a
    // 28-bit synchsafe size, plus a 10-byte footer when flag 0x10 is set.
    while (size - pos >= 10 && std::memcmp(data + pos, "ID3", 3) == 0 && data[pos + 3] != 0xFF && data[pos + 4] != 0xFF
        && ((data[pos + 6] | data[pos + 7] | data[pos + 8] | data[pos + 9]) & 0x80) == 0) {
        const size_t body = (static_cast<size_t>(data[pos + 6]) << 21) | (static_cast<size_t>(data[pos + 7]) << 14)
            | (static_cast<size_t>(data[pos + 8]) << 7) | static_cast<size_t>(data[pos + 9]);
        const size_t tag = 10 + body + ((data[pos + 5] & 0x10) ? 10 : 0);
        if (tag > size - pos)
            return size;
        pos += tag;
    }
    return pos;
}

FlacContainer detectFlac(const uint8_t* data, size_t size)
{
    if (data == nullptr)
        return FlacContainer::None;
    const size_t start = id3v2TagsLength(data, size);
    if (size - start >= 4 && std::memcmp(data + start, "fLaC", 4) == 0)
        return FlacContainer::Native;
    // Ogg page header: 27 bytes, then the segment table, then the first packet.
    if (size >= 27 && std::memcmp(data, "OggS", 4) == 0) {
        const size_t packet = 27 + static_cast<size_t>(data[26]);
        if (size >= packet + 5 && std::memcmp(data + packet, "\x7F" "FLAC", 5) == 0)
            return FlacContainer::Ogg;
    }
    return FlacContainer::None;
}

StreamOutcome decodeFlacImage(const uint8_t* data, size_t size, const FrameDestination& destination, DecodedStream& out)
{
    out = DecodedStream {};
    const FlacContainer container = detectFlac(data, size);
    if (container == FlacContainer::None)
        return StreamOutcome::NotOpened;

    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
    if (!decoder)
        return StreamOutcome::OutOfMemory;
    FlacSession session(data, size);
    const FLAC__StreamDecoderInitStatus init = container == FlacContainer::Native
        ? FLAC__stream_decoder_init_stream(decoder.get(), readImage, seekImage, tellImage, imageLength, atImageEnd,
              writeFrames, takeStreamInfo, ignoreError, &session)
        : FLAC__stream_decoder_init_ogg_stream(decoder.get(), readImage, seekImage, tellImage, imageLength, atImageEnd,
              writeFrames, takeStreamInfo, ignoreError, &session);
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return StreamOutcome::NotOpened;
    // Opening means the stream information was read; audio frames met before
    // that are refused by the write callback (no buffer yet).
    FLAC__stream_decoder_process_until_end_of_metadata(decoder.get());
    if (!session.haveInfo)
        return StreamOutcome::NotOpened;

    out.sampleRate = static_cast<int32_t>(session.sampleRate);
    if (session.totalFrames == 0)
        return StreamOutcome::NoFrames;
    session.frames.emplace(destination, out.sampleRate, static_cast<int64_t>(std::min<uint64_t>(session.totalFrames, INT64_MAX)));
    // The stated total is only a hint for the first allocation: a header may
    // lie, and a stream that long is bounded by the keep limit anyway.
    if (!session.frames->reserve(static_cast<int64_t>(std::min<uint64_t>(session.totalFrames, 16ull * size + 65536))))
        return StreamOutcome::OutOfMemory;
    if (session.frames->framesWanted() > 0)
        FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
    FLAC__stream_decoder_finish(decoder.get());
    if (session.outOfMemory)
        return StreamOutcome::OutOfMemory;
    session.frames->release(out);
    if (out.countedFrames == 0)
        return StreamOutcome::NoFrames;
    return StreamOutcome::Decoded;
}

} // namespace tandro
