#include "plugin/audition.hpp"

#include "audition/clip_rate.hpp"
#include "loading/load_clip.hpp"
#include "sync/sync_plan.hpp"

#include <cmath>
#include <functional>
#include <vector>

namespace tandro {

namespace {
// Clip beats per clock beat: the plan's folded ratio makes a clip play at the clock's tempo times
// a power of two (a 70 BPM clip against 140 plays at 70: one clip beat every two clock beats).
double beatScaleOf(double clockBpm, double clipBpm)
{
    const double stretched = clipBpm * foldedRatio(static_cast<float>(clockBpm), static_cast<float>(clipBpm));
    const double octaves = std::round(std::log2(stretched / clockBpm));
    return std::isfinite(octaves) ? std::exp2(octaves) : 1.0;
}
// The worker's clip conversion in pieces, the first ones on threads of their own while this one
// converts the last (a clip is ready in about half the time on two cores). Without a thread, a
// piece is converted here.
void runPartsAtOnce(int32_t parts, const std::function<void(int32_t)>& part)
{
    std::vector<std::thread> helpers;
    for (int32_t k = 0; k + 1 < parts; ++k) {
        try {
            helpers.emplace_back(part, k);
        } catch (...) {
            part(k);
        }
    }
    part(parts - 1);
    for (std::thread& t : helpers)
        t.join();
}
} // namespace

Audition::Audition(AuditionSources& s) : sources(s)
{
    for (int32_t i = 0; i < 2; ++i) {
        slotBpm[i].store(0.0f);
        slotFirstBeat[i].store(0.0f);
        slotBarBeats[i].store(4);
        slotSemitones[i].store(0.0f);
        playheads[i].store(-1.0f);
    }
}

Audition::~Audition()
{
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        stopping = true;
    }
    wakeUp.notify_all();
    if (worker.joinable())
        worker.join();
}

void Audition::setFormat(double sampleRate, uint32_t maxBlockFrames)
{
    if (!(sampleRate >= 8000.0 && sampleRate <= 768000.0))
        sampleRate = 48000.0;
    if (maxBlockFrames == 0 || maxBlockFrames > 65536)
        maxBlockFrames = 4096;
    std::lock_guard<std::mutex> round(roundMutex);
    if (player && sampleRate == rate && maxBlockFrames == maxBlock)
        return;
    rate = sampleRate;
    maxBlock = maxBlockFrames;
    player = std::make_unique<PairPlayer>(static_cast<int32_t>(std::lround(rate)), maxBlock);
    // The voices were built for the old player: build them again (the decoded audio stays).
    for (Prepared& p : prepared)
        p.landing = ~uint64_t{0};
}

void Audition::startWorker()
{
    std::lock_guard<std::mutex> round(roundMutex);
    if (!player)
        player = std::make_unique<PairPlayer>(static_cast<int32_t>(std::lround(rate)), maxBlock);
    if (worker.joinable())
        return;
    try {
        worker = std::thread([this] { runWorker(); });
    } catch (...) {
        // No thread: audition stays silent, everything else works.
    }
}

void Audition::wake()
{
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        woken = true;
    }
    wakeUp.notify_one();
}

void Audition::setSlotTempo(int32_t slot, float clipBpm, float firstBeatSec, int32_t beatsPerBar)
{
    slotBarBeats[slot & 1].store(beatsPerBar);
    slotBpm[slot & 1].store(clipBpm);
    slotFirstBeat[slot & 1].store(firstBeatSec);
}

void Audition::setEngine(AuditionEngine engine)
{
    engineChoice.store(static_cast<int32_t>(engine));
}

float Audition::playheadSec(int32_t slot) const noexcept
{
    // Not the player's own: another thread may read while a new audio format replaces the player.
    return playheads[slot & 1].load();
}

void Audition::process(float* left, float* right, uint32_t frames, const HostBeatInput& host,
                       const AuditionSettings& settings) noexcept
{
    if (!player)
        return;
    if (settings.on != wanted.load(std::memory_order_relaxed))
        wanted.store(settings.on);
    if (!settings.on && !player->sounding() && !wasOn) {
        PairCue idle;
        player->process(left, right, frames, idle); // only swaps in new voices
        playheads[0].store(-1.0f);
        playheads[1].store(-1.0f);
        return;
    }
    if (settings.on && !wasOn)
        clock.restart();
    wasOn = settings.on;

    for (int32_t s = 0; s < 2; ++s)
        slotSemitones[s].store(std::isfinite(settings.semitones[s]) ? settings.semitones[s] : 0.0f);

    PairCue cue;
    cue.on = settings.on;
    const float db = std::isfinite(settings.levelDb) ? settings.levelDb : -6.0f;
    cue.gain = static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
    cue.beats = clock.advance(host, settings.ownBpm, frames, rate);
    for (int32_t s = 0; s < 2; ++s) {
        const double bpm = slotBpm[s].load();
        PairCue::Slot& slot = cue.slots[s];
        if (!(bpm > 1.0))
            continue;
        slot.clipBpm = bpm;
        slot.firstBeatSec = slotFirstBeat[s].load();
        slot.beatsPerBar = slotBarBeats[s].load();
        slot.beatScale = beatScaleOf(cue.beats.bpm, bpm);
    }
    player->process(left, right, frames, cue);
    playheads[0].store(player->playheadSec(0));
    playheads[1].store(player->playheadSec(1));
}

bool Audition::waitUntilPrepared(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(wakeMutex);
    const uint64_t before = roundsUpToDate;
    woken = true;
    wakeUp.notify_one();
    // A round that starts after this call and finds everything prepared.
    return roundEnded.wait_for(lock, limit, [&] { return roundsUpToDate > before + 1 || stopping; })
           && !stopping;
}

void Audition::runWorker()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(wakeMutex);
            wakeUp.wait_for(lock, pollInterval, [&] { return woken || stopping; });
            if (stopping)
                return;
            woken = false;
        }
        bool upToDate = false;
        {
            std::lock_guard<std::mutex> round(roundMutex);
            player->collect();
            player->rearm();
            upToDate = wanted.load() && prepareRound();
        }
        {
            std::lock_guard<std::mutex> lock(wakeMutex);
            if (upToDate)
                ++roundsUpToDate;
        }
        roundEnded.notify_all();
    }
}

bool Audition::prepareRound()
{
    const AuditionEngine engine = static_cast<AuditionEngine>(engineChoice.load());
    bool upToDate = true;
    for (int32_t s = 0; s < 2; ++s) {
        Prepared& p = prepared[s];
        std::string path;
        uint64_t landing = 0;
        const bool playable = sources.auditionSource(s, p.landing, &path, &landing);
        const float semitones = slotSemitones[s].load();
        if (p.landing == landing && p.playable == playable
            && (!playable || (p.engine == engine && p.semitones == semitones)))
            continue;
        if (p.landing == landing)
            path = p.path; // the same clip for another engine or transposition
        upToDate = false;
        std::shared_ptr<const DecodedClip> clip;
        if (playable) {
            const int32_t hostRate = static_cast<int32_t>(std::lround(rate));
            if (p.clip && p.path == path && p.clip->sampleRate == hostRate) {
                clip = p.clip;
            } else {
                p.clip.reset(); // the old audio goes before the new one is decoded
                auto decoded = std::make_shared<DecodedClip>();
                std::string message;
                if (loadClip(path.c_str(), *decoded, message)) {
                    // At the host's rate, so that the stretcher's pitch scale is the transposition
                    // alone; a clip the converter cannot take plays through the stretcher's own.
                    if (decoded->sampleRate != hostRate) {
                        auto resampled = std::make_shared<DecodedClip>();
                        if (resampleClip(*decoded, hostRate, *resampled, runPartsAtOnce))
                            decoded = std::move(resampled);
                    }
                    clip = std::move(decoded);
                }
            }
        }
        player->offer(s, std::make_unique<ClipVoice>(clip, static_cast<int32_t>(std::lround(rate)), maxBlock, engine,
                                                     semitones));
        p.playable = playable;
        p.path = path;
        p.landing = landing;
        p.engine = engine;
        p.semitones = semitones;
        p.clip = std::move(clip);
    }
    // A round that changed something is followed at once by one that checks again.
    if (!upToDate)
        wake();
    return upToDate;
}

} // namespace tandro
