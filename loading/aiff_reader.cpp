/*
 * Turns an AIFF or AIFF-C image into interleaved left/right floats in two stages. parseAiff walks
 * the chunk list first, gathers the format and sound position in locals, and fills an AiffLayout
 * only once its checks have passed. streamAiff then relies on that layout without checking it
 * again, handing convertAiffFrames to the PCM streamer as its conversion step. That step picks the
 * byte order, then the sample width, so the loop in convertFrames runs with one fixed decoder.
 */
#include "loading/aiff_reader.hpp"

#include "loading/byte_order.hpp"
#include "loading/chunk_walk.hpp"
#include "loading/clip_limits.hpp"
#include "loading/pcm_stream.hpp"

#include <algorithm>
#include <cmath>

namespace tandro {

namespace {

// With one channel the right offset is 0, so the same bytes are decoded for both outputs. With
// more than two, only the first two are decoded and the frameSize step passes over the rest: for
// six 16-bit channels it reads at offsets 0 and 2, then moves on 12 bytes.
template <typename Decode>
void convertFrames(const uint8_t* frame, const AiffLayout& layout, int64_t count, float* out, Decode decode)
{
    const size_t rightOffset = layout.stereo ? static_cast<size_t>(layout.bytesPerSample) : 0;
    for (int64_t i = 0; i < count; ++i, frame += layout.frameSize) {
        out[2 * i] = decode(frame);
        out[2 * i + 1] = decode(frame + rightOffset);
    }
}

// One byte order for the whole conversion, chosen once outside the loop.
template <bool LittleEndian>
void convertInOrder(const uint8_t* data, const AiffLayout& layout, int64_t count, float* out)
{
    const auto u16 = [](const uint8_t* p) { return LittleEndian ? readU16Le(p) : readU16Be(p); };
    const auto u32 = [](const uint8_t* p) { return LittleEndian ? readU32Le(p) : readU32Be(p); };
    const auto u64 = [](const uint8_t* p) { return LittleEndian ? readU64Le(p) : readU64Be(p); };
    if (layout.isFloat) {
        if (layout.bitsPerSample == 32) {
            convertFrames(data, layout, count, out, [&](const uint8_t* p) { return floatFromBits(u32(p)); });
            return;
        }
        if (layout.bitsPerSample == 64) {
            convertFrames(data, layout, count, out, [&](const uint8_t* p) { return static_cast<float>(doubleFromBits(u64(p))); });
            return;
        }
    } else {
        switch (layout.bitsPerSample) {
        case 8:
            // Samples are signed here, and 0.0078125 is 1/128: byte 0x80 gives -1.0 and 0x7F gives
            // 0.9921875.
            convertFrames(data, layout, count, out, [](const uint8_t* p) { return static_cast<int8_t>(p[0]) * 0.0078125f; });
            return;
        case 16:
            convertFrames(data, layout, count, out, [&](const uint8_t* p) { return static_cast<int16_t>(u16(p)) * (1.0f / 32768.0f); });
            return;
        case 24:
            convertFrames(data, layout, count, out, [](const uint8_t* p) {
                // The three bytes go to the top of the 32-bit word so that the sample's sign bit
                // becomes bit 31 and no separate sign extension is needed: 0x800000 becomes
                // 0x80000000, which scales to -1.0.
                const uint32_t msb = LittleEndian ? p[2] : p[0];
                const uint32_t lsb = LittleEndian ? p[0] : p[2];
                const uint32_t bits = (msb << 24) | (static_cast<uint32_t>(p[1]) << 16) | (lsb << 8);
                return static_cast<float>(static_cast<int32_t>(bits)) * (1.0f / 2147483648.0f);
            });
            return;
        case 32:
            convertFrames(data, layout, count, out, [&](const uint8_t* p) {
                return static_cast<float>(static_cast<int32_t>(u32(p)) * (1.0 / 2147483648.0));
            });
            return;
        default:
            break;
        }
    }
    // Widths without a conversion give silence.
    std::fill(out, out + 2 * count, 0.0f);
}

} // namespace

// For 44100 Hz the bytes begin 40 0E AC 44: the exponent field is 16398, the mantissa is 0xAC44
// shifted left by 48, and scaling by 2^(16398 - 16446) = 2^-48 gives 44100 back.
int32_t decodeExtendedRate(const uint8_t* bytes)
{
    const bool negative = (bytes[0] & 0x80) != 0;
    const int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    const uint64_t mantissa = readU64Be(bytes + 2);
    if (exponent == 0 && mantissa == 0)
        return 0;
    // 16446 = exponent bias 16383 + 63 fraction bits.
    const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16446) * (negative ? -1.0 : 1.0) + 0.5;
    // ldexp gives infinity for exponents beyond a double's range; testing here keeps such values
    // from the integer cast, which is undefined when the result does not fit.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return 0;
    return static_cast<int32_t>(value);
}

bool parseAiff(SourceWindow& bytes, AiffLayout& layout, LoadFailure& reason)
{
    const uint64_t size = bytes.size();
    const uint8_t* data = bytes.at(0, 12);
    if (data == nullptr || !hasId(data, "FORM") || !(hasId(data + 8, "AIFF") || hasId(data + 8, "AIFC"))) {
        reason = LoadFailure::notAiff;
        return false;
    }
    if (size < 20) {
        reason = LoadFailure::incompleteAiff;
        return false;
    }
    const bool isAifc = hasId(data + 8, "AIFC");

    uint32_t channels = 0;
    int64_t commFrames = 0;
    int sampleBits = 0;
    int32_t rate = 44100;
    bool littleEndian = false, isFloat = false, haveSound = false;
    uint64_t soundStart = 0, soundLength = 0;

    int walked = 0;
    // COMM and SSND are accepted in either order, since their values are combined only after the
    // walk.
    for (uint64_t pos = 12; pos + 8 <= size && walked < kMaxWalkedChunks; ++walked) {
        // The chunk header and the fields read from its body: 22 bytes of
        // COMM, 4 of SSND, fewer when the image ends first.
        const uint8_t* chunk = bytes.at(pos, static_cast<size_t>(std::min<uint64_t>(8 + 22, size - pos)));
        if (chunk == nullptr) {
            reason = LoadFailure::incompleteAiff;
            return false;
        }
        const uint64_t length = readU32Be(chunk + 4);
        const uint64_t body = pos + 8;
        const uint8_t* p = chunk + 8;
        // A COMM body cut by the end of the image is ignored.
        if (hasId(chunk, "COMM") && length >= 18 && body + length <= size) {
            channels = readU16Be(p);
            // A count with its top bit set turns negative here and is later passed over in favour
            // of the count measured from the sound data.
            commFrames = static_cast<int32_t>(readU32Be(p + 2));
            sampleBits = readU16Be(p + 6);
            rate = decodeExtendedRate(p + 8);
            if (isAifc && length >= 22) {
                const uint8_t* type = p + 18;
                if (hasId(type, "sowt")) {
                    littleEndian = true;
                } else if (hasId(type, "fl32") || hasId(type, "FL32")) {
                    isFloat = true;
                    sampleBits = 32;
                } else if (hasId(type, "fl64") || hasId(type, "FL64")) {
                    isFloat = true;
                    sampleBits = 64;
                }
            }
        } else if (hasId(chunk, "SSND") && length >= 8 && body + 8 <= size) {
            // The sound starts after 8 bytes of fields plus this offset: with length 108 and
            // offset 4, it begins 12 bytes into the body and is 96 bytes long.
            const uint64_t offset = readU32Be(p);
            if (offset + 8 < length) {
                haveSound = true;
                soundStart = body + 8 + offset;
                // Sound data cut by the end of the image is read up to the end.
                const uint64_t available = soundStart < size ? size - soundStart : 0;
                soundLength = std::min<uint64_t>(length - 8 - offset, available);
            }
        }
        // Chunks are padded to an even length, so a 5-byte body advances 14 bytes with its header.
        // Each step moves at least 8 bytes, so the walk cannot stall on empty chunks.
        pos = body + length + (length & 1);
    }

    if (channels == 0 || !haveSound) {
        reason = LoadFailure::incompleteAiff;
        return false;
    }
    const int bytesPerSample = sampleBits / 8;
    if (bytesPerSample < 1 || bytesPerSample > 8) {
        reason = LoadFailure::emptyAiff;
        return false;
    }
    // Cannot be zero, as both factors were checked above, so the division below is defined.
    const uint64_t frameSize = static_cast<uint64_t>(channels) * static_cast<uint64_t>(bytesPerSample);
    const int64_t available = static_cast<int64_t>(soundLength / frameSize);
    // The COMM count is believed only when positive and covered by the data: with 800 whole frames
    // present, a stated 500 gives 500, while 1000 or 0 gives 800.
    const int64_t frames = commFrames > 0 && commFrames <= available ? commFrames : available;
    if (frames == 0) {
        reason = LoadFailure::emptyAiff;
        return false;
    }
    if (!isRealSampleRate(rate)) {
        reason = LoadFailure::unsupportedFormat;
        return false;
    }

    layout.dataStart = static_cast<size_t>(soundStart);
    layout.frameSize = static_cast<size_t>(frameSize);
    layout.frameCount = frames;
    layout.bytesPerSample = bytesPerSample;
    layout.bitsPerSample = sampleBits;
    layout.stereo = channels > 1;
    layout.isFloat = isFloat;
    layout.littleEndian = littleEndian;
    layout.sampleRate = usableSampleRate(rate);
    return true;
}

void convertAiffFrames(const uint8_t* frames, const AiffLayout& layout, int64_t count, float* out)
{
    if (layout.littleEndian)
        convertInOrder<true>(frames, layout, count, out);
    else
        convertInOrder<false>(frames, layout, count, out);
}

PcmStreamOutcome streamAiff(ByteSource& source, const AiffLayout& layout, FrameConsumer& consumer, int64_t firstFrame)
{
    return streamPcmFrames(source, layout.dataStart, layout.frameSize, layout.frameCount, layout.sampleRate, consumer,
        [&layout](const uint8_t* frames, int64_t count, float* out) { convertAiffFrames(frames, layout, count, out); },
        firstFrame);
}

} // namespace tandro
