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

// "MP3", "FLAC", ... for messages.
const char* tagContainerName(TagContainer container);

} // namespace tandro
