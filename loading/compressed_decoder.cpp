#include "loading/compressed_decoder.hpp"

#include "loading/clip_limits.hpp"
#include "loading/file_image.hpp"
#include "loading/flac_decoder.hpp"
#include "loading/mp3_decoder.hpp"
#include "loading/vorbis_decoder.hpp"
#include "loading/vorbis_headers.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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
    default:
        return kCompressedNoClip;
    }
}

// The three decoders in their fixed order; the first that opens the data decides.
int32_t decodeInOrder(const char* path, const FrameDestination& destination, DecodedStream& stream, char* message,
    int32_t capacity)
{
    stream = DecodedStream {};
    FileImage image;
    if (readFileImage(path, image) != FileReadStatus::Ok) {
        writeMessage(message, capacity, "cannot read file");
        return kCompressedCannotRead;
    }
    StreamOutcome outcome = decodeFlacImage(image.bytes.get(), image.size, destination, stream);
    if (outcome == StreamOutcome::NotOpened)
        outcome = decodeMp3Image(image.bytes.get(), image.size, destination, stream);
    // The Vorbis decoder reads the file itself, but only after its headers
    // passed our check on the image; then the image is no longer needed.
    const bool vorbisSound = outcome == StreamOutcome::NotOpened && vorbisHeadersAreSound(image.bytes.get(), image.size);
    image.release();
    if (outcome == StreamOutcome::NotOpened) {
        if (vorbisSound)
            outcome = decodeVorbisFile(path, destination, stream);
        if (outcome == StreamOutcome::NotOpened) {
            writeMessage(message, capacity, "unsupported format");
            return kCompressedNoClip;
        }
    }
    if (outcome != StreamOutcome::Decoded) {
        std::free(stream.samples);
        stream = DecodedStream {};
        return codeFor(outcome);
    }
    if (stream.sampleRate <= 0)
        stream.sampleRate = 44100;
    return kCompressedOk;
}

} // namespace

int32_t decodeCompressed(const char* path, float** samples, int32_t* frameCount, int32_t* sampleRate, char* message,
    int32_t capacity)
{
    if (path == nullptr || samples == nullptr || frameCount == nullptr || sampleRate == nullptr)
        return kCompressedCannotRead;
    *samples = nullptr;
    *frameCount = 0;
    *sampleRate = 0;
    DecodedStream stream;
    const int32_t code = decodeInOrder(path, FrameDestination {}, stream, message, capacity);
    if (code != kCompressedOk)
        return code;
    // The decoders write straight into the two-channel block handed out here.
    *samples = stream.samples;
    *frameCount = static_cast<int32_t>(stream.keptFrames);
    *sampleRate = stream.sampleRate;
    return kCompressedOk;
}

void freeDecoded(float* samples) { std::free(samples); }

int32_t decodeCompressedIntoClip(const char* path, std::vector<float>& clipSamples, DecodedStream& stream,
    char* message, int32_t capacity)
{
    clipSamples.clear();
    if (path == nullptr) {
        stream = DecodedStream {};
        return kCompressedCannotRead;
    }
    return decodeInOrder(path, FrameDestination { KeepPolicy::WithinLimits, &clipSamples }, stream, message, capacity);
}

} // namespace tandro
