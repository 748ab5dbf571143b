/*
 * Checks the first two packets of an Ogg Vorbis stream, the identification and comment headers.
 * Pages are walked from offset 0 and their segments joined into packets, which are then tested
 * field by field against their own length. The setup header that follows them is not examined.
 */
#include "loading/vorbis_headers.hpp"

#include "loading/byte_order.hpp"

#include <cstring>
#include <vector>

namespace tandro {

namespace {

// Reassembles the first `wanted` packets of the first logical stream from
// the Ogg pages at the start of the source. False when the pages end first
// or are malformed.
bool firstPackets(SourceWindow& bytes, size_t wanted, std::vector<std::vector<uint8_t>>& packets)
{
    std::vector<uint8_t> current;
    uint64_t pos = 0;
    bool haveSerial = false;
    uint32_t serial = 0;
    while (packets.size() < wanted) {
        const uint8_t* header = bytes.at(pos, 27);
        if (header == nullptr || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0)
            return false;
        const uint32_t pageSerial = readU32Le(header + 14);
        // A single byte, so at most 255, which is the size of lacing.
        const size_t segments = header[26];
        const uint8_t* table = bytes.at(pos + 27, segments);
        if (table == nullptr)
            return false;
        // The window's views last until its next read.
        uint8_t lacing[255];
        std::memcpy(lacing, table, segments);
        uint64_t body = pos + 27 + segments;
        // The first page's serial picks the stream; pages with another serial are stepped over
        // without adding to a packet.
        if (!haveSerial) {
            haveSerial = true;
            serial = pageSerial;
        }
        for (size_t i = 0; i < segments; ++i) {
            const size_t length = lacing[i];
            const uint8_t* segment = length == 0 ? nullptr : bytes.at(body, length);
            if (length > 0 && segment == nullptr)
                return false;
            if (pageSerial == serial) {
                current.insert(current.end(), segment, segment + length);
                // A segment of 255 bytes means the packet goes on, possibly on the next page,
                // which is why current outlives the page loop. A 600-byte packet is laced 255,
                // 255, 90, and one of 510 bytes needs a closing 0.
                if (length < 255) {
                    packets.push_back(std::move(current));
                    current.clear();
                    if (packets.size() == wanted)
                        return true;
                }
            }
            body += length;
        }
        pos = body;
    }
    return true;
}

bool identificationIsSound(const std::vector<uint8_t>& p)
{
    if (p.size() < 30 || p[0] != 1 || std::memcmp(p.data() + 1, "vorbis", 6) != 0)
        return false;
    const uint32_t version = readU32Le(p.data() + 7);
    const unsigned channels = p[11];
    const uint32_t rate = readU32Le(p.data() + 12);
    const unsigned small = p[28] & 0x0F, large = p[28] >> 4;
    // The block sizes are stored as powers of two, from 64 (6) to 8192 (13). A byte of 0xB8 gives
    // small 8 and large 11, so 256 and 2048 samples. The last test is the framing bit.
    return version == 0 && channels >= 1 && rate >= 1 && small >= 6 && large <= 13 && small <= large && (p[29] & 1) == 1;
}

bool commentsAreSound(const std::vector<uint8_t>& p)
{
    if (p.size() < 7 || p[0] != 3 || std::memcmp(p.data() + 1, "vorbis", 6) != 0)
        return false;
    size_t pos = 7;
    const auto take = [&](uint64_t bytes) {
        // pos never exceeds the packet size, so the subtraction cannot wrap, and a failed take
        // leaves pos unmoved.
        if (p.size() - pos < bytes)
            return false;
        pos += static_cast<size_t>(bytes);
        return true;
    };
    // The first take steps over the vendor string's length field, which is then read back from the
    // four bytes behind pos. The short-circuit keeps that read inside the packet.
    if (!take(4) || !take(readU32Le(p.data() + pos - 4)))
        return false;
    if (!take(4))
        return false;
    const uint64_t count = readU32Le(p.data() + pos - 4);
    // Each comment needs at least its four-byte length, so 40 remaining bytes allow no more than
    // 10. This bounds the loop before it runs.
    if (count > (p.size() - pos) / 4)
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        if (!take(4) || !take(readU32Le(p.data() + pos - 4)))
            return false;
    }
    return true;
}

} // namespace

bool vorbisHeadersAreSound(SourceWindow& bytes)
{
    std::vector<std::vector<uint8_t>> packets;
    // The order matters: packets[0] and packets[1] exist only once firstPackets has succeeded.
    return firstPackets(bytes, 2, packets) && packets.size() == 2 && identificationIsSound(packets[0])
        && commentsAreSound(packets[1]);
}

} // namespace tandro
