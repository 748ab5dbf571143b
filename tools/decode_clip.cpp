// decode_clip [--samples-hash] FILE: loads FILE as a clip and prints its frame count, sample
// rate and the time the load took; with --samples-hash, a hash of every decoded sample instead
// of the time, so that tests can tell whether a file's audio changed. Used by
// bench/decode_bench.sh and the tag tests.
#include "loading/load_clip.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// 64-bit FNV-1a over the samples' bytes.
uint64_t samplesHash(const std::vector<float>& samples)
{
    uint64_t hash = 14695981039346656037ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(samples.data());
    for (size_t i = 0; i < samples.size() * sizeof(float); ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

int main(int argc, char** argv)
{
    const bool hashing = argc == 3 && std::strcmp(argv[1], "--samples-hash") == 0;
    if (argc != 2 && !hashing) {
        std::fprintf(stderr, "usage: decode_clip [--samples-hash] FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    tandro::DecodedClip clip;
    std::string message;
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = tandro::loadClip(path, clip, message);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!loaded) {
        std::fprintf(stderr, "decode_clip: %s: %s\n", path, message.c_str());
        return 1;
    }
    if (hashing) {
        std::printf("frames %d rate %d samples %016llx\n", clip.frameCount, clip.sampleRate,
                    static_cast<unsigned long long>(samplesHash(clip.samples)));
        return 0;
    }
    std::printf("frames %d rate %d seconds %.3f\n", clip.frameCount, clip.sampleRate, seconds);
    return 0;
}
