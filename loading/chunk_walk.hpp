// How far the WAV and AIFF readers walk a file's chunk list looking for its format and audio.
#pragma once

namespace tandro {

// Real files carry a few dozen chunks at most (format, audio, tags, cue points, markers), so the
// walk looks at no more than this many. Without a bound, a valid header followed by zeros reads
// as a run of empty chunks, 8 bytes each, and a junk file of gigabytes would be read whole
// before its refusal.
constexpr int kMaxWalkedChunks = 4096;

} // namespace tandro
