#include "loading/vorbis_decoder.hpp"

#include "loading/decoder_block.hpp"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace tandro {

namespace {

// Room kept beyond the stated length: the last page may hold a little more.
constexpr int64_t kExtraFrames = 2048;

// The decoder's working memory comes from one arena of ours: on some
// malformed headers the decoder fails without releasing what it had taken
// from the heap, and an arena also bounds what a hostile header can claim.
constexpr int kFirstArenaBytes = 256 * 1024;
constexpr int kLastArenaBytes = 64 * 1024 * 1024;

struct VorbisDeleter {
    void operator()(stb_vorbis* vorbis) const { stb_vorbis_close(vorbis); }
};

struct ArenaDeleter {
    void operator()(char* arena) const { std::free(arena); }
};

} // namespace

StreamOutcome decodeVorbisImage(const uint8_t* data, size_t size, const FrameDestination& destination,
    DecodedStream& out)
{
    if (data == nullptr || size > INT32_MAX)
        return StreamOutcome::NotOpened;
    out = DecodedStream {};
    // Declared before the decoder so that it outlives it.
    std::unique_ptr<char, ArenaDeleter> arena;
    std::unique_ptr<stb_vorbis, VorbisDeleter> vorbis;
    for (int bytes = kFirstArenaBytes; bytes <= kLastArenaBytes && !vorbis; bytes *= 4) {
        arena.reset(static_cast<char*>(std::malloc(static_cast<size_t>(bytes))));
        if (!arena)
            return StreamOutcome::OutOfMemory;
        const stb_vorbis_alloc alloc { arena.get(), bytes };
        int error = 0;
        vorbis.reset(stb_vorbis_open_memory(data, static_cast<int>(size), &error, &alloc));
        // Only a stream that outgrew the arena is worth another try.
        if (!vorbis && error != VORBIS_outofmem)
            return StreamOutcome::NotOpened;
    }
    if (!vorbis)
        return StreamOutcome::NotOpened;
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis.get());
    out.sampleRate = static_cast<int32_t>(std::min<unsigned>(info.sample_rate, INT32_MAX));
    // Already at most 4294967295: the length is an unsigned 32-bit count.
    const int64_t length = stb_vorbis_stream_length_in_samples(vorbis.get());

    // The stated length comes from the last page and may be anything.
    StereoFrameBuffer frames(destination, out.sampleRate, length + kExtraFrames, length);
    // Packets overlap only with their neighbour, which the seek decodes again.
    if (destination.firstFrame > 0
        && (destination.firstFrame >= length
            || stb_vorbis_seek(vorbis.get(), static_cast<unsigned>(destination.firstFrame)) == 0))
        return StreamOutcome::NoFrames;
    while (frames.framesWanted() > 0) {
        int64_t granted = 0;
        float* dst = frames.room(std::min(frames.framesWanted(), kDecoderBlockFrames), granted);
        if (dst == nullptr)
            return StreamOutcome::OutOfMemory;
        const int got = stb_vorbis_get_samples_float_interleaved(vorbis.get(), 2, dst, static_cast<int>(granted * 2));
        if (got <= 0)
            break;
        frames.commit(got);
    }
    frames.release(out);
    if (frames.stopped())
        return StreamOutcome::Stopped;
    if (out.countedFrames == 0)
        return StreamOutcome::NoFrames;
    return StreamOutcome::Decoded;
}

} // namespace tandro
