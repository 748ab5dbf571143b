#include "loading/compressed_decoder.hpp"

#include "loading/clip_limits.hpp"
#include "loading/flac_decoder.hpp"
#include "loading/huge_pages.hpp"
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

namespace {

// Collects the frames of decodeCompressed in one malloc block.
class BlockCollector final : public FrameConsumer {
public:
    ~BlockCollector() override { std::free(block_); }

    void begin(int32_t, int64_t) override { }

    bool consume(const float* frames, int64_t count) override
    {
        if (kept_ + count > capacity_) {
            // Geometric growth; realloc of large blocks remaps pages rather than copying.
            const int64_t target = std::max(kept_ + count, capacity_ + capacity_ / 2 + 4096);
            void* grown = std::realloc(block_, static_cast<size_t>(target) * 2 * sizeof(float));
            if (grown == nullptr) {
                outOfMemory_ = true;
                return false;
            }
            block_ = static_cast<float*>(grown);
            adviseHugePages(block_, static_cast<size_t>(target) * 2 * sizeof(float));
            capacity_ = target;
        }
        std::memcpy(block_ + 2 * kept_, frames, static_cast<size_t>(count) * 2 * sizeof(float));
        kept_ += count;
        return true;
    }

    bool outOfMemory() const { return outOfMemory_; }

    // The block, shrunk to the frames kept; the caller owns it.
    float* take()
    {
        if (kept_ > 0 && kept_ < capacity_) {
            if (void* shrunk = std::realloc(block_, static_cast<size_t>(kept_) * 2 * sizeof(float)))
                block_ = static_cast<float*>(shrunk);
        }
        float* block = block_;
        block_ = nullptr;
        return block;
    }

private:
    float* block_ = nullptr;
    int64_t capacity_ = 0;
    int64_t kept_ = 0;
    bool outOfMemory_ = false;
};

} // namespace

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

int32_t decodeCompressed(const char* path, float** samples, int32_t* frameCount, int32_t* sampleRate, char* message,
    int32_t capacity)
{
    if (path == nullptr || samples == nullptr || frameCount == nullptr || sampleRate == nullptr)
        return kCompressedCannotRead;
    *samples = nullptr;
    *frameCount = 0;
    *sampleRate = 0;
    FileByteSource source;
    if (const FileOpenStatus status = source.open(path); status != FileOpenStatus::Ok) {
        writeMessage(message, capacity, status == FileOpenStatus::TooManyOpen ? kTooManyOpenFilesMessage : "cannot read file");
        return kCompressedCannotRead;
    }
    BlockCollector collector;
    DecodedStream stream;
    const int32_t code
        = decodeCompressedSource(source, FrameDestination { KeepPolicy::UpToSizeLimit, &collector }, stream, message, capacity);
    if (collector.outOfMemory())
        return kCompressedNoMemory;
    if (code != kCompressedOk)
        return code;
    *samples = collector.take();
    *frameCount = static_cast<int32_t>(stream.keptFrames);
    *sampleRate = stream.sampleRate;
    return kCompressedOk;
}

void freeDecoded(float* samples) { std::free(samples); }

} // namespace tandro
