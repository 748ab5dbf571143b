#include "loading/vorbis_decoder.hpp"

#include "loading/decoder_block.hpp"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include <stdio_ext.h>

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

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// What the decoder reads a file through: large reads of the source into the
// stream's buffer, which the decoder then takes a byte at a time.
struct SourceCursor {
    ByteSource* source;
    uint64_t position;
};

ssize_t readCursor(void* cookie, char* destination, size_t bytes)
{
    auto* cursor = static_cast<SourceCursor*>(cookie);
    // Past the end, a failed read and a cancelled one all read as the end of
    // the stream; the source remembers which it was.
    const size_t got = cursor->source->readAt(cursor->position, reinterpret_cast<uint8_t*>(destination), bytes);
    cursor->position += got;
    return static_cast<ssize_t>(got);
}

int seekCursor(void* cookie, off64_t* offset, int whence)
{
    auto* cursor = static_cast<SourceCursor*>(cookie);
    const int64_t size = static_cast<int64_t>(cursor->source->size());
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<int64_t>(cursor->position);
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET)
        return -1;
    // Sizes stay below 2 GiB, offsets as the decoder computes them too.
    if (*offset < -base || *offset > INT32_MAX)
        return -1;
    cursor->position = static_cast<uint64_t>(base + *offset);
    *offset = static_cast<off64_t>(cursor->position);
    return 0;
}

// A read-only stdio stream over the source, with `buffer` as its buffer.
FILE* openCursorStream(SourceCursor& cursor, char* buffer, size_t bufferBytes)
{
    const cookie_io_functions_t functions { readCursor, nullptr, seekCursor, nullptr };
    FILE* file = fopencookie(&cursor, "r", functions);
    if (file == nullptr)
        return nullptr;
    // Only this thread ever reads the stream.
    __fsetlocking(file, FSETLOCKING_BYCALLER);
    if (std::setvbuf(file, buffer, _IOFBF, bufferBytes) != 0) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

} // namespace

StreamOutcome decodeVorbis(ByteSource& source, const FrameDestination& destination, DecodedStream& out,
    size_t bufferBytes)
{
    const uint8_t* data = source.memory();
    const uint64_t size = source.size();
    if (size > INT32_MAX)
        return StreamOutcome::NotOpened;
    out = DecodedStream {};
    // Declared before the decoder so that they outlive it: the arena, and for
    // a file the stream, its buffer and its cursor.
    std::unique_ptr<char, ArenaDeleter> arena;
    std::unique_ptr<char[]> buffer;
    SourceCursor cursor { &source, 0 };
    std::unique_ptr<FILE, FileCloser> file;
    if (data == nullptr) {
        bufferBytes = std::max<size_t>(bufferBytes, 1);
        buffer.reset(new (std::nothrow) char[bufferBytes]);
        if (buffer)
            file.reset(openCursorStream(cursor, buffer.get(), bufferBytes));
        if (!file)
            return StreamOutcome::OutOfMemory;
    }
    std::unique_ptr<stb_vorbis, VorbisDeleter> vorbis;
    for (int bytes = kFirstArenaBytes; bytes <= kLastArenaBytes && !vorbis; bytes *= 4) {
        arena.reset(static_cast<char*>(std::malloc(static_cast<size_t>(bytes))));
        if (!arena)
            return StreamOutcome::OutOfMemory;
        const stb_vorbis_alloc alloc { arena.get(), bytes };
        int error = 0;
        if (data != nullptr) {
            vorbis.reset(stb_vorbis_open_memory(data, static_cast<int>(size), &error, &alloc));
        } else {
            std::clearerr(file.get());
            if (std::fseek(file.get(), 0, SEEK_SET) != 0)
                return StreamOutcome::NotOpened;
            vorbis.reset(stb_vorbis_open_file(file.get(), 0, &error, &alloc));
        }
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
