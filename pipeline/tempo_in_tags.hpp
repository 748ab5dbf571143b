// The tempo a clip's tags state: ID3 TBPM, or a Vorbis comment BPM or TEMPO, as DJ programs and
// sample libraries write them, in any format the tag reader knows (MP3, FLAC, Ogg, WAV, AIFF).
#pragma once

#include "pipeline/file_tags.hpp"

namespace tandro {

// The stated tempo in BPM, 50..220; 0 when the file has no such tag, its value is not a tempo in
// that range, or the file cannot be read.
float tempoInTags(const FileTags& tags);

} // namespace tandro
