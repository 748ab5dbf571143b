// One clip played for audition: its decoded audio and a real-time stretcher, steered block by
// block so that the clip's beats sound where the beat clock says.
//
// Built (and its stretcher configured) on a worker thread; afterwards render() runs on the audio
// thread only and allocates nothing, locks nothing and makes no system call.
//
// How it keeps time: after a (re)start the stretcher is fed its preferred start pad and the
// first output frames it delays are dropped, so the first output frame is the clip position
// asked for. That fill costs several blocks' work, so a restart spreads it over several blocks
// while a bridge plays the clip straight from the new place, and cross-fades into it. From then on the voice counts which clip beat its output has reached (each piece
// of output stands for its input at the time ratio in force when the stretcher read that input,
// which matters while the ratio moves), compares it with the beat asked for at each block and nudges the time ratio
// to close the gap; a gap too
// wide to close gently (a relocation, a loop in the host, a changed beat grid) restarts it there.
// And it keeps the stretched sound under the clip's own level at the place it carries, so that
// the stretcher's smear ahead of an attack does not sound before the attack's beat.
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
    // A restart cross-fades from the place that sounded to the new one over this long (and later
    // from the bridge to the stretched sound, see above).
    static constexpr double restartFadeSec = 0.010;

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
    // Input frames the last render() fed to the stretchers: the block's work. Audio thread.
    size_t framesFedLastRender() const noexcept { return fedLastRender; }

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

    // One stretcher's run through the loop: where its input is and which beat its output carries.
    struct Take {
        std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
        LoopGrid grid;              // the loop it was started on
        int64_t feedFrame = 0;      // next frame to feed, counted from the loop's start (wrapped)
        size_t toDrop = 0;          // output frames still to drop after its start
        double soundingBeat = 0.0;  // the clip beat that its next output frame carries (not wrapped)
        FedSpan fedSpans[fedSpanCapacity] = {};
        size_t fedFirst = 0;        // oldest span still to sound
        size_t fedCount = 0;
        double timeRatio = 1.0;
    };

    // Not the audio thread: readies `s` for a restart, and the measure behind setRatio.
    struct Armed {
        size_t pad = 0;  // input frames of silence fed before the first real one
        size_t drop = 0; // output frames to drop before the first real one sounds
    };
    Armed arm(RubberBand::RubberBandStretcher& s);
    double measureRetimedInput(RubberBand::RubberBandStretcher& s);
    void setRatio(Take& t, double ratio) noexcept;
    void renderChunk(float* left, float* right, uint32_t frames, const VoiceCue& cue) noexcept;
    void startFill(const VoiceCue& cue, uint32_t frames) noexcept;
    void stepFill(uint32_t frames) noexcept;
    float fadeShare(uint32_t k) const noexcept; // 0..1 through a restart's cross-fade
    void goLive() noexcept;
    void stopSounding() noexcept;
    void giveBackSpare(Take& t) noexcept;
    uint32_t pull(Take& t, float* left, float* right, uint32_t frames) noexcept;
    void dropOutput(Take& t, size_t frames, bool sounded) noexcept;
    void feed(Take& t, uint32_t frames) noexcept;
    void noteFed(Take& t, uint32_t frames) noexcept;
    void noteSounded(Take& t, uint32_t frames) noexcept;
    float loopSample(const LoopGrid& g, int64_t frameInLoop, int channel) const noexcept;
    void renderBridge(float* left, float* right, uint32_t frames) noexcept;
    void holdUnderClip(const Take& t, float* left, float* right, uint32_t frames, double fromBeat) noexcept;

    std::shared_ptr<const DecodedClip> audio;
    const AuditionEngine engineKind;
    const int32_t hostRate;
    const uint32_t maxBlock;
    const double shift;
    uint32_t fadeFrames = 1;

    // Two stretchers: one plays, the other waits armed for the next restart. Restarting one in
    // place would allocate on the audio thread (its resampler sets itself up again after a reset),
    // so a restart fills the armed one and the worker arms the other again once it is let go.
    // spareState hands `spare` between the threads: armed, the audio thread may take it; spent,
    // the worker may arm it again; in use, the audio thread holds both stretchers in its takes
    // and will give one back; neither thread reads the pointer in any other state.
    std::unique_ptr<RubberBand::RubberBandStretcher> spare;
    static constexpr int32_t spareArmed = 0;
    static constexpr int32_t spareSpent = 1;
    static constexpr int32_t noSpare = 2; // a silent voice: nothing to arm
    static constexpr int32_t spareInUse = 3;
    std::atomic<int32_t> spareState{noSpare};
    size_t spareDrop = 0;           // output frames to drop after starting the armed one
    size_t sparePad = 0;            // and its start pad, input frames
    std::vector<float> armDrop;     // the worker's scratch
    std::vector<float> armZeros;
    // Input frames a stretcher still holds unread when its time ratio changes: they come out at
    // the new ratio, not at the one they were fed with (see setRatio). Measured once per kind of
    // stretcher on the worker.
    double retimedInput = 0.0;

    std::vector<float> feedLeft, feedRight; // de-interleaved input, getSamplesRequired() at most
    std::vector<float> dropBuffer;          // where the dropped start delay goes
    std::vector<float> mixLeft, mixRight;   // what fades out under the block, maxBlock frames

    LoopGrid grid; // the loop the cue asks for now
    double gridBpm = 0.0;
    double gridFirstBeatSec = -1.0;
    int32_t gridBeatsPerBar = 0;
    uint64_t gridSerial = 0;    // counts the loops asked for
    uint64_t liveSerial = ~uint64_t{0}; // the loop the live take plays

    Take takes[2];
    int32_t live = 0;           // takes[live] sounds; the other fills during a restart
    bool sounding = false;      // takes[live] plays the clip where the cue wants it
    bool liveArmedUnused = false; // takes[live] holds a stretcher armed as the spare and never fed

    // A restart: the other take is fed its stretcher's start delay over several blocks while
    // the bridge plays the clip straight from the new place, then it takes over.
    bool filling = false;
    int64_t fillElapsed = 0;    // output frames since the restart
    int64_t fillLead = 0;       // when the filled take starts to sound, output frames from then
    int64_t fillHold = 0;       // output frames from then before the fill starts
    size_t fillDropTotal = 0;   // output frames to drop: the start delay, then the run-up's
    size_t fillDropped = 0;
    size_t fillPrerollLeft = 0; // the run-up's output still to drop (it counts as played)
    bool oldFading = false;     // the take that sounded before fades out under the bridge
    uint32_t oldFadeDone = 0;
    bool bridgeFading = false;  // the bridge fades out under the take that took over
    uint32_t bridgeFadeDone = 0;
    double bridgeFrame = 0.0;   // the bridge's place in the loop, clip frames from its start
    double bridgeStep = 1.0;    // clip frames per output frame: the pitch the voice plays at
    LoopGrid bridgeGrid;

    // The clip's level around each place (see holdUnderClip): the loudest sample of each piece of
    // envelopeFrames clip frames and of the pieces just before and after it.
    std::vector<float> envelope;
    float holdGain = 1.0f; // the gain holdUnderClip reached at the end of the last block

    double pitchScale = 1.0;
    double playhead = -1.0;
    size_t fedLastRender = 0;
};

} // namespace tandro
