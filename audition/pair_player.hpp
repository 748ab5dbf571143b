// Mixes the two clips' voices into the output for audition, following one beat clock.
//
// Voices arrive from the worker through a hand-over per slot; a new voice cross-fades with the
// one it replaces over fadeSec, and switching audition on or off fades the whole pair in or out,
// so nothing clicks. process() runs on the audio thread: no allocation, no lock, no system call.
#pragma once

#include "audition/beat_clock.hpp"
#include "audition/clip_voice.hpp"
#include "audition/voice_hand_over.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tandro {

// What one block asks of the pair.
struct PairCue {
    bool on = false;         // audition wanted
    float gain = 0.5f;       // linear level of each clip
    BeatSpan beats;          // the beat clock for the block
    struct Slot {
        double clipBpm = 0.0;      // 0: nothing to play in this slot
        double firstBeatSec = 0.0;
        int32_t beatsPerBar = 4;   // the clip's loop holds whole bars of this many beats
        double beatScale = 1.0;    // clip beats per clock beat (a power of two)
    } slots[2];
};

class PairPlayer {
public:
    // 10 ms: long enough that a change of voice or of on/off does not click.
    static constexpr double fadeSec = 0.010;

    PairPlayer(int32_t hostRate, uint32_t maxBlockFrames);
    ~PairPlayer();
    PairPlayer(const PairPlayer&) = delete;
    PairPlayer& operator=(const PairPlayer&) = delete;

    // Worker thread: hands a voice over, frees the voices given back, arms the stretchers that
    // restarts used up (see ClipVoice).
    void offer(int32_t slot, std::unique_ptr<ClipVoice> voice);
    void collect();
    void rearm();

    // Audio thread: adds the pair into `left` and `right`.
    void process(float* left, float* right, uint32_t frames, const PairCue& cue) noexcept;

    // Any thread: where the slot's voice is in its clip, seconds; negative when it is not playing.
    float playheadSec(int32_t slot) const noexcept { return playheads[slot & 1].load(); }
    // Any thread: whether anything is sounding (audition on, or still fading out).
    bool sounding() const noexcept { return soundingNow.load(); }

private:
    void processSlot(int32_t slot, float* left, float* right, uint32_t frames, const PairCue& cue,
                     const float* onRamp) noexcept;

    const int32_t rate;
    const uint32_t maxBlock;
    const uint32_t fadeFrames;

    VoiceHandOver hand[2];
    std::vector<ClipVoice*> live;                // worker: every voice handed over and not freed
    ClipVoice* current[2] = {nullptr, nullptr};
    ClipVoice* outgoing[2] = {nullptr, nullptr}; // fading out under current
    uint32_t fadeDone[2] = {0, 0};               // frames of the cross-fade played
    float onLevel = 0.0f;                        // 0..1: the on/off fade
    float lastGain = -1.0f;                      // level of the last block, for a smooth change

    std::vector<float> voiceLeft, voiceRight, oldLeft, oldRight, ramp;
    std::atomic<float> playheads[2];
    std::atomic<bool> soundingNow{false};
};

} // namespace tandro
