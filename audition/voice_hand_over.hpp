// Hands a prepared voice from the worker to the audio thread, and the voice it replaces back to
// the worker to free: two pointers exchanged atomically, so the audio thread never waits and never
// frees memory.
#pragma once

#include "audition/clip_voice.hpp"

#include <atomic>

namespace tandro {

class VoiceHandOver {
public:
    VoiceHandOver() = default;
    ~VoiceHandOver()
    {
        delete retired.exchange(nullptr);
        delete incoming.exchange(nullptr);
    }
    VoiceHandOver(const VoiceHandOver&) = delete;
    VoiceHandOver& operator=(const VoiceHandOver&) = delete;

    // Worker: the next voice to play. Returns one offered earlier and not taken yet, for the
    // worker to free (null when there was none).
    ClipVoice* offer(ClipVoice* voice) { return incoming.exchange(voice); }

    // Worker: the voice the audio thread gave back, for the worker to free; null when none.
    ClipVoice* collect() { return retired.exchange(nullptr); }

    // Audio thread: the offered voice, or null. Taken only while the return slot is free, so that
    // the voice it replaces can always be given back.
    ClipVoice* take() noexcept
    {
        if (retired.load() != nullptr)
            return nullptr;
        return incoming.exchange(nullptr);
    }

    // Audio thread: gives a voice back; false while the previous one is still uncollected.
    bool giveBack(ClipVoice* voice) noexcept
    {
        ClipVoice* expected = nullptr;
        return retired.compare_exchange_strong(expected, voice);
    }

private:
    std::atomic<ClipVoice*> incoming{nullptr};
    std::atomic<ClipVoice*> retired{nullptr};
};

} // namespace tandro
