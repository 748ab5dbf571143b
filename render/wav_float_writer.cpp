/*
 * Streams interleaved stereo floats into a staged file as little-endian WAV. The first write puts
 * down a header for zero frames to hold its place, samples follow, and finish goes back to
 * overwrite it with the real counts. The StagedFile is borrowed: it must be open before the first
 * write, and finish leaves the commit to the caller.
 */
#include "render/wav_float_writer.hpp"

#include <cstring>

namespace tandro {

namespace {

constexpr uint32_t headerBytes = 58;   // RIFF 12, fmt 26, fact 12, data header 8
constexpr uint32_t factValueOffset = 46;
constexpr uint32_t dataSizeOffset = 54;
constexpr uint32_t bytesPerFrame = 8;

// Stores the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void putU32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

void putU16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void header(unsigned char (&h)[headerBytes], int32_t rate, uint32_t frames)
{
    // Ten frames give 80 data bytes and a RIFF size of 130, the 50 header bytes after that field
    // plus the data. The limit in write keeps both within 32 bits.
    const uint32_t dataBytes = frames * bytesPerFrame;
    std::memcpy(h, "RIFF", 4);
    putU32(h + 4, headerBytes - 8 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putU32(h + 16, 18);
    putU16(h + 20, 3); // IEEE float
    putU16(h + 22, 2);
    putU32(h + 24, static_cast<uint32_t>(rate));
    putU32(h + 28, static_cast<uint32_t>(rate) * bytesPerFrame);
    putU16(h + 32, bytesPerFrame);
    putU16(h + 34, 32);
    putU16(h + 36, 0);
    std::memcpy(h + 38, "fact", 4);
    putU32(h + 42, 4);
    putU32(h + factValueOffset, frames);
    std::memcpy(h + 50, "data", 4);
    putU32(h + dataSizeOffset, dataBytes);
}

} // namespace

WavFloatWriter::WavFloatWriter(StagedFile& file, int32_t sampleRate) : file(file), rate(sampleRate) {}

RenderError WavFloatWriter::write(const float* stereo, int64_t frames)
{
    if (!headerWritten) {
        unsigned char h[headerBytes];
        header(h, rate, 0);
        if (file.write(h, sizeof h) != RenderError::none)
            return file.error();
        headerWritten = true;
    }
    // The RIFF size field is 32 bits.
    if (static_cast<uint64_t>(framesWritten + frames) * bytesPerFrame > 0xFFFFFFFFull - headerBytes)
        return RenderError::outputTooLarge;
    const size_t count = static_cast<size_t>(frames) * 2;
    bytes.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
        uint32_t bits;
        // Copying the bits avoids reading a float through an integer pointer, which the language
        // does not allow.
        std::memcpy(&bits, &stereo[i], 4);
        putU32(&bytes[i * 4], bits);
    }
    framesWritten += frames;
    return file.write(bytes.data(), bytes.size());
}

RenderError WavFloatWriter::finish()
{
    // With no audio, an empty write still lays down the header; its null pointer is never read.
    if (!headerWritten && write(nullptr, 0) != RenderError::none)
        return file.error();
    unsigned char h[headerBytes];
    header(h, rate, static_cast<uint32_t>(framesWritten));
    // This leaves the position just behind the header, so a later write would land on the samples:
    // finish comes last.
    if (file.seek(0) != RenderError::none || file.write(h, sizeof h) != RenderError::none)
        return file.error();
    return RenderError::none;
}

} // namespace tandro
