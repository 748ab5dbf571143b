/*
 * Recognises FLAC by its leading bytes, bare or in Ogg, and decodes it through libFLAC's
 * callbacks. decodeFlac hands libFLAC a FlacSession as the client pointer, and the callbacks share
 * all their state through it. The metadata pass fills in the stream information, which is needed
 * to build the frame buffer; only then can writeFrames accept audio. How decoding ended is judged
 * from the session and its buffer, not from libFLAC's return values.
 */
#include "loading/flac_decoder.hpp"

#include "loading/source_reader.hpp"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace tandro {

namespace {

// Callbacks' view of the file and of the decode under way.
struct FlacSession {
    explicit FlacSession(ByteSource& source) : input(source) { }
    SourceStream input;
    // Still false after the metadata pass means the stream did not open.
    bool haveInfo = false;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    // FLAC uses 0 for an unknown length; decodeFlac then gives NoFrames.
    uint64_t totalFrames = 0;
    // Empty until the rate and total are known, and writeFrames aborts while it is.
    std::optional<StereoFrameBuffer> frames;
    // Tells an abort for lack of memory from the ordinary abort once enough frames have arrived.
    bool outOfMemory = false;
};

FLAC__StreamDecoderReadStatus readImage(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
{
    auto& s = *static_cast<FlacSession*>(client);
    const size_t count = s.input.read(buffer, *bytes);
    *bytes = count;
    // A read of zero bytes ends the stream for libFLAC, whatever the cause.
    return count == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus seekImage(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
{
    auto& s = *static_cast<FlacSession*>(client);
    return s.input.seek(offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus tellImage(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
{
    *offset = static_cast<FlacSession*>(client)->input.position();
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus imageLength(const FLAC__StreamDecoder*, FLAC__uint64* length, void* client)
{
    *length = static_cast<FlacSession*>(client)->input.size();
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool atImageEnd(const FLAC__StreamDecoder*, void* client)
{
    auto& s = *static_cast<FlacSession*>(client);
    return s.input.position() >= s.input.size();
}

void takeStreamInfo(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
{
    auto& s = *static_cast<FlacSession*>(client);
    // The first stream information block wins, so a later one cannot change the rate or total the
    // buffer was built from.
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

// Converts one decoded block to interleaved floats, writing straight into the room the buffer
// grants.
FLAC__StreamDecoderWriteStatus writeFrames(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
    const FLAC__int32* const buffer[], void* client)
{
    auto& s = *static_cast<FlacSession*>(client);
    if (!s.frames)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    StereoFrameBuffer& out = *s.frames;
    // The last block is cut to what is still wanted: with 1000 frames left, a block of 4096 gives
    // 1000.
    int64_t remaining = std::min<int64_t>(frame->header.blocksize, out.framesWanted());
    // The clamp keeps the shift below between 0 and 31. At 16 bits the scale is 1/32768, so -32768
    // becomes -1.0 and 16384 becomes 0.5.
    const unsigned bits = std::clamp(frame->header.bits_per_sample, 1u, 32u);
    // Same value as placing the sample in the top bits of 32 and scaling by 2^-31.
    const float scale = 1.0f / static_cast<float>(uint64_t { 1 } << (bits - 1));
    const FLAC__int32* left = buffer[0];
    // Decided for each block from its own header, since a mono block has no buffer[1] to read.
    const FLAC__int32* right = frame->header.channels > 1 ? buffer[1] : buffer[0];
    int64_t done = 0;
    while (remaining > 0) {
        int64_t granted = 0;
        // Room may be granted for fewer frames than asked, hence the loop. Each grant is filled
        // from its own index 0, while `done` keeps the place in the source block.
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
        // Checked after each commit, so a stop request takes effect before the rest of the block
        // is converted.
        if (out.stopped())
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        done += granted;
        remaining -= granted;
    }
    // Aborting is also the normal way to finish: it keeps libFLAC from decoding past the frames
    // wanted.
    return out.framesWanted() == 0 ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

struct DecoderDeleter {
    // Deleting also finishes the decoder, so the early returns of decodeFlac need no finish call.
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

} // namespace

size_t id3v2TagsLength(const uint8_t* data, size_t size)
{
    MemoryByteSource source(data, size);
    SourceWindow window(source);
    // The length never exceeds `size`, so narrowing it loses nothing.
    return static_cast<size_t>(id3v2TagsLength(window));
}

uint64_t id3v2TagsLength(SourceWindow& bytes)
{
    const uint64_t size = bytes.size();
    uint64_t pos = 0;
    // Tags may follow each other; each header is "ID3", version, flags and a
    // 28-bit synchsafe size, plus a 10-byte footer when flag 0x10 is set.
    for (const uint8_t* h = bytes.at(pos, 10); h != nullptr && std::memcmp(h, "ID3", 3) == 0 && h[3] != 0xFF
         && h[4] != 0xFF && ((h[6] | h[7] | h[8] | h[9]) & 0x80) == 0;
         h = bytes.at(pos, 10)) {
        // Seven bits per byte: 00 00 02 01 gives 2 * 128 + 1 = 257. The loop condition has already
        // refused bytes with the top bit set, so the parts cannot overlap.
        const uint64_t body = (static_cast<uint64_t>(h[6]) << 21) | (static_cast<uint64_t>(h[7]) << 14)
            | (static_cast<uint64_t>(h[8]) << 7) | static_cast<uint64_t>(h[9]);
        // The stored size leaves out header and footer: a body of 257 makes a tag of 267 bytes, or
        // 277 with a footer.
        const uint64_t tag = 10 + body + ((h[5] & 0x10) ? 10 : 0);
        // `pos` never passes `size`, so the subtraction cannot wrap. A tag that claims more than
        // is left takes up the whole input.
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
    MemoryByteSource source(data, size);
    SourceWindow window(source);
    return detectFlac(window);
}

FlacContainer detectFlac(SourceWindow& bytes)
{
    const uint64_t start = id3v2TagsLength(bytes);
    const uint8_t* tagged = bytes.at(start, 4);
    if (tagged != nullptr && std::memcmp(tagged, "fLaC", 4) == 0)
        return FlacContainer::Native;
    // Ogg page header: 27 bytes, then the segment table, then the first packet.
    const uint8_t* page = bytes.at(0, 27);
    if (page != nullptr && std::memcmp(page, "OggS", 4) == 0) {
        // Byte 26 counts the one-byte entries of the segment table: with one entry the packet
        // starts at 28.
        const uint64_t packet = 27 + static_cast<uint64_t>(page[26]);
        const uint8_t* first = bytes.at(packet, 5);
        // The literal is split because the hex escape would otherwise swallow the F of FLAC.
        if (first != nullptr && std::memcmp(first, "\x7F" "FLAC", 5) == 0)
            return FlacContainer::Ogg;
    }
    return FlacContainer::None;
}

StreamOutcome decodeFlac(SourceWindow& bytes, const FrameDestination& destination, DecodedStream& out)
{
    out = DecodedStream {};
    const FlacContainer container = detectFlac(bytes);
    if (container == FlacContainer::None)
        return StreamOutcome::NotOpened;

    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
    if (!decoder)
        return StreamOutcome::OutOfMemory;
    // The tag length serves only to recognise the file: libFLAC skips leading ID3v2 tags itself.
    FlacSession session(bytes.source());
    const FLAC__StreamDecoderInitStatus init = container == FlacContainer::Native
        ? FLAC__stream_decoder_init_stream(decoder.get(), readImage, seekImage, tellImage, imageLength, atImageEnd,
              writeFrames, takeStreamInfo, ignoreError, &session)
        : FLAC__stream_decoder_init_ogg_stream(decoder.get(), readImage, seekImage, tellImage, imageLength, atImageEnd,
              writeFrames, takeStreamInfo, ignoreError, &session);
    // A libFLAC built without Ogg support fails here for the Ogg container, and the caller goes on
    // to the next decoder.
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
    const int64_t total = static_cast<int64_t>(std::min<uint64_t>(session.totalFrames, INT64_MAX));
    // Must exist before the seek, because libFLAC can deliver the target block to writeFrames
    // during the seek itself.
    session.frames.emplace(destination, out.sampleRate, total, total);
    // Frames are coded independently: from a seek they decode exactly as from the start.
    if (destination.firstFrame > 0
        && (destination.firstFrame >= total
            || !FLAC__stream_decoder_seek_absolute(decoder.get(), static_cast<FLAC__uint64>(destination.firstFrame))))
        return StreamOutcome::NoFrames;
    if (session.frames->framesWanted() > 0)
        FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
    FLAC__stream_decoder_finish(decoder.get());
    if (session.outOfMemory)
        return StreamOutcome::OutOfMemory;
    // Fills in the counts, so `countedFrames` means nothing before this call.
    session.frames->release(out);
    if (session.frames->stopped())
        return StreamOutcome::Stopped;
    // The headers were good but no audio frame came through.
    if (out.countedFrames == 0)
        return StreamOutcome::NoFrames;
    return StreamOutcome::Decoded;
}

} // namespace tandro
