/*
 * Locates the samples of a RIFF/WAVE source and turns them into interleaved stereo floats.
 * parseWav walks the chunk headers and fills a WavLayout once its checks have passed; streamWav
 * gives that layout to streamPcmFrames, with convertWavFrames as the callback that converts raw
 * frames. The layout is all these steps share, so parseWav must have returned true before the
 * other two use it.
 */
#include "loading/wav_reader.hpp"

#include "loading/byte_order.hpp"
#include "loading/chunk_walk.hpp"
#include "loading/clip_limits.hpp"
#include "loading/pcm_stream.hpp"

#include <algorithm>

namespace tandro {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Converts every frame with one sample decoder, so the per-sample work has
// no format switch inside the loop.
template <typename Decode>
void convertFrames(const uint8_t* frame, const WavLayout& layout, int64_t count, float* out, Decode decode)
{
    // With one channel the offset is 0, so the same sample is decoded for both sides. With more
    // than two channels only the first two are read, and frameSize steps over the rest.
    const size_t rightOffset = layout.stereo ? static_cast<size_t>(layout.bytesPerSample) : 0;
    for (int64_t i = 0; i < count; ++i, frame += layout.frameSize) {
        out[2 * i] = decode(frame);
        out[2 * i + 1] = decode(frame + rightOffset);
    }
}

} // namespace

bool parseWav(SourceWindow& bytes, WavLayout& layout)
{
    const uint64_t size = bytes.size();
    const uint8_t* head = bytes.at(0, 12);
    if (head == nullptr || !hasId(head, "RIFF") || !hasId(head + 8, "WAVE"))
        return false;
    if (size < 20)
        return false;

    bool haveFmt = false, haveData = false;
    uint64_t fmtStart = 0, fmtLength = 0, dataStart = 0, dataLength = 0;
    // 64-bit positions: a declared length of 0xFFFFFFFF ends the walk instead of wrapping.
    int walked = 0;
    // The walk does not stop once both chunks are found, so a later data chunk, or a later
    // complete format chunk, replaces an earlier one.
    for (uint64_t pos = 12; pos + 8 <= size && walked < kMaxWalkedChunks; ++walked) {
        const uint8_t* chunk = bytes.at(pos, 8);
        if (chunk == nullptr)
            return false;
        const uint64_t length = readU32Le(chunk + 4);
        const uint64_t body = pos + 8;
        if (hasId(chunk, "fmt ")) {
            // A format body cut by the end of the image counts as missing.
            if (body + length <= size) {
                haveFmt = true;
                fmtStart = body;
                fmtLength = length;
            }
        } else if (hasId(chunk, "data")) {
            haveData = true;
            dataStart = body;
            // Data cut short keeps what is there: size 1000, body 44 and a stated length of 2000
            // give 956. The loop condition holds body at or below size, so the subtraction cannot
            // wrap.
            dataLength = std::min<uint64_t>(length, size - body);
        }
        // Chunks are padded to an even length and the pad byte is not counted: a length of 5 moves
        // on by 6.
        pos = body + length + (length & 1);
    }
    if (!haveFmt || fmtLength < 16 || !haveData)
        return false;

    // The fields read below lie in the first 16 bytes (26 with the extensible sub-format).
    const uint8_t* fmt = bytes.at(fmtStart, fmtLength >= 40 ? 26 : 16);
    if (fmt == nullptr)
        return false;
    uint16_t format = readU16Le(fmt);
    // The extensible format keeps its real code in the first two bytes of the sub-format, at
    // offset 24. With a body shorter than 40 bytes the code stays 0xFFFE and the next test refuses
    // it.
    if (format == kFormatExtensible && fmtLength >= 40)
        format = readU16Le(fmt + 24);
    if (format != kFormatPcm && format != kFormatFloat)
        return false;

    const uint16_t channels = readU16Le(fmt + 2);
    const int32_t rate = static_cast<int32_t>(readU32Le(fmt + 4));
    if (!isRealSampleRate(rate))
        return false;
    uint16_t bits = readU16Le(fmt + 14);
    if (bits == 0)
        bits = 16;
    if (channels == 0)
        return false;
    const int bytesPerSample = bits / 8;
    if (bytesPerSample < 1 || bytesPerSample > 8)
        return false;
    const uint64_t frameSize = static_cast<uint64_t>(channels) * static_cast<uint64_t>(bytesPerSample);
    // At least one whole frame is required, so frameCount is never 0; a partial last frame is
    // dropped, as 1001 bytes at 4 per frame give 250.
    if (dataLength < frameSize)
        return false;

    // The layout is written only from here on, so a refused source leaves the caller's copy
    // untouched.
    layout.dataStart = static_cast<size_t>(dataStart);
    layout.frameSize = static_cast<size_t>(frameSize);
    layout.frameCount = static_cast<int64_t>(dataLength / frameSize);
    layout.bytesPerSample = bytesPerSample;
    layout.bitsPerSample = bits;
    layout.stereo = channels > 1;
    layout.isFloat = format == kFormatFloat;
    layout.sampleRate = usableSampleRate(rate);
    return true;
}

void convertWavFrames(const uint8_t* frames, const WavLayout& layout, int64_t count, float* out)
{
    const uint8_t* data = frames;
    if (!layout.isFloat) {
        switch (layout.bitsPerSample) {
        case 8:
            // 8-bit samples are unsigned with silence at 128: 0 becomes -1.0 and 255 becomes
            // 0.9921875.
            convertFrames(data, layout, count, out, [](const uint8_t* p) { return (static_cast<int>(p[0]) - 128) * 0.0078125f; });
            return;
        case 16:
            if (layout.stereo && layout.frameSize == 4) {
                // The common layout in a loop the compiler can vectorise: plain interleaved pairs.
                for (int64_t i = 0; i < 2 * count; ++i)
                    out[i] = static_cast<int16_t>(readU16Le(data + 2 * i)) * (1.0f / 32768.0f);
                return;
            }
            convertFrames(data, layout, count, out,
                [](const uint8_t* p) { return static_cast<int16_t>(readU16Le(p)) * (1.0f / 32768.0f); });
            return;
        case 24:
            convertFrames(data, layout, count, out, [](const uint8_t* p) {
                // The three bytes fill the top of a 32-bit word, so the sample's sign bit becomes
                // the word's: 00 00 80 gives 0x80000000, which scales to -1.0.
                const uint32_t bits = (static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16)
                    | (static_cast<uint32_t>(p[2]) << 24);
                return static_cast<float>(static_cast<int32_t>(bits)) * (1.0f / 2147483648.0f);
            });
            return;
        case 32:
            convertFrames(data, layout, count, out, [](const uint8_t* p) {
                return static_cast<float>(static_cast<int32_t>(readU32Le(p)) * (1.0 / 2147483648.0));
            });
            return;
        default:
            break;
        }
    } else if (layout.bitsPerSample == 32) {
        // Float samples are not scaled or clamped, so values beyond 1.0 pass through.
        convertFrames(data, layout, count, out, [](const uint8_t* p) { return floatFromBits(readU32Le(p)); });
        return;
    } else if (layout.bitsPerSample == 64) {
        convertFrames(data, layout, count, out, [](const uint8_t* p) { return static_cast<float>(doubleFromBits(readU64Le(p))); });
        return;
    }
    // Any other accepted width has no conversion: the clip stays silent.
    std::fill(out, out + 2 * count, 0.0f);
}

PcmStreamOutcome streamWav(ByteSource& source, const WavLayout& layout, FrameConsumer& consumer, int64_t firstFrame)
{
    return streamPcmFrames(source, layout.dataStart, layout.frameSize, layout.frameCount, layout.sampleRate, consumer,
        [&layout](const uint8_t* frames, int64_t count, float* out) { convertWavFrames(frames, layout, count, out); },
        firstFrame);
}

} // namespace tandro
