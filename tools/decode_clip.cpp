// decode_clip FILE: loads FILE as a clip and prints its frame count, sample
// rate and the time the load took. Used by bench/decode_bench.sh.
#include "loading/load_clip.hpp"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_clip FILE\n");
        return 2;
    }
    tandro::DecodedClip clip;
    std::string message;
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = tandro::loadClip(argv[1], clip, message);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!loaded) {
        std::fprintf(stderr, "decode_clip: %s: %s\n", argv[1], message.c_str());
        return 1;
    }
    std::printf("frames %d rate %d seconds %.3f\n", clip.frameCount, clip.sampleRate, seconds);
    return 0;
}
