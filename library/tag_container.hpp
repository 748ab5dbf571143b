// Where a file keeps its tags, told from its first bytes rather than its name: MP3 an ID3v2 tag,
// FLAC and Ogg Vorbis Vorbis comments, WAV and AIFF an ID3 chunk.
#pragma once

#include <cstddef>
#include <string>

namespace tandro {

enum class TagContainer {
    none, // a format we write no tags into
    mp3,
    flac,
    oggVorbis,
    wav,
    aiff,
};

// The container of the open file `fd` (read with pread; the offset does not move).
TagContainer tagContainerOf(int fd);

// What is wrong with a WAV or AIFF file's chunks, when anything is: such a file (an interrupted
// recording or download, a streaming header) is left alone rather than tagged, since a tag
// written after a chunk that runs past the end would lie outside the file's own structure.
enum class ChunkProblem {
    none,
    sizeDisagrees, // the RIFF/FORM size is not the file's size
    pastTheEnd,    // a chunk claims more bytes than the file holds
    unknownSize,   // a size of 0xFFFFFFFF (a streaming header)
    emptySize,     // a RIFF/FORM or data size of 0 in a file that has more
    missingPad,    // an odd-sized chunk without its pad byte
    noAudio,       // no format or no audio data chunk
};

// The problem of the open WAV or AIFF file `fd`; none for the other containers.
ChunkProblem chunkProblemOf(int fd, TagContainer container);

// "MP3", "FLAC", ... for messages.
const char* tagContainerName(TagContainer container);

} // namespace tandro
