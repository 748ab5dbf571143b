// Where a long clip is cut so that two threads can analyse it at once, each with a decoder of
// its own: the first half is analysed as usual up to a point, the second from a little before
// it, and the two results joined are what one pass over the clip gives, bit for bit.
#pragma once

#include <cstdint>

namespace tandro {

struct ClipSplit {
    // The second half's decoder starts here; its output settles until checkFrom.
    int64_t decodeFrom = 0;
    // Clip frames [checkFrom, checkTo) are decoded by both halves and must agree.
    int64_t checkFrom = 0;
    int64_t checkTo = 0;
    // The second half makes onset frames from onsetFrame - 1 on (that one only to compare the
    // next with); its onset input starts at clip frame onsetFrom.
    int64_t onsetFrame = 0;
    int64_t onsetFrom = 0;
    // The second half takes key frames from keyFrame on, the first clip frame of which is keyFrom.
    int64_t keyFrame = 0;
    int64_t keyFrom = 0;
    // The first half has made every onset and key frame before those once this many clip
    // frames are in.
    int64_t firstHalfEnd = 0;
};

// The cut for a clip of `frames` frames at `sampleRate` Hz whose key frames are `keyHop` clip
// frames apart. False when the clip is too short for two threads to pay, or its tuning frames
// would not all lie in the first half.
bool planClipSplit(int32_t sampleRate, int64_t frames, int64_t keyHop, ClipSplit& split);

} // namespace tandro
