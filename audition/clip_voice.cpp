#include "audition/clip_voice.hpp"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tandro {

namespace {
using RubberBand::RubberBandStretcher;

// Input handed to the stretcher per call at most (frames); it asks for less in every mode used.
constexpr size_t feedCapacity = 8192;
// The dropped start delay is retrieved in pieces of this many frames.
constexpr size_t dropCapacity = 4096;
// A gap between the beat asked for and the beat playing wider than this restarts the voice
// there; a narrower one is closed by nudging the time ratio. 40 ms: past it a listener hears two
// beats, below it the nudge closes the gap within a beat or two.
constexpr double restartGapSec = 0.040;
// The nudge closes a gap of this many seconds' worth in about a second.
constexpr double correctionSec = 0.5;
// And never changes the playback speed by more than this fraction (no audible pitch wobble: the
// stretcher keeps pitch anyway, this only bounds how hard timing is pulled).
constexpr double maxNudge = 0.04;
// The time ratio changes in steps at least this fine: each change costs the stretcher the rounding
// it had carried, so a ratio moved every block would drift (a host's tempo ramp moves it by
// thousandths per second).
constexpr double ratioStep = 2.0e-4;
// The frames around the loop's seam that cross-fade into the audio before the loop's start, so
// the jump from the last beat back to the first does not click (about 1.5 ms at 44.1 kHz).
constexpr int64_t seamFrames = 64;
// Rounds of feed or retrieve per block before giving up on the stretcher (it never needs close
// to this; a stretcher that stops producing must not hang the audio thread).
constexpr int maxRounds = 512;

RubberBandStretcher::Options optionsFor(AuditionEngine engine)
{
    RubberBandStretcher::Options options = RubberBandStretcher::OptionProcessRealTime
                                           | RubberBandStretcher::OptionThreadingNever
                                           | RubberBandStretcher::OptionFormantPreserved;
    options |= engine == AuditionEngine::finer ? RubberBandStretcher::OptionEngineFiner
                                               : RubberBandStretcher::OptionEngineFaster;
    return options;
}

void silence(float* left, float* right, uint32_t frames)
{
    std::memset(left, 0, sizeof(float) * frames);
    std::memset(right, 0, sizeof(float) * frames);
}
} // namespace

ClipVoice::ClipVoice(std::shared_ptr<const DecodedClip> clip, int32_t rate, uint32_t maxBlockFrames,
                     AuditionEngine engine, double semitones)
    : audio(std::move(clip)), engineKind(engine), hostRate(rate > 0 ? rate : 48000),
      maxBlock(maxBlockFrames > 0 ? maxBlockFrames : 4096), shift(std::isfinite(semitones) ? semitones : 0.0)
{
    if (!audio || audio->frameCount <= 0 || audio->sampleRate <= 0)
        return;
    // The pitch scale holds the transposition and, for a clip the worker could not bring to the
    // host's rate, the step from the clip's rate to the host's.
    // It is fixed for the voice's life: the stretcher's resampler allocates when it changes.
    pitchScale = std::pow(2.0, shift / 12.0) * audio->sampleRate / hostRate;
    stretcher = std::make_unique<RubberBandStretcher>(static_cast<size_t>(audio->sampleRate), 2,
                                                      optionsFor(engine), 1.0, pitchScale);
    stretcher->setMaxProcessSize(feedCapacity);
    feedLeft.assign(feedCapacity, 0.0f);
    feedRight.assign(feedCapacity, 0.0f);
    dropBuffer.assign(2 * dropCapacity, 0.0f);
    armDrop.assign(2 * dropCapacity, 0.0f);
    armZeros.assign(feedCapacity, 0.0f);

    // Two stretchers: one plays, the other waits armed for the next restart. Restarting one in
    // place would allocate on the audio thread (its resampler sets itself up again after a reset),
    // so a restart switches to the armed one and the worker arms the other again.
    spare = std::make_unique<RubberBandStretcher>(static_cast<size_t>(audio->sampleRate), 2, optionsFor(engine),
                                                  1.0, pitchScale);
    spare->setMaxProcessSize(feedCapacity);
    arm(*stretcher);
    arm(*spare);
    spareDrop = spareArmedDrop;
    spareState.store(spareArmed);
}

ClipVoice::~ClipVoice() = default;

void ClipVoice::render(float* left, float* right, uint32_t frames, const VoiceCue& cue) noexcept
{
    VoiceCue piece = cue;
    uint32_t done = 0;
    while (done < frames) {
        const uint32_t n = std::min(frames - done, maxBlock);
        renderChunk(left + done, right + done, n, piece);
        done += n;
        piece.clipBeat += piece.clipBeatsPerSec * n / hostRate;
        piece.jumped = false;
    }
}

void ClipVoice::renderChunk(float* left, float* right, uint32_t frames, const VoiceCue& cue) noexcept
{
    if (!stretcher || !(cue.clipBpm > 0.0) || !(cue.clipBeatsPerSec > 0.0) || !std::isfinite(cue.clipBeat)) {
        silence(left, right, frames);
        playing = false;
        playhead = -1.0;
        return;
    }
    if (cue.clipBpm != gridBpm || cue.firstBeatSec != gridFirstBeatSec || cue.beatsPerBar != gridBeatsPerBar) {
        grid = loopGridOf(audio->frameCount, audio->sampleRate, cue.clipBpm, cue.firstBeatSec, cue.beatsPerBar);
        gridBpm = cue.clipBpm;
        gridFirstBeatSec = cue.firstBeatSec;
        gridBeatsPerBar = cue.beatsPerBar;
        playing = false;
    }
    if (grid.beats < 1) {
        silence(left, right, frames);
        playing = false;
        playhead = -1.0;
        return;
    }

    double gapSec = 0.0;
    if (playing && !cue.jumped) {
        const double gap = cue.clipBeat - soundingBeat;
        // The same place in the loop may be counted in another loop round: compare within one.
        const double within = gap - std::round(gap / grid.beats) * grid.beats;
        soundingBeat += gap - within;
        gapSec = within / cue.clipBeatsPerSec;
        if (!(std::fabs(gapSec) <= restartGapSec))
            playing = false;
    }

    const double nominal = static_cast<double>(hostRate) / cue.clipBeatsPerSec / grid.framesPerBeat;
    if (!playing || cue.jumped) {
        timeRatio = nominal;
        restart(cue);
    } else {
        // Behind (gap > 0): take the clip faster, a shorter ratio.
        const double nudge = std::clamp(gapSec / correctionSec, -maxNudge, maxNudge);
        const double ratio = nominal / (1.0 + nudge);
        if (std::fabs(ratio - timeRatio) > ratioStep * timeRatio) {
            stretcher->setTimeRatio(ratio);
            timeRatio = ratio;
        }
    }

    uint32_t produced = 0;
    for (int round = 0; produced < frames && round < maxRounds; ++round) {
        const int available = stretcher->available();
        if (available > 0) {
            if (toDrop > 0) {
                const size_t n = std::min({static_cast<size_t>(available), toDrop, dropCapacity});
                float* drop[2] = {dropBuffer.data(), dropBuffer.data() + dropCapacity};
                stretcher->retrieve(drop, n);
                toDrop -= n;
                continue;
            }
            const size_t n = std::min(static_cast<size_t>(available), static_cast<size_t>(frames - produced));
            float* out[2] = {left + produced, right + produced};
            produced += static_cast<uint32_t>(stretcher->retrieve(out, n));
            continue;
        }
        size_t need = stretcher->getSamplesRequired();
        feed(static_cast<uint32_t>(std::min(need > 0 ? need : size_t{256}, feedCapacity)));
    }
    if (produced < frames)
        silence(left + produced, right + produced, frames - produced);

    noteSounded(produced);
    playhead = (static_cast<double>(grid.startFrame) + beatInLoop(soundingBeat, grid.beats) * grid.framesPerBeat)
               / audio->sampleRate;
}

void ClipVoice::arm(RubberBand::RubberBandStretcher& s)
{
    // The stretcher's own alignment: this much silence before the first real frame, this much
    // output dropped, and output frame 0 is input frame 0. More silence goes in after the pad, so
    // that the stretcher works through whole chunks here (setting up everything it sets up on
    // its first chunks); what that silence adds to the output is dropped as well.
    const double ratio = armRatio.load();
    s.reset();
    s.setTimeRatio(ratio);
    size_t pad = s.getPreferredStartPad();
    const size_t delay = s.getStartDelay();
    const float* zeros[2] = {armZeros.data(), armZeros.data()};
    while (pad > 0) {
        const size_t n = std::min(pad, feedCapacity);
        s.process(zeros, n, false);
        pad -= n;
    }
    float* drop[2] = {armDrop.data(), armDrop.data() + dropCapacity};
    size_t extra = 0;
    size_t retrieved = 0;
    for (int round = 0; round < 8; ++round) {
        const size_t need = s.getSamplesRequired();
        const size_t n = std::min(need > 0 ? need : size_t{256}, feedCapacity);
        s.process(zeros, n, false);
        extra += n;
        while (s.available() > 0)
            retrieved += s.retrieve(drop, std::min(static_cast<size_t>(s.available()), dropCapacity));
    }
    const double due = static_cast<double>(delay) + static_cast<double>(extra) * ratio - static_cast<double>(retrieved);
    spareArmedDrop = due > 0.0 ? static_cast<size_t>(std::llround(due)) : 0;
}

bool ClipVoice::rearm()
{
    // The state first: while it is not "spent" the audio thread may be swapping `spare`.
    if (spareState.load(std::memory_order_acquire) != spareSpent)
        return false;
    arm(*spare);
    spareDrop = spareArmedDrop;
    spareState.store(spareArmed, std::memory_order_release);
    return true;
}

void ClipVoice::restart(const VoiceCue& cue) noexcept
{
    if (spareState.load(std::memory_order_acquire) == spareArmed) {
        std::swap(stretcher, spare);
        toDrop = spareDrop;
        spareState.store(spareSpent, std::memory_order_release);
    } else {
        // No armed stretcher (a second restart before the worker came by): restart this one in
        // place, which may allocate.
        stretcher->reset();
        size_t pad = stretcher->getPreferredStartPad();
        toDrop = stretcher->getStartDelay();
        std::fill(feedLeft.begin(), feedLeft.end(), 0.0f);
        std::fill(feedRight.begin(), feedRight.end(), 0.0f);
        const float* zeros[2] = {feedLeft.data(), feedRight.data()};
        while (pad > 0) {
            const size_t n = std::min(pad, feedCapacity);
            stretcher->process(zeros, n, false);
            pad -= n;
        }
    }
    stretcher->setTimeRatio(timeRatio);
    armRatio.store(timeRatio);
    const double framesIn = beatInLoop(cue.clipBeat, grid.beats) * grid.framesPerBeat;
    feedFrame = static_cast<int64_t>(std::floor(framesIn + 0.5));
    if (feedFrame >= grid.lengthFrames)
        feedFrame = 0;
    soundingBeat = cue.clipBeat;
    fedFirst = 0;
    fedCount = 0;
    playing = true;
}

void ClipVoice::noteFed(uint32_t frames) noexcept
{
    const FedSpan span{static_cast<double>(frames) * timeRatio, 1.0 / timeRatio};
    if (fedCount > 0) {
        FedSpan& last = fedSpans[(fedFirst + fedCount - 1) % fedSpanCapacity];
        if (last.inputPerOutput == span.inputPerOutput || fedCount == fedSpanCapacity) {
            // Same ratio, or no room: one span (a full list only merges ratios a hair apart).
            const double total = last.outputFrames + span.outputFrames;
            last.inputPerOutput = (last.outputFrames * last.inputPerOutput + span.outputFrames * span.inputPerOutput) / total;
            last.outputFrames = total;
            return;
        }
    }
    fedSpans[(fedFirst + fedCount) % fedSpanCapacity] = span;
    ++fedCount;
}

void ClipVoice::noteSounded(uint32_t frames) noexcept
{
    double left = frames;
    while (left > 0.0 && fedCount > 0) {
        FedSpan& span = fedSpans[fedFirst];
        const double take = std::min(left, span.outputFrames);
        soundingBeat += take * span.inputPerOutput / grid.framesPerBeat;
        span.outputFrames -= take;
        left -= take;
        if (span.outputFrames <= 1e-9) {
            fedFirst = (fedFirst + 1) % fedSpanCapacity;
            --fedCount;
        }
    }
    // Output beyond what the spans account for (rounding inside the stretcher): at today's ratio.
    soundingBeat += left / (timeRatio * grid.framesPerBeat);
}

void ClipVoice::feed(uint32_t frames) noexcept
{
    const float* samples = audio->samples.data();
    const int64_t clipFrames = audio->frameCount;
    auto sampleAt = [&](int64_t frame, int channel) -> float {
        return frame >= 0 && frame < clipFrames ? samples[2 * frame + channel] : 0.0f;
    };
    const int64_t seam = std::min(seamFrames, grid.lengthFrames / 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const int64_t frame = grid.startFrame + feedFrame;
        float l = sampleAt(frame, 0);
        float r = sampleAt(frame, 1);
        const int64_t toEnd = grid.lengthFrames - feedFrame;
        const int64_t before = grid.startFrame - toEnd;
        if (toEnd <= seam && grid.startFrame >= seam) {
            // Fade into what leads up to the loop's start, which plays right after the seam. A
            // loop from the clip's very start has nothing before it: its own end leads into it.
            const float w = static_cast<float>(seam - toEnd + 1) / static_cast<float>(seam + 1);
            l = l * (1.0f - w) + sampleAt(before, 0) * w;
            r = r * (1.0f - w) + sampleAt(before, 1) * w;
        }
        feedLeft[i] = l;
        feedRight[i] = r;
        if (++feedFrame >= grid.lengthFrames)
            feedFrame = 0;
    }
    const float* in[2] = {feedLeft.data(), feedRight.data()};
    stretcher->process(in, frames, false);
    noteFed(frames);
}

} // namespace tandro
