/*
 * Mixes two looping clip voices into the caller's buffers, cross-fading whenever a slot gets a new
 * voice. One side creates and deletes voices through offer, collect and rearm; process takes them
 * over, plays them and gives them back through each slot's hand, so it deletes nothing itself. A
 * block is cut into pieces of at most maxBlock frames, each with one shared level ramp that both
 * slots apply. Output is added to left and right, never overwritten, so the caller decides what
 * they hold beforehand.
 */
#include "audition/pair_player.hpp"

#include <algorithm>
#include <cmath>

namespace tandro {

// Unusable sizes fall back to defaults, and fadeFrames is at least 1 because it is a divisor
// later. It is computed from the rate member, which therefore has to be initialised before it.
PairPlayer::PairPlayer(int32_t hostRate, uint32_t maxBlockFrames)
    : rate(hostRate > 0 ? hostRate : 48000), maxBlock(maxBlockFrames > 0 ? maxBlockFrames : 4096),
      fadeFrames(std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(fadeSec * rate))))
{
    voiceLeft.assign(maxBlock, 0.0f);
    voiceRight.assign(maxBlock, 0.0f);
    oldLeft.assign(maxBlock, 0.0f);
    oldRight.assign(maxBlock, 0.0f);
    ramp.assign(maxBlock, 0.0f);
    playheads[0].store(-1.0f);
    playheads[1].store(-1.0f);
}

PairPlayer::~PairPlayer()
{
    for (int32_t s = 0; s < 2; ++s) {
        delete current[s];
        delete outgoing[s];
    }
}

void PairPlayer::offer(int32_t slot, std::unique_ptr<ClipVoice> voice)
{
    // From here live tracks the raw pointer until its delete. It is listed before the hand-over,
    // since any voice that comes back is looked up there and erasing a missing one would be
    // undefined.
    ClipVoice* raw = voice.release();
    live.push_back(raw);
    if (ClipVoice* unplayed = hand[slot & 1].offer(raw)) {
        live.erase(std::find(live.begin(), live.end(), unplayed));
        delete unplayed;
    }
}

void PairPlayer::collect()
{
    for (VoiceHandOver& h : hand) {
        // Takes at most one finished voice per slot on each call.
        if (ClipVoice* done = h.collect()) {
            live.erase(std::find(live.begin(), live.end(), done));
            delete done;
        }
    }
}

void PairPlayer::rearm()
{
    for (ClipVoice* voice : live)
        voice->rearm();
}

void PairPlayer::process(float* left, float* right, uint32_t frames, const PairCue& cue) noexcept
{
    // The exact comparison with zero works because the fade below clamps onto its target instead
    // of stepping past it.
    if (!cue.on && onLevel == 0.0f && outgoing[0] == nullptr && outgoing[1] == nullptr) {
        // Silent: new voices take their place at once, nothing to fade.
        for (int32_t s = 0; s < 2; ++s) {
            if (ClipVoice* voice = hand[s].take()) {
                if (current[s] != nullptr)
                    hand[s].giveBack(current[s]);
                current[s] = voice;
                fadeDone[s] = fadeFrames;
            }
            playheads[s].store(-1.0f);
        }
        soundingNow.store(false);
        // A negative value marks no previous gain, so the next audible block starts at its own
        // gain rather than gliding from an old one.
        lastGain = -1.0f;
        return;
    }

    // NaN would pass through std::clamp, so a non-finite gain is turned into silence first.
    const float gain = std::isfinite(cue.gain) ? std::clamp(cue.gain, 0.0f, 1.0f) : 0.0f;
    if (lastGain < 0.0f)
        lastGain = gain;
    const float onStep = 1.0f / static_cast<float>(fadeFrames);
    const float target = cue.on ? 1.0f : 0.0f;

    PairCue piece = cue;
    uint32_t done = 0;
    while (done < frames) {
        const uint32_t n = std::min(frames - done, maxBlock);
        // The on/off fade times the level, which moves linearly across the whole block.
        for (uint32_t i = 0; i < n; ++i) {
            onLevel = onLevel < target ? std::min(target, onLevel + onStep) : std::max(target, onLevel - onStep);
            // Counted over the whole block, not the piece: with 1024 frames in pieces of 512, the
            // second piece starts at 513/1024 and the last frame reaches exactly 1.
            const float t = static_cast<float>(done + i + 1) / static_cast<float>(frames);
            ramp[i] = onLevel * (lastGain + (gain - lastGain) * t);
        }
        for (int32_t s = 0; s < 2; ++s)
            processSlot(s, left + done, right + done, n, piece, ramp.data());
        // Moves the cue to the next piece: 480 frames at 120 bpm and 48000 Hz add 0.02 beat. Only
        // the first piece may carry a jump, as the later ones follow on.
        piece.beats.startBeat += piece.beats.bpm / 60.0 * static_cast<double>(n) / rate;
        piece.beats.jumped = false;
        done += n;
    }
    lastGain = gain;
    soundingNow.store(onLevel > 0.0f);
}

void PairPlayer::processSlot(int32_t s, float* left, float* right, uint32_t n, const PairCue& cue,
                             const float* onRamp) noexcept
{
    // A new voice waits in the hand while a fade is running; taking it now would overwrite the
    // pointer to the voice still fading out.
    if (outgoing[s] == nullptr) {
        if (ClipVoice* voice = hand[s].take()) {
            outgoing[s] = current[s];
            current[s] = voice;
            fadeDone[s] = 0;
        }
    }

    const PairCue::Slot& slot = cue.slots[s];
    VoiceCue vc;
    // With a beatScale of 0.5, beat 8 at 120 bpm becomes clip beat 4, moving at 1 clip beat per
    // second.
    vc.clipBeat = cue.beats.startBeat * slot.beatScale;
    vc.clipBeatsPerSec = cue.beats.bpm / 60.0 * slot.beatScale;
    vc.clipBpm = slot.clipBpm;
    vc.firstBeatSec = slot.firstBeatSec;
    vc.beatsPerBar = slot.beatsPerBar;
    vc.jumped = cue.beats.jumped;

    if (current[s] == nullptr && outgoing[s] == nullptr) {
        playheads[s].store(-1.0f);
        return;
    }
    if (current[s] != nullptr)
        current[s]->render(voiceLeft.data(), voiceRight.data(), n, vc);
    else {
        std::fill(voiceLeft.begin(), voiceLeft.begin() + n, 0.0f);
        std::fill(voiceRight.begin(), voiceRight.begin() + n, 0.0f);
    }

    if (fadeDone[s] >= fadeFrames) {
        for (uint32_t i = 0; i < n; ++i) {
            left[i] += onRamp[i] * voiceLeft[i];
            right[i] += onRamp[i] * voiceRight[i];
        }
    } else {
        // Cross-fade from the voice it replaces, or from silence for a first voice.
        const bool fromVoice = outgoing[s] != nullptr;
        if (fromVoice)
            outgoing[s]->render(oldLeft.data(), oldRight.data(), n, vc);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t k = fadeDone[s] + i;
            // With 480 fade frames the weight runs from 1/480 to 1, then stays at 1 if the fade
            // ends inside this piece. The two weights sum to 1.
            const float w = k < fadeFrames ? static_cast<float>(k + 1) / static_cast<float>(fadeFrames) : 1.0f;
            const float oldL = fromVoice ? oldLeft[i] : 0.0f;
            const float oldR = fromVoice ? oldRight[i] : 0.0f;
            left[i] += onRamp[i] * (w * voiceLeft[i] + (1.0f - w) * oldL);
            right[i] += onRamp[i] * (w * voiceRight[i] + (1.0f - w) * oldR);
        }
        fadeDone[s] = std::min(fadeFrames, fadeDone[s] + n);
        // take() made sure the return slot was free, so the hand-back cannot fail.
        if (fadeDone[s] >= fadeFrames && fromVoice && hand[s].giveBack(outgoing[s]))
            outgoing[s] = nullptr;
    }
    playheads[s].store(current[s] != nullptr ? static_cast<float>(current[s]->playheadSec()) : -1.0f);
}

} // namespace tandro
