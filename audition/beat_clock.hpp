// The beat the audition plays at: the host's bar/beat position while its transport rolls, else a
// clock of its own at a given tempo. One value per audio block; no allocation, no lock.
#pragma once

#include <cstdint>

namespace tandro {

// What the host reported for one block, as the plug-in framework hands it over.
struct HostBeatInput {
    bool playing = false;
    bool bbtValid = false;
    int32_t bar = 1;           // first bar is 1
    int32_t beat = 1;          // within the bar, first beat is 1
    double tick = 0.0;         // within the beat
    double ticksPerBeat = 0.0;
    double beatsPerBar = 4.0;
    double beatsPerMinute = 0.0;
    int64_t frame = -1;        // the transport's frame; negative when the host gives none
};

// The beat position at a block's first frame and the tempo it moves at through the block.
struct BeatSpan {
    double startBeat = 0.0; // beats since the host's bar 1 beat 1, or since the clock started
    double bpm = 0.0;
    bool jumped = true;     // not where the previous block's end predicted: a relocation, a loop,
                            // a switch between host and own clock, or the first block
};

// Between the host's own reports a plug-in framework may estimate the position itself, and get
// it wrong for a block (one LV2 wrapper moves to the next bar a block early, the beat unchanged,
// and comes back the block after). So a reported position that leaves the clock's own
// continuation is taken at once only when the host shows it really moved: its frame jumped, its
// tempo or metre changed. Otherwise the continuation plays on, and the report is believed only if
// the next block carries on from it; one that comes back was a slip, not a relocation.
class BeatClock {
public:
    // The next block starts the own clock at beat 0 (or takes the host's position as it is).
    void restart() noexcept { running = false; }

    // The span of a block of `frames` at `sampleRate` Hz. `ownBpm` is the tempo of the own clock,
    // used while the host's transport is stopped or has no valid position.
    BeatSpan advance(const HostBeatInput& in, double ownBpm, uint32_t frames, double sampleRate) noexcept;

private:
    bool running = false;      // a block has been counted since restart()
    bool following = false;    // the last block took the host's position
    double nextBeat = 0.0;     // where the last block predicted this one starts
    double lastBpm = 0.0;      // the host's tempo and metre in the last block
    double lastBeatsPerBar = 0.0;
    int64_t nextFrame = -1;    // the host frame the next block should carry; negative: unknown
    bool doubting = false;     // the last block's report left the continuation unexplained
    double doubtedNext = 0.0;  // where that report, carried on, puts this block
};

// The host's position in beats; false when the block carries no usable rolling position.
bool hostBeatOf(const HostBeatInput& in, double* beat) noexcept;

} // namespace tandro
