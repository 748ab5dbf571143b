// One clip played for audition: its decoded audio and a real-time stretcher, steered block by
// block so that the clip's beats sound where the beat clock says.
//
// Built (and its stretcher configured) on a worker thread; afterwards render() runs on the audio
// thread only and allocates nothing, locks nothing and makes no system call.
//
// How it keeps time: after a (re)start the stretcher is fed its preferred start pad and the
// first output frames it delays are dropped, so the first output frame is the clip position
// asked for. From then on the voice counts which clip beat its output has reached (each piece
// of output stands for its input at the time ratio that input was fed with, which matters while
// the ratio moves), compares it with the beat asked for at each block and nudges the time ratio
// to close the gap; a gap too
// wide to close gently (a relocation, a loop in the host, a changed beat grid) restarts it there.
#pragma once

#include "audition/loop_grid.hpp"
#include "loading/decoded_clip.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

namespace tandro {

enum class AuditionEngine : int32_t {
    faster = 0, // cheaper, softer transients
    finer = 1,  // better transients and tone, several times the CPU
};

// What one block asks of a voice.
struct VoiceCue {
    double clipBeat = 0.0;        // the clip beat due at the block's first frame (not wrapped)
    double clipBeatsPerSec = 2.0; // how fast clip beats go by in the output
    double clipBpm = 0.0;         // the clip's own tempo: its beats are 60 / clipBpm s apart
    double firstBeatSec = 0.0;    // where its beat grid starts in the clip
    int32_t beatsPerBar = 4;      // the loop holds whole bars of this many beats
    bool jumped = true;           // the beat position does not follow on from the last block
};

class ClipVoice {
public:
    // A voice for `clip` (null or empty: a silent voice) transposed by `semitones`, played at
    // `hostRate` Hz in blocks of at most `maxBlockFrames` (longer blocks are split). Another
    // transposition takes another voice.
    ClipVoice(std::shared_ptr<const DecodedClip> clip, int32_t hostRate, uint32_t maxBlockFrames,
              AuditionEngine engine, double semitones);
    ~ClipVoice();
    ClipVoice(const ClipVoice&) = delete;
    ClipVoice& operator=(const ClipVoice&) = delete;

    // Writes `frames` frames of the clip as cued into `left` and `right` (silence where there is
    // nothing to play). Audio thread.
    void render(float* left, float* right, uint32_t frames, const VoiceCue& cue) noexcept;

    // Worker thread: arms the stretcher a restart used up; true when there was one.
    bool rearm();

    // The clip second that the last rendered block ended on; negative when nothing plays.
    double playheadSec() const noexcept { return playhead; }

    const std::shared_ptr<const DecodedClip>& clip() const noexcept { return audio; }
    AuditionEngine engine() const noexcept { return engineKind; }
    double semitones() const noexcept { return shift; }

private:
    // Input fed at one time ratio: the output it will become, and the input each output frame of
    // it stands for. Output comes out in feeding order, so these say which clip position sounds.
    struct FedSpan {
        double outputFrames;
        double inputPerOutput;
    };
    static constexpr size_t fedSpanCapacity = 256;

    void restart(const VoiceCue& cue) noexcept;
    void arm(RubberBand::RubberBandStretcher& s); // not the audio thread
    void noteFed(uint32_t frames) noexcept;
    void noteSounded(uint32_t frames) noexcept;
    void feed(uint32_t frames) noexcept;
    void renderChunk(float* left, float* right, uint32_t frames, const VoiceCue& cue) noexcept;

    std::shared_ptr<const DecodedClip> audio;
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher; // playing; audio thread
    // Armed for the next restart. spareState hands it between the threads: armed, the audio
    // thread may take it (swapping it with `stretcher`); spent, the worker may arm it again;
    // neither thread reads the pointer in any other state.
    std::unique_ptr<RubberBand::RubberBandStretcher> spare;
    static constexpr int32_t spareArmed = 0;
    static constexpr int32_t spareSpent = 1;
    static constexpr int32_t noSpare = 2; // a silent voice: nothing to arm
    std::atomic<int32_t> spareState{noSpare};
    size_t spareDrop = 0;           // output frames to drop after switching to the armed one
    size_t spareArmedDrop = 0;      // what arm() found; the worker's
    std::vector<float> armDrop;     // the worker's scratch
    std::vector<float> armZeros;
    std::atomic<double> armRatio{1.0}; // the time ratio of the last restart, to arm with
    const AuditionEngine engineKind;
    const int32_t hostRate;
    const uint32_t maxBlock;
    const double shift;

    std::vector<float> feedLeft, feedRight; // de-interleaved input, getSamplesRequired() at most
    std::vector<float> dropBuffer;          // where the dropped start delay goes

    LoopGrid grid;
    double gridBpm = 0.0;
    double gridFirstBeatSec = -1.0;
    int32_t gridBeatsPerBar = 0;
    bool playing = false;      // restarted since the last silence
    int64_t feedFrame = 0;     // next frame to feed, counted from the loop's start (wrapped)
    size_t toDrop = 0;         // output frames still to drop after a restart
    double soundingBeat = 0.0; // the clip beat that the next output frame carries (not wrapped)
    FedSpan fedSpans[fedSpanCapacity] = {};
    size_t fedFirst = 0;       // oldest span still to sound
    size_t fedCount = 0;
    double timeRatio = 1.0;
    double pitchScale = 1.0;
    double playhead = -1.0;
};

} // namespace tandro
