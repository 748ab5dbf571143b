/*
 * Decides whether a source holds MPEG audio and where its first frame starts. The search passes
 * leading tags, tries the 0xFF bytes in a short range, and accepts a position only if the frame
 * lengths computed from successive headers lead to further headers of the same stream. Header
 * parsing is plain arithmetic on four bytes. The rest reads through a SourceWindow, whose pointers
 * last only until its next call, so each view is used before another is fetched.
 */
#include "loading/mp3_frame_scan.hpp"

#include "loading/flac_decoder.hpp"

#include <cstring>

namespace tandro {

namespace {

// Junk tolerated before the first frame (after the tags). Real files put
// their first frame right after the tags; a stream found deeper is most
// likely a pattern in foreign data.
constexpr size_t kMaxLeadingJunk = 4096;
// Consecutive headers that make a stream believable.
constexpr int kFramesInARow = 4;

// kbit/s by [version is MPEG 1][layer - 1][index].
constexpr int kBitrates[2][3][16] = {
    { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0 },
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 },
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 } },
    { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0 },
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0 },
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 } },
};
constexpr int kMpeg1Rates[3] = { 44100, 48000, 32000 };

// Bitrate and frame length are left out because both may change from frame to frame within one
// stream.
bool sameStream(const MpegFrameHeader& a, const MpegFrameHeader& b)
{
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

bool isTrailingTag(SourceWindow& bytes, uint64_t pos)
{
    // The two tags are fetched separately, so a tail too short for the eight-byte mark can still
    // match the three-byte one.
    const uint8_t* tag = bytes.at(pos, 3);
    if (tag != nullptr && std::memcmp(tag, "TAG", 3) == 0)
        return true;
    const uint8_t* ape = bytes.at(pos, 8);
    return ape != nullptr && std::memcmp(ape, "APETAGEX", 8) == 0;
}

// True when a run of frames of one stream starts at `pos`.
bool chainStartsAt(SourceWindow& bytes, uint64_t pos)
{
    const uint64_t size = bytes.size();
    MpegFrameHeader first;
    const uint8_t* header = bytes.at(pos, 4);
    if (header == nullptr || !parseMpegFrameHeader(header, first))
        return false;
    int frames = 0;
    MpegFrameHeader current;
    while (frames < kFramesInARow) {
        header = bytes.at(pos, 4);
        if (header == nullptr || !parseMpegFrameHeader(header, current) || !sameStream(first, current))
            return false;
        ++frames;
        // The header was just read at pos, so pos lies below size and the subtraction cannot wrap.
        // A frame cut off by the end of the source breaks the chain.
        if (current.frameBytes > size - pos)
            return false;
        pos += current.frameBytes;
        if (frames >= 2 && (pos == size || isTrailingTag(bytes, pos)))
            return true;
    }
    return true;
}

} // namespace

bool parseMpegFrameHeader(const uint8_t* b, MpegFrameHeader& h)
{
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return false;
    const int version = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    const int padding = (b[2] >> 1) & 1;
    // Besides refusing reserved values, this keeps the table lookups below in range: layer bits 0
    // would give layer 4, and rate index 3 would pass the end of kMpeg1Rates.
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 || (b[3] & 3) == 2)
        return false;
    h.version = version;
    h.layer = 4 - layerBits;
    const bool mpeg1 = version == 3;
    // MPEG 2 halves the MPEG 1 rate and MPEG 2.5 quarters it: 44100 becomes 22050 or 11025.
    h.sampleRate = kMpeg1Rates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
    const int64_t bitrate = static_cast<int64_t>(kBitrates[mpeg1 ? 1 : 0][h.layer - 1][bitrateIndex]) * 1000;
    if (h.layer == 1)
        h.frameBytes = static_cast<size_t>((12 * bitrate / h.sampleRate + padding) * 4);
    else if (h.layer == 3 && !mpeg1)
        h.frameBytes = static_cast<size_t>(72 * bitrate / h.sampleRate + padding);
    else
        h.frameBytes = static_cast<size_t>(144 * bitrate / h.sampleRate + padding);
    return h.frameBytes >= 4;
}

int64_t findMpegStream(const uint8_t* data, size_t size)
{
    if (data == nullptr)
        return -1;
    MemoryByteSource source(data, size);
    SourceWindow window(source);
    return findMpegStream(window);
}

int64_t findMpegStream(SourceWindow& bytes)
{
    const uint64_t size = bytes.size();
    const uint8_t* head = bytes.at(0, 4);
    if (head == nullptr)
        return -1;
    // Other containers are never read as MPEG audio, whatever patterns they hold.
    if (std::memcmp(head, "OggS", 4) == 0 || detectFlac(bytes) != FlacContainer::None)
        return -1;
    const uint64_t start = id3v2TagsLength(bytes);
    const uint8_t* tagged = bytes.at(start, 4);
    if (tagged != nullptr && std::memcmp(tagged, "OggS", 4) == 0)
        return -1;
    // This bounds only where a chain may start; its later frames may lie beyond.
    const uint64_t end = size - start > kMaxLeadingJunk ? start + kMaxLeadingJunk : size;
    for (uint64_t pos = start; pos < end; ++pos) {
        const uint8_t* byte = bytes.at(pos, 1);
        if (byte != nullptr && byte[0] == 0xFF && chainStartsAt(bytes, pos))
            return static_cast<int64_t>(pos);
    }
    return -1;
}

} // namespace tandro
