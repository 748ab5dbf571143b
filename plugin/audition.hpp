// Audition of the synced pair inside the plug-in: each slot's clip decoded and stretched to the
// plan, played on the host's beat (or on a clock of its own when the transport does not roll).
//
// Threads: process() runs on the audio thread and only reads atomics and the player. A worker
// thread of this class, started by startWorker() from a non-real-time thread, decodes the clips
// and builds the voices, but only while audition is on: an instance that never switched it on
// holds no audio, and clips loaded while it is off are decoded when it is switched on again. A voice's transposition is fixed when it is built (changing it on the audio
// thread would allocate), so a new transposition brings a new voice, cross-faded in. The worker
// looks for work when woken and every pollInterval, since the audio thread,
// where a host's parameter change arrives, must not wake it with a system call.
// Locks: roundMutex (a worker round, setFormat) is taken before the sources' own locks; the
// sources may call wake() under theirs.
#pragma once

#include "audition/beat_clock.hpp"
#include "audition/clip_voice.hpp"
#include "audition/pair_player.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tandro {

// Where audition finds the clips: the plug-in's slots.
class AuditionSources {
public:
    virtual ~AuditionSources() = default;
    // A count that changes whenever another clip lands in the slot or it empties, and, when it is
    // not `knownLanding`, the path of the clip to play (nothing is copied while nothing changed,
    // so that polling allocates nothing). False when the slot holds nothing to play. Worker thread.
    virtual bool auditionSource(int32_t slot, uint64_t knownLanding, std::string* path, uint64_t* landing) = 0;
};

// The parameters one block plays with.
struct AuditionSettings {
    bool on = false;
    float levelDb = -6.0f;
    float ownBpm = 120.0f;       // the clock's tempo while the host's transport does not roll
    float semitones[2] = {0.0f, 0.0f};
};

class Audition {
public:
    static constexpr std::chrono::milliseconds pollInterval{50};

    explicit Audition(AuditionSources& sources);
    ~Audition(); // stops the worker
    Audition(const Audition&) = delete;
    Audition& operator=(const Audition&) = delete;

    // The audio format; the player is rebuilt when it changes. Not while process() may run.
    void setFormat(double sampleRate, uint32_t maxBlockFrames);
    // Starts the worker if it is not running. Non-real-time threads.
    void startWorker();
    // Asks the worker to look for work now. Non-real-time threads.
    void wake();

    // Any thread: the tempo, first beat and bar the slot's clip plays by (0 BPM: nothing to play).
    void setSlotTempo(int32_t slot, float clipBpm, float firstBeatSec, int32_t beatsPerBar = 4);
    // Any thread: the stretcher's engine for voices built from now on.
    void setEngine(AuditionEngine engine);

    // Audio thread: adds the pair into the output.
    void process(float* left, float* right, uint32_t frames, const HostBeatInput& host,
                 const AuditionSettings& settings) noexcept;

    // Any thread: where the slot's clip is playing, seconds; negative when it is not.
    float playheadSec(int32_t slot) const noexcept;

    // Waits until audition is on and the worker has built a voice for what each slot holds now,
    // at most `limit`; wakes the worker first. For tests and tools.
    bool waitUntilPrepared(std::chrono::milliseconds limit);

private:
    struct Prepared {
        bool playable = false;
        std::string path;
        uint64_t landing = ~uint64_t{0};
        AuditionEngine engine = AuditionEngine::faster;
        float semitones = 0.0f;
        std::shared_ptr<const DecodedClip> clip;
    };

    void runWorker();
    bool prepareRound(); // true when every slot is up to date; roundMutex held

    AuditionSources& sources;

    // Audio thread state (and setFormat's, while no audio runs).
    std::unique_ptr<PairPlayer> player;
    BeatClock clock;
    bool wasOn = false;
    double rate = 48000.0;
    uint32_t maxBlock = 4096;

    // Shared through atomics.
    std::atomic<float> slotBpm[2];
    std::atomic<float> slotFirstBeat[2];
    std::atomic<int32_t> slotBarBeats[2];
    std::atomic<float> slotSemitones[2];       // the audio thread's latest, for the worker
    std::atomic<float> playheads[2];           // the player's, copied after each block
    std::atomic<int32_t> engineChoice{static_cast<int32_t>(AuditionEngine::faster)};
    std::atomic<bool> wanted{false};       // audition is on: the worker keeps the voices up to date

    // The worker.
    std::mutex roundMutex;           // a round of preparing; guards `prepared` and the player's offers
    Prepared prepared[2];
    std::mutex wakeMutex;            // guards the three below
    std::condition_variable wakeUp;  // worker waits: woken, stopping
    std::condition_variable roundEnded;
    bool woken = false;
    bool stopping = false;
    uint64_t roundsUpToDate = 0;     // rounds that found every slot prepared
    std::thread worker;
};

} // namespace tandro
