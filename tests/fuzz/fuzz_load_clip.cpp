// libFuzzer target: the whole loader (every reader and decoder) on an
// arbitrary file, written to a private temporary file for each input.
#include "loading/load_clip.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

const std::string& scratchPath()
{
    // The lambda runs on the first call, so later inputs reuse the one file. The descriptor is
    // closed at once because the target and the loader open the file by its path.
    static const std::string path = [] {
        char name[] = "/tmp/tandro_fuzz_load_XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0)
            std::abort();
        ::close(fd);
        return std::string(name);
    }();
    return path;
}

struct RemoveAtExit {
    ~RemoveAtExit() { ::unlink(scratchPath().c_str()); }
} removeAtExit;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Opening with "wb" empties the file, so no tail of a longer earlier input stays behind.
    FILE* file = std::fopen(scratchPath().c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    // Closing flushes the buffered bytes, which must happen before the loader opens the path.
    std::fclose(file);

    tandro::DecodedClip clip;
    std::string message;
    const bool loaded = tandro::loadClip(scratchPath().c_str(), clip, message);
    if (loaded && (!message.empty() || clip.frameCount < 1 || clip.sampleRate <= 0
                      || clip.samples.size() != static_cast<size_t>(clip.frameCount) * 2))
        std::abort();
    // A refused file must leave no half-filled clip. Testing capacity, not size, also catches a
    // buffer that was cleared but still holds its memory.
    if (!loaded && (message.empty() || clip.frameCount != 0 || clip.samples.capacity() != 0 || clip.sampleRate != 44100))
        std::abort();
    return 0;
}
