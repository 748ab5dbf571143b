// libFuzzer target: the WAV reader on an arbitrary image.
#include "loading/wav_reader.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tandro::DecodedClip clip;
    std::string message;
    const tandro::WavOutcome outcome = tandro::readWav(data, size, clip, message);
    // Samples are interleaved stereo, so 100 frames need 200 values.
    if (outcome == tandro::WavOutcome::Accepted
        && (clip.frameCount < 1 || clip.samples.size() != static_cast<size_t>(clip.frameCount) * 2 || clip.sampleRate <= 0))
        std::abort();
    // A limit failure must explain itself and leave no samples; the remaining outcomes are not
    // checked beyond not crashing.
    if (outcome == tandro::WavOutcome::LimitFailure && (message.empty() || !clip.samples.empty()))
        std::abort();
    return 0;
}
