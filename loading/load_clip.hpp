// Loading an audio file (WAV, AIFF/AIFF-C, FLAC, MP3, Ogg Vorbis, chosen by
// content alone) into a two-channel float clip, within the clip limits.
#pragma once

#include "loading/decoded_clip.hpp"

#include <string>

namespace tandro {

// Loads the file at `path` (NUL-terminated) into `clip`. True: `clip` holds
// the samples, frame count and rate, `message` is empty. False: `clip` is
// cleared and `message` holds the reason ("no file", "cannot open file",
// "too many open files", "empty file", "file too large (2 GiB or more)",
// "read error", a limit's message, or the last reader's reason). The file
// is read in large blocks, never held whole (an Ogg Vorbis file excepted).
// Keeps no state between calls; safe on any thread.
bool loadClip(const char* path, DecodedClip& clip, std::string& message);

} // namespace tandro
