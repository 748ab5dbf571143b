#include "library/tag_container.hpp"

#include <cstdint>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace tandro {

namespace {

bool readAt(int fd, uint64_t offset, unsigned char* out, size_t bytes)
{
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(fd, out + done, bytes - done, static_cast<off_t>(offset + done));
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool startsWith(const unsigned char* data, const char* text)
{
    return std::memcmp(data, text, std::strlen(text)) == 0;
}

// The size of an ID3v2 tag from its 10-byte header: header, body and footer.
uint64_t id3v2TagBytes(const unsigned char* header)
{
    const uint64_t body = (uint64_t{header[6]} & 0x7f) << 21 | (uint64_t{header[7]} & 0x7f) << 14 |
                          (uint64_t{header[8]} & 0x7f) << 7 | (uint64_t{header[9]} & 0x7f);
    const bool footer = (header[5] & 0x10) != 0;
    return 10 + body + (footer ? 10 : 0);
}

bool isMpegFrameSync(const unsigned char* data)
{
    return data[0] == 0xff && (data[1] & 0xe0) == 0xe0;
}

} // namespace

TagContainer tagContainerOf(int fd)
{
    unsigned char head[36] = {};
    if (!readAt(fd, 0, head, 12))
        return TagContainer::none;
    if (startsWith(head, "RIFF") && startsWith(head + 8, "WAVE"))
        return TagContainer::wav;
    if (startsWith(head, "FORM") && (startsWith(head + 8, "AIFF") || startsWith(head + 8, "AIFC")))
        return TagContainer::aiff;
    if (startsWith(head, "fLaC"))
        return TagContainer::flac;
    if (startsWith(head, "OggS")) {
        // The first page's first packet is the codec's identification header.
        if (readAt(fd, 0, head, sizeof head) && head[28] == 0x01 && startsWith(head + 29, "vorbis"))
            return TagContainer::oggVorbis;
        return TagContainer::none;
    }
    if (startsWith(head, "ID3")) {
        // A FLAC file may carry an ID3 tag in front, which its decoders skip.
        unsigned char after[4] = {};
        if (!readAt(fd, id3v2TagBytes(head), after, sizeof after))
            return TagContainer::none;
        if (startsWith(after, "fLaC"))
            return TagContainer::flac;
        return isMpegFrameSync(after) ? TagContainer::mp3 : TagContainer::none;
    }
    return isMpegFrameSync(head) ? TagContainer::mp3 : TagContainer::none;
}

namespace {

uint32_t readSize(const unsigned char* b, bool bigEndian)
{
    return bigEndian ? uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]
                     : uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0];
}

// The chunks from `at` to the file's end, each followed by its pad byte when odd-sized (or, with
// `unpadded`, without one); `format` and `audio` say whether those chunks were met before `at`.
// `firstOddEnd` gets where the first odd-sized chunk's body ends (0 when there is none), with
// `formatThere` and `audioThere` as they stood at that point.
struct Walk {
    uint64_t firstOddEnd = 0;
    bool formatThere = false;
    bool audioThere = false;
};

ChunkProblem walkChunks(int fd, uint64_t at, uint64_t fileBytes, bool aiff, bool unpadded, bool format, bool audio,
                        Walk& walk)
{
    const char* formatId = aiff ? "COMM" : "fmt ";
    const char* audioId = aiff ? "SSND" : "data";
    while (at < fileBytes) {
        unsigned char chunk[8] = {};
        if (at + 8 > fileBytes || !readAt(fd, at, chunk, sizeof chunk))
            return ChunkProblem::pastTheEnd;
        const uint32_t size = readSize(chunk + 4, aiff);
        if (size == 0xffffffffu)
            return ChunkProblem::unknownSize;
        const bool isAudio = std::memcmp(chunk, audioId, 4) == 0;
        if (isAudio && size == 0)
            return ChunkProblem::emptySize;
        if (at + 8 + size > fileBytes)
            return ChunkProblem::pastTheEnd;
        format = format || std::memcmp(chunk, formatId, 4) == 0;
        audio = audio || isAudio;
        at += 8 + uint64_t{size};
        if ((size & 1) == 0 || unpadded)
            continue;
        if (walk.firstOddEnd == 0)
            walk = {at, format, audio};
        if (at + 1 > fileBytes)
            return ChunkProblem::missingPad;
        at += 1;
    }
    return format && audio ? ChunkProblem::none : ChunkProblem::noAudio;
}

} // namespace

ChunkProblem chunkProblemOf(int fd, TagContainer container)
{
    if (container != TagContainer::wav && container != TagContainer::aiff)
        return ChunkProblem::none;
    const bool aiff = container == TagContainer::aiff;
    // fstat, not a seek: the caller's offset stays where it was.
    struct stat info {};
    unsigned char head[12] = {};
    if (::fstat(fd, &info) != 0 || info.st_size < 12 || !readAt(fd, 0, head, sizeof head))
        return ChunkProblem::pastTheEnd;
    const uint64_t fileBytes = static_cast<uint64_t>(info.st_size);
    const uint32_t outer = readSize(head + 4, aiff);
    if (outer == 0xffffffffu)
        return ChunkProblem::unknownSize;
    if (outer == 0)
        return ChunkProblem::emptySize;
    if (uint64_t{outer} + 8 != fileBytes)
        return uint64_t{outer} + 8 > fileBytes ? ChunkProblem::pastTheEnd : ChunkProblem::sizeDisagrees;
    Walk walk;
    const ChunkProblem problem = walkChunks(fd, 12, fileBytes, aiff, false, false, false, walk);
    // A missing pad byte inside the file misaligns every chunk after it: when the chunks fail
    // after an odd-sized one, and would all be whole read without pad bytes from there, the pad
    // byte is what is missing.
    Walk ignored;
    if (problem != ChunkProblem::none && walk.firstOddEnd != 0 &&
        walkChunks(fd, walk.firstOddEnd, fileBytes, aiff, true, walk.formatThere, walk.audioThere, ignored) ==
            ChunkProblem::none)
        return ChunkProblem::missingPad;
    return problem;
}

const char* tagContainerName(TagContainer container)
{
    switch (container) {
    case TagContainer::mp3:
        return "MP3";
    case TagContainer::flac:
        return "FLAC";
    case TagContainer::oggVorbis:
        return "Ogg Vorbis";
    case TagContainer::wav:
        return "WAV";
    case TagContainer::aiff:
        return "AIFF";
    case TagContainer::none:
        break;
    }
    return "unknown";
}

} // namespace tandro
