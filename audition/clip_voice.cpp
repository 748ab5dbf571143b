#include "audition/clip_voice.hpp"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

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
// A restart's fill drops this many of its stretcher's output frames per frame played: the fill
// costs about three times a block's usual work per block, and the new place's stretched sound
// takes over after a third of the fill (about 30 ms for the faster engine at 48 kHz).
constexpr double fillPace = 3.0;
// The new take is fed this many of its stretcher's start pads of the clip before the new place,
// so that every window of its first output sees the music (a window over a step from silence to
// the clip would sound as a click). Two pads: a whole window.
constexpr size_t prerollPads = 2;
// The stretched sound is held under the clip's own level at the place it carries, with this much
// headroom (a factor): a stretcher smears an attack over its window, and the finer engine's long
// one sounds a faint swell up to 30 ms ahead of a drum hit out of silence, heard (and found by an
// onset detector) as the hit coming early. Within the headroom the stretched sound passes as it is.
constexpr float holdHeadroom = 2.0f;
// The clip's level is taken in pieces of this many frames, and a place's level is the loudest of
// the 25 ms before it (a whole period of the lowest bass) and of the 2 ms after it (the lock's
// own tolerance: an attack that is due is never held back).
constexpr int64_t envelopeFrames = 64;
constexpr double envelopeBeforeSec = 0.025;
constexpr double envelopeAfterSec = 0.002;
// The hold's gain is worked out for pieces of this many output frames and moves linearly across each.
constexpr uint32_t holdPiece = 32;
// Rounds of feed or retrieve per block before giving up on the stretcher (it never needs close
// to this; a stretcher that stops producing must not hang the audio thread).
constexpr int maxRounds = 512;
// Every stretcher waits for its restart armed at this time ratio.
constexpr double armedRatio = 1.0;

RubberBandStretcher::Options optionsFor(AuditionEngine engine)
{
    RubberBandStretcher::Options options = RubberBandStretcher::OptionProcessRealTime
                                           | RubberBandStretcher::OptionThreadingNever
                                           | RubberBandStretcher::OptionFormantPreserved;
    // The faster engine's standard window spreads a drum hit's attack over the window before it:
    // heard (and found by an onset detector) 10 to 20 ms early, a flam against the host's beat.
    // Its short window keeps attacks within a few ms.
    options |= engine == AuditionEngine::finer ? RubberBandStretcher::OptionEngineFiner
                                               : RubberBandStretcher::OptionEngineFaster | RubberBandStretcher::OptionWindowShort;
    return options;
}

constexpr float quarterTurn = 1.5707963f;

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
    fadeFrames = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(restartFadeSec * hostRate)));
    feedLeft.assign(feedCapacity, 0.0f);
    feedRight.assign(feedCapacity, 0.0f);
    dropBuffer.assign(2 * dropCapacity, 0.0f);
    mixLeft.assign(maxBlock, 0.0f);
    mixRight.assign(maxBlock, 0.0f);
    armDrop.assign(2 * dropCapacity, 0.0f);
    armZeros.assign(feedCapacity, 0.0f);

    const int64_t pieces = (audio->frameCount + envelopeFrames - 1) / envelopeFrames;
    std::vector<float> loudest(static_cast<size_t>(pieces), 0.0f);
    for (int64_t i = 0; i < 2 * static_cast<int64_t>(audio->frameCount); ++i) {
        float& l = loudest[static_cast<size_t>(i / 2 / envelopeFrames)];
        l = std::max(l, std::fabs(audio->samples[static_cast<size_t>(i)]));
    }
    const int64_t before = static_cast<int64_t>(std::ceil(envelopeBeforeSec * audio->sampleRate / envelopeFrames));
    const int64_t after = static_cast<int64_t>(std::ceil(envelopeAfterSec * audio->sampleRate / envelopeFrames));
    envelope.assign(static_cast<size_t>(pieces), 0.0f);
    for (int64_t p = 0; p < pieces; ++p) {
        float e = 0.0f;
        for (int64_t q = std::max<int64_t>(0, p - before); q <= std::min(pieces - 1, p + after); ++q)
            e = std::max(e, loudest[static_cast<size_t>(q)]);
        envelope[static_cast<size_t>(p)] = e;
    }

    // The first take holds the second stretcher, armed too, until the first start lets it go: a
    // restart right after that start (the host starting to roll) finds it ready.
    for (auto* s : {&takes[0].stretcher, &spare}) {
        *s = std::make_unique<RubberBandStretcher>(static_cast<size_t>(audio->sampleRate), 2, optionsFor(engine), 1.0,
                                                   pitchScale);
        (*s)->setMaxProcessSize(feedCapacity);
    }
    retimedInput = measureRetimedInput(*spare);
    Armed armed;
    for (auto* s : {&takes[0].stretcher, &spare})
        armed = arm(**s);
    takes[0].timeRatio = armedRatio;
    liveArmedUnused = true;
    spareDrop = armed.drop;
    sparePad = armed.pad;
    spareState.store(spareArmed);
}

ClipVoice::~ClipVoice() = default;

void ClipVoice::render(float* left, float* right, uint32_t frames, const VoiceCue& cue) noexcept
{
    fedLastRender = 0;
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
    const bool cued = cue.clipBpm > 0.0 && cue.clipBeatsPerSec > 0.0 && std::isfinite(cue.clipBeat);
    if (!spare && !takes[0].stretcher && !takes[1].stretcher)
        return silence(left, right, frames);
    if (cued && (cue.clipBpm != gridBpm || cue.firstBeatSec != gridFirstBeatSec || cue.beatsPerBar != gridBeatsPerBar)) {
        grid = loopGridOf(audio->frameCount, audio->sampleRate, cue.clipBpm, cue.firstBeatSec, cue.beatsPerBar);
        gridBpm = cue.clipBpm;
        gridFirstBeatSec = cue.firstBeatSec;
        gridBeatsPerBar = cue.beatsPerBar;
        ++gridSerial;
    }
    if (!cued || grid.beats < 1) {
        stopSounding();
        silence(left, right, frames);
        playhead = -1.0;
        return;
    }

    if (filling && fillElapsed >= fillLead)
        goLive();

    // Whether the live take plays where the cue wants it, and how far off it is.
    bool wanted = !sounding || cue.jumped || liveSerial != gridSerial;
    double gapSec = 0.0;
    if (!filling && !wanted) {
        Take& t = takes[live];
        const double gap = cue.clipBeat - t.soundingBeat;
        // The same place in the loop may be counted in another loop round: compare within one.
        const double within = gap - std::round(gap / t.grid.beats) * t.grid.beats;
        t.soundingBeat += gap - within;
        gapSec = within / cue.clipBeatsPerSec;
        wanted = !(std::fabs(gapSec) <= restartGapSec);
    }
    // A restart waits for the one under way, and for the worker to have armed the other stretcher
    // (the take in place plays on meanwhile).
    if (wanted && !filling && !bridgeFading && spareState.load(std::memory_order_acquire) == spareArmed)
        startFill(cue, frames);

    if (filling) {
        renderBridge(left, right, frames);
        // The bridge fades in, from the place that sounded before or from silence.
        const uint32_t fadeFrom = oldFadeDone;
        uint32_t oldFrames = 0;
        if (oldFading)
            oldFrames = pull(takes[live], mixLeft.data(), mixRight.data(), frames);
        for (uint32_t i = 0; i < frames; ++i) {
            // Equal power: the two places are unrelated sounds.
            const float x = fadeShare(fadeFrom + i);
            const float in = std::sin(quarterTurn * x);
            const float out = std::cos(quarterTurn * x);

            const float oldL = i < oldFrames ? mixLeft[i] : 0.0f;
            const float oldR = i < oldFrames ? mixRight[i] : 0.0f;
            left[i] = in * left[i] + out * oldL;
            right[i] = in * right[i] + out * oldR;
        }
        oldFadeDone = std::min(fadeFrames, oldFadeDone + frames);
        if (oldFading && oldFadeDone >= fadeFrames) {
            oldFading = false;
            giveBackSpare(takes[live]);
        }
        stepFill(frames);
        fillElapsed += frames;
        playhead = (static_cast<double>(bridgeGrid.startFrame) + bridgeFrame) / audio->sampleRate;
        return;
    }

    Take& t = takes[live];
    uint32_t produced = 0;
    if (sounding) {
        const double nominal = static_cast<double>(hostRate) / cue.clipBeatsPerSec / t.grid.framesPerBeat;
        // Behind (gap > 0): take the clip faster, a shorter ratio. Not while a restart waits.
        const double nudge = wanted ? 0.0 : std::clamp(gapSec / correctionSec, -maxNudge, maxNudge);
        const double ratio = nominal / (1.0 + nudge);
        if (std::fabs(ratio - t.timeRatio) > ratioStep * t.timeRatio)
            setRatio(t, ratio);
        const double fromBeat = t.soundingBeat;
        produced = pull(t, left, right, frames);
        holdUnderClip(t, left, right, produced, fromBeat);
    }
    if (produced < frames)
        silence(left + produced, right + produced, frames - produced);
    if (bridgeFading) {
        renderBridge(mixLeft.data(), mixRight.data(), frames);
        for (uint32_t i = 0; i < frames; ++i) {
            // Equal gain: the same music, stretched and not.
            const float w = fadeShare(bridgeFadeDone + i);
            left[i] = w * left[i] + (1.0f - w) * mixLeft[i];
            right[i] = w * right[i] + (1.0f - w) * mixRight[i];
        }
        bridgeFadeDone = std::min(fadeFrames, bridgeFadeDone + frames);
        bridgeFading = bridgeFadeDone < fadeFrames;
    }
    playhead = sounding ? (static_cast<double>(t.grid.startFrame)
                           + beatInLoop(t.soundingBeat, t.grid.beats) * t.grid.framesPerBeat)
                              / audio->sampleRate
                        : -1.0;
}

float ClipVoice::fadeShare(uint32_t k) const noexcept
{
    // Smooth at both ends (a fade that starts or stops with a slope is a kink in the sound).
    const float x = k < fadeFrames ? static_cast<float>(k + 1) / static_cast<float>(fadeFrames + 1) : 1.0f;
    return 0.5f - 0.5f * std::cos(2.0f * quarterTurn * x);
}

void ClipVoice::startFill(const VoiceCue& cue, uint32_t frames) noexcept
{
    Take& f = takes[1 - live];
    f.stretcher = std::move(spare);
    spareState.store(spareInUse, std::memory_order_relaxed);
    f.grid = grid;
    f.timeRatio = armedRatio;
    f.toDrop = spareDrop;
    f.fedFirst = 0;
    f.fedCount = 0;
    setRatio(f, static_cast<double>(hostRate) / cue.clipBeatsPerSec / grid.framesPerBeat);
    const size_t prerollIn = prerollPads * sparePad;
    fillPrerollLeft = static_cast<size_t>(std::llround(static_cast<double>(prerollIn) * f.timeRatio));
    fillDropTotal = spareDrop + fillPrerollLeft;
    fillDropped = 0;
    // The take starts to sound at a block's start (blocks of this size), after its share of the
    // fill and never before the bridge has faded in. The fill waits while the take that sounded
    // fades out (it is pulled for those blocks), so that no block does both.
    const int64_t n = frames;
    fillHold = sounding ? (static_cast<int64_t>(fadeFrames) + n - 1) / n * n : 0;
    const int64_t lead = std::max<int64_t>(fillHold + static_cast<int64_t>(std::ceil(fillDropTotal / fillPace)), fadeFrames);
    fillLead = (lead + n - 1) / n * n;
    fillElapsed = 0;
    const double startBeat = cue.clipBeat + cue.clipBeatsPerSec * static_cast<double>(fillLead) / hostRate
                             - static_cast<double>(prerollIn) / grid.framesPerBeat;
    f.feedFrame = static_cast<int64_t>(std::floor(beatInLoop(startBeat, grid.beats) * grid.framesPerBeat + 0.5));
    if (f.feedFrame >= grid.lengthFrames)
        f.feedFrame = 0;
    f.soundingBeat = startBeat;
    liveSerial = gridSerial;

    bridgeGrid = grid;
    bridgeFrame = beatInLoop(cue.clipBeat, grid.beats) * grid.framesPerBeat;
    if (!(bridgeFrame >= 0.0 && bridgeFrame < static_cast<double>(grid.lengthFrames)))
        bridgeFrame = 0.0;
    bridgeStep = pitchScale;
    bridgeFading = false;
    oldFading = sounding;
    oldFadeDone = 0;
    if (!oldFading && liveArmedUnused && takes[live].stretcher) {
        // Armed as the spare was and never fed: the spare at once, with the same alignment.
        spare = std::move(takes[live].stretcher);
        spareState.store(spareArmed, std::memory_order_release);
    } else if (!oldFading) {
        giveBackSpare(takes[live]);
    }
    liveArmedUnused = false;
    sounding = false;
    filling = true;
}

void ClipVoice::stepFill(uint32_t frames) noexcept
{
    // Drop the start delay in step with the frames played, so that it is gone by the lead.
    Take& f = takes[1 - live];
    const double share = static_cast<double>(fillElapsed + frames - fillHold) / static_cast<double>(fillLead - fillHold);
    if (share <= 0.0)
        return;
    const size_t target = std::min(fillDropTotal, static_cast<size_t>(std::ceil(fillDropTotal * share)));
    if (target <= fillDropped)
        return;
    // The start delay first, then the output of the run-up to the new place.
    const size_t want = target - fillDropped;
    const size_t delay = std::min(want, f.toDrop);
    dropOutput(f, delay, false);
    const size_t runUp = std::min(want - delay, fillPrerollLeft);
    dropOutput(f, runUp, true);
    fillPrerollLeft -= runUp;
    fillDropped = target;
}

void ClipVoice::goLive() noexcept
{
    Take& f = takes[1 - live];
    dropOutput(f, f.toDrop, false);
    dropOutput(f, fillPrerollLeft, true);
    fillPrerollLeft = 0;
    // Blocks of another size than the restart's went past the planned start: skip what they played.
    if (fillElapsed > fillLead)
        dropOutput(f, static_cast<size_t>(fillElapsed - fillLead), true);
    if (oldFading) {
        oldFading = false;
        giveBackSpare(takes[live]);
    }
    live = 1 - live;
    filling = false;
    sounding = true;
    bridgeFading = true;
    bridgeFadeDone = 0;
}

void ClipVoice::stopSounding() noexcept
{
    if (filling) {
        // The take being filled is let go; the one that sounded stays for the next restart.
        filling = false;
        oldFading = false;
        Take& f = takes[1 - live];
        if (takes[live].stretcher)
            giveBackSpare(f);
        else
            live = 1 - live;
    }
    sounding = false;
    bridgeFading = false;
}

void ClipVoice::giveBackSpare(Take& t) noexcept
{
    if (!t.stretcher)
        return;
    spare = std::move(t.stretcher);
    spareState.store(spareSpent, std::memory_order_release);
}

uint32_t ClipVoice::pull(Take& t, float* left, float* right, uint32_t frames) noexcept
{
    uint32_t produced = 0;
    for (int round = 0; produced < frames && round < maxRounds; ++round) {
        const int available = t.stretcher->available();
        if (available > 0) {
            if (t.toDrop > 0) {
                const size_t n = std::min({static_cast<size_t>(available), t.toDrop, dropCapacity});
                float* drop[2] = {dropBuffer.data(), dropBuffer.data() + dropCapacity};
                t.stretcher->retrieve(drop, n);
                t.toDrop -= n;
                continue;
            }
            const size_t n = std::min(static_cast<size_t>(available), static_cast<size_t>(frames - produced));
            float* out[2] = {left + produced, right + produced};
            produced += static_cast<uint32_t>(t.stretcher->retrieve(out, n));
            continue;
        }
        const size_t need = t.stretcher->getSamplesRequired();
        feed(t, static_cast<uint32_t>(std::min(need > 0 ? need : size_t{256}, feedCapacity)));
    }
    noteSounded(t, produced);
    return produced;
}

void ClipVoice::dropOutput(Take& t, size_t frames, bool sounded) noexcept
{
    for (int round = 0; frames > 0 && round < maxRounds; ++round) {
        const int available = t.stretcher->available();
        if (available > 0) {
            const size_t n = std::min({static_cast<size_t>(available), frames, dropCapacity});
            float* drop[2] = {dropBuffer.data(), dropBuffer.data() + dropCapacity};
            const size_t got = t.stretcher->retrieve(drop, n);
            frames -= got;
            if (sounded)
                noteSounded(t, static_cast<uint32_t>(got));
            else
                t.toDrop -= std::min(t.toDrop, got);
            continue;
        }
        const size_t need = t.stretcher->getSamplesRequired();
        feed(t, static_cast<uint32_t>(std::min(need > 0 ? need : size_t{256}, feedCapacity)));
    }
}

ClipVoice::Armed ClipVoice::arm(RubberBand::RubberBandStretcher& s)
{
    // The stretcher's own alignment: this much silence before the first real frame, this much
    // output dropped, and output frame 0 is input frame 0. More silence goes in after the pad, so
    // that the stretcher works through whole chunks here (setting up everything it sets up on
    // its first chunks); what that silence adds to the output is dropped as well.
    // Armed at one ratio whatever the next restart needs, and retimed there (see setRatio): the
    // faster engine places its start less exactly when armed at another ratio than 1.
    const double ratio = armedRatio;
    s.reset();
    s.setTimeRatio(ratio);
    Armed armed;
    size_t pad = s.getPreferredStartPad();
    armed.pad = pad;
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
    armed.drop = due > 0.0 ? static_cast<size_t>(std::llround(due)) : 0;
    return armed;
}

double ClipVoice::measureRetimedInput(RubberBand::RubberBandStretcher& s)
{
    // A stretcher does not turn input into output as it is fed: what it has not read yet when
    // the time ratio changes comes out at the new ratio. How much that is depends on the engine,
    // rate and pitch, not on the music, so it is measured on silence and one click: armed as
    // always and played at another ratio, how late the click comes. Once per kind of stretcher:
    // it costs a few tenths of a second of stretching.
    struct Known {
        AuditionEngine engine;
        int32_t rate;
        double pitch;
        double input;
    };
    static std::mutex knownLock;
    static std::vector<Known> known;
    const std::lock_guard<std::mutex> hold(knownLock);
    for (const Known& k : known)
        if (k.engine == engineKind && k.rate == audio->sampleRate && k.pitch == pitchScale)
            return k.input;

    constexpr double playedAt = 1.25;
    std::vector<float> out;
    auto clickLateness = [&]() {
        const Armed armed = arm(s);
        s.setTimeRatio(playedAt);
        // The click comes well after what the stretcher held when the ratio changed.
        const size_t clickAt = 2 * armed.pad + 256;
        const size_t clickFrames = 96;
        const double expected = static_cast<double>(armed.drop) + static_cast<double>(clickAt) * playedAt;
        const size_t wanted = static_cast<size_t>(expected) + 4 * armed.pad + 4096;
        out.clear();
        size_t fed = 0;
        float* drop[2] = {armDrop.data(), armDrop.data() + dropCapacity};
        for (int round = 0; out.size() < wanted && round < 4 * maxRounds; ++round) {
            const size_t need = s.getSamplesRequired();
            const size_t n = std::min(need > 0 ? need : size_t{256}, feedCapacity);
            for (size_t i = 0; i < n; ++i) {
                const size_t at = fed + i;
                const double k = static_cast<double>(at) - static_cast<double>(clickAt);
                feedLeft[i] = at >= clickAt && at < clickAt + clickFrames
                                  ? static_cast<float>(0.5 * std::sin(0.3 * k) * std::exp(-k / 24.0))
                                  : 0.0f;
            }
            const float* in[2] = {feedLeft.data(), feedLeft.data()};
            s.process(in, n, false);
            fed += n;
            while (s.available() > 0) {
                const size_t got = s.retrieve(drop, std::min(static_cast<size_t>(s.available()), dropCapacity));
                out.insert(out.end(), armDrop.begin(), armDrop.begin() + static_cast<std::ptrdiff_t>(got));
            }
        }
        float peak = 0.0f;
        for (float v : out)
            peak = std::max(peak, std::fabs(v));
        size_t at = 0;
        while (at < out.size() && !(std::fabs(out[at]) >= 0.25f * peak && peak > 0.0f))
            ++at;
        // No click came out (a stretcher that does not behave as this one does): count nothing.
        return at < out.size() ? static_cast<double>(at) - expected : 0.0;
    };
    const double input = std::max(0.0, clickLateness() / (playedAt - armedRatio));
    std::fill(feedLeft.begin(), feedLeft.end(), 0.0f);
    known.push_back(Known{engineKind, audio->sampleRate, pitchScale, input});
    return input;
}

void ClipVoice::setRatio(Take& t, double ratio) noexcept
{
    // The input the stretcher has not read yet comes out at the new ratio: count it so, newest
    // first, or what sounds drifts from what is counted by that input times the change (tens of
    // milliseconds for the finer engine started at another ratio than it was armed at). Past the
    // spans it is the silence fed when it was armed, whose output is dropped.
    double left = retimedInput;
    for (size_t k = t.fedCount; k > 0 && left > 0.0; --k) {
        FedSpan& span = t.fedSpans[(t.fedFirst + k - 1) % fedSpanCapacity];
        const double input = span.outputFrames * span.inputPerOutput;
        if (!(input > 0.0))
            continue;
        const double moved = std::min(left, input);
        const double output = span.outputFrames + moved * (ratio - 1.0 / span.inputPerOutput);
        if (output > 0.0) {
            span.outputFrames = output;
            span.inputPerOutput = input / output;
        }
        left -= moved;
    }
    if (left > 0.0 && t.toDrop > 0) {
        const double due = static_cast<double>(t.toDrop) + left * (ratio - t.timeRatio);
        t.toDrop = due > 0.0 ? static_cast<size_t>(std::llround(due)) : 0;
    }
    t.stretcher->setTimeRatio(ratio);
    t.timeRatio = ratio;
}

bool ClipVoice::rearm()
{
    // The state first: while it is not "spent" the audio thread may be using `spare`.
    if (spareState.load(std::memory_order_acquire) != spareSpent)
        return false;
    const Armed armed = arm(*spare);
    spareDrop = armed.drop;
    sparePad = armed.pad;
    spareState.store(spareArmed, std::memory_order_release);
    return true;
}

void ClipVoice::noteFed(Take& t, uint32_t frames) noexcept
{
    const FedSpan span{static_cast<double>(frames) * t.timeRatio, 1.0 / t.timeRatio};
    if (t.fedCount > 0) {
        FedSpan& last = t.fedSpans[(t.fedFirst + t.fedCount - 1) % fedSpanCapacity];
        if (last.inputPerOutput == span.inputPerOutput || t.fedCount == fedSpanCapacity) {
            // Same ratio, or no room: one span (a full list only merges ratios a hair apart).
            const double total = last.outputFrames + span.outputFrames;
            last.inputPerOutput = (last.outputFrames * last.inputPerOutput + span.outputFrames * span.inputPerOutput) / total;
            last.outputFrames = total;
            return;
        }
    }
    t.fedSpans[(t.fedFirst + t.fedCount) % fedSpanCapacity] = span;
    ++t.fedCount;
}

void ClipVoice::noteSounded(Take& t, uint32_t frames) noexcept
{
    double left = frames;
    while (left > 0.0 && t.fedCount > 0) {
        FedSpan& span = t.fedSpans[t.fedFirst];
        const double take = std::min(left, span.outputFrames);
        t.soundingBeat += take * span.inputPerOutput / t.grid.framesPerBeat;
        span.outputFrames -= take;
        left -= take;
        if (span.outputFrames <= 1e-9) {
            t.fedFirst = (t.fedFirst + 1) % fedSpanCapacity;
            --t.fedCount;
        }
    }
    // Output beyond what the spans account for (rounding inside the stretcher): at today's ratio.
    t.soundingBeat += left / (t.timeRatio * t.grid.framesPerBeat);
}

float ClipVoice::loopSample(const LoopGrid& g, int64_t frameInLoop, int channel) const noexcept
{
    const float* samples = audio->samples.data();
    const int64_t clipFrames = audio->frameCount;
    auto sampleAt = [&](int64_t frame) -> float {
        return frame >= 0 && frame < clipFrames ? samples[2 * frame + channel] : 0.0f;
    };
    float v = sampleAt(g.startFrame + frameInLoop);
    const int64_t seam = std::min(seamFrames, g.lengthFrames / 4);
    const int64_t toEnd = g.lengthFrames - frameInLoop;
    if (toEnd <= seam && g.startFrame >= seam) {
        // Fade into what leads up to the loop's start, which plays right after the seam. A
        // loop from the clip's very start has nothing before it: its own end leads into it.
        const float w = static_cast<float>(seam - toEnd + 1) / static_cast<float>(seam + 1);
        v = v * (1.0f - w) + sampleAt(g.startFrame - toEnd) * w;
    }
    return v;
}

void ClipVoice::feed(Take& t, uint32_t frames) noexcept
{
    for (uint32_t i = 0; i < frames; ++i) {
        feedLeft[i] = loopSample(t.grid, t.feedFrame, 0);
        feedRight[i] = loopSample(t.grid, t.feedFrame, 1);
        if (++t.feedFrame >= t.grid.lengthFrames)
            t.feedFrame = 0;
    }
    const float* in[2] = {feedLeft.data(), feedRight.data()};
    t.stretcher->process(in, frames, false);
    noteFed(t, frames);
    fedLastRender += frames;
}

void ClipVoice::holdUnderClip(const Take& t, float* left, float* right, uint32_t frames, double fromBeat) noexcept
{
    // Output louder than the clip around the place it carries, by more than the headroom, is
    // the stretcher's smear, not the music: it is brought down to that level.
    if (frames == 0 || envelope.empty())
        return;
    const double beatsPerFrame = (t.soundingBeat - fromBeat) / frames;
    const int64_t pieces = static_cast<int64_t>(envelope.size());
    for (uint32_t at = 0; at < frames; at += holdPiece) {
        const uint32_t n = std::min(holdPiece, frames - at);
        const double beat = fromBeat + beatsPerFrame * (at + 0.5 * n);
        const double clipFrame = t.grid.startFrame + beatInLoop(beat, t.grid.beats) * t.grid.framesPerBeat;
        const int64_t piece = std::clamp<int64_t>(static_cast<int64_t>(clipFrame) / envelopeFrames, 0, pieces - 1);
        const float allowed = holdHeadroom * envelope[static_cast<size_t>(piece)];
        float loudest = 0.0f;
        for (uint32_t i = at; i < at + n; ++i)
            loudest = std::max({loudest, std::fabs(left[i]), std::fabs(right[i])});
        const float target = loudest > allowed ? allowed / loudest : 1.0f;
        if (holdGain == 1.0f && target == 1.0f)
            continue;
        const float step = (target - holdGain) / static_cast<float>(n);
        for (uint32_t i = 0; i < n; ++i) {
            const float g = holdGain + step * static_cast<float>(i + 1);
            left[at + i] *= g;
            right[at + i] *= g;
        }
        holdGain = target;
    }
}

void ClipVoice::renderBridge(float* left, float* right, uint32_t frames) noexcept
{
    // The clip read straight, at the voice's pitch: in place at once and nearly free, only not
    // stretched (over a few tens of milliseconds its timing drifts by the stretch, a few ms).
    const double length = static_cast<double>(bridgeGrid.lengthFrames);
    for (uint32_t i = 0; i < frames; ++i) {
        const int64_t at = static_cast<int64_t>(bridgeFrame);
        const float frac = static_cast<float>(bridgeFrame - static_cast<double>(at));
        const int64_t next = at + 1 < bridgeGrid.lengthFrames ? at + 1 : 0;
        left[i] = loopSample(bridgeGrid, at, 0) * (1.0f - frac) + loopSample(bridgeGrid, next, 0) * frac;
        right[i] = loopSample(bridgeGrid, at, 1) * (1.0f - frac) + loopSample(bridgeGrid, next, 1) * frac;
        bridgeFrame += bridgeStep;
        if (bridgeFrame >= length)
            bridgeFrame -= length;
    }
}

} // namespace tandro
