// libFuzzer target: the AIFF reader on an arbitrary image.
#include "loading/aiff_reader.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tandro::DecodedClip clip;
    std::string message;
    const bool read = tandro::readAiff(data, size, clip, message);
    if (read && (clip.frameCount < 1 || clip.samples.size() != static_cast<size_t>(clip.frameCount) * 2 || clip.sampleRate <= 0))
        std::abort();
    if (!read && (message.empty() || !clip.samples.empty()))
        std::abort();
    return 0;
}
