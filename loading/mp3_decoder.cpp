#include "loading/mp3_decoder.hpp"

#include "loading/decoder_block.hpp"
#include "loading/mp3_frame_scan.hpp"
#include "loading/source_reader.hpp"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#if MPG123_API_VERSION < 46
#error "libmpg123 1.27 or newer is needed (no global initialisation)"
#endif

namespace tandro {

namespace {

// Reads that may return nothing in a row before a stream counts as stuck.
constexpr int kMaxEmptyReads = 64;

// The decoder's view of the file: the stream from its first frame on, so
// offsets count from there.
struct StreamReader {
    SourceStream input;
    uint64_t start;
};

mpg123_ssize_t readStream(void* handle, void* buffer, size_t bytes)
{
    auto& r = *static_cast<StreamReader*>(handle);
    return static_cast<mpg123_ssize_t>(r.input.read(buffer, bytes));
}

off_t seekStream(void* handle, off_t offset, int whence)
{
    auto& r = *static_cast<StreamReader*>(handle);
    const int64_t length = static_cast<int64_t>(r.input.size() - r.start);
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<int64_t>(r.input.position() - r.start);
    else if (whence == SEEK_END)
        base = length;
    else if (whence != SEEK_SET)
        return -1;
    const int64_t target = base + static_cast<int64_t>(offset);
    if (target < 0 || target > length)
        return -1;
    r.input.seek(r.start + static_cast<uint64_t>(target));
    return static_cast<off_t>(target);
}

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const
    {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

// Float output, two channels (a mono stream is duplicated by the decoder),
// at whatever rate the stream has: no resampling.
bool configure(mpg123_handle* handle)
{
    if (mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0) != MPG123_OK)
        return false;
    if (mpg123_format_none(handle) != MPG123_OK)
        return false;
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) {
        if (mpg123_format(handle, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
            return false;
    }
    return true;
}

} // namespace

StreamOutcome decodeMp3(SourceWindow& bytes, const FrameDestination& destination, DecodedStream& out)
{
    out = DecodedStream {};
    const int64_t start = findMpegStream(bytes);
    if (start < 0)
        return StreamOutcome::NotOpened;

    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDeleter> handle(mpg123_new(nullptr, &error));
    if (!handle)
        return StreamOutcome::OutOfMemory;
    // The decoder starts at the frame the strict scan accepted, so it cannot
    // pick another sync point in leading junk.
    StreamReader reader { SourceStream(bytes.source(), static_cast<uint64_t>(start)), static_cast<uint64_t>(start) };
    if (!configure(handle.get())
        || mpg123_replace_reader_handle(handle.get(), readStream, seekStream, nullptr) != MPG123_OK
        || mpg123_open_handle(handle.get(), &reader) != MPG123_OK)
        return StreamOutcome::NotOpened;

    // The exact frame count, found by walking every frame header (no decoding).
    if (mpg123_scan(handle.get()) != MPG123_OK)
        return StreamOutcome::NotOpened;
    const off_t total = mpg123_length(handle.get());
    if (total <= 0)
        return StreamOutcome::NotOpened;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(handle.get(), &rate, &channels, &encoding) != MPG123_OK || channels != 2
        || encoding != MPG123_ENC_FLOAT_32)
        return StreamOutcome::NoFrames;
    out.sampleRate = static_cast<int32_t>(rate);

    // The scanned count is real (every frame was found).
    StereoFrameBuffer frames(destination, out.sampleRate, static_cast<int64_t>(total), static_cast<int64_t>(total));
    // After a seek the decoder rebuilds its filter state from a few earlier
    // frames only, so what follows may differ in the last bits.
    out.seekExact = false;
    if (destination.firstFrame > 0
        && (destination.firstFrame >= static_cast<int64_t>(total)
            || mpg123_seek(handle.get(), static_cast<off_t>(destination.firstFrame), SEEK_SET)
                != static_cast<off_t>(destination.firstFrame)))
        return StreamOutcome::NoFrames;
    int emptyReads = 0;
    while (frames.framesWanted() > 0 && emptyReads < kMaxEmptyReads) {
        int64_t granted = 0;
        float* dst = frames.room(std::min(frames.framesWanted(), kDecoderBlockFrames), granted);
        if (dst == nullptr)
            return StreamOutcome::OutOfMemory;
        size_t bytes = 0;
        const int status = mpg123_read(handle.get(), dst, static_cast<size_t>(granted) * 2 * sizeof(float), &bytes);
        const int64_t got = static_cast<int64_t>(bytes / (2 * sizeof(float)));
        frames.commit(got);
        emptyReads = got == 0 ? emptyReads + 1 : 0;
        if (status == MPG123_NEW_FORMAT)
            continue;
        if (status != MPG123_OK)
            break; // MPG123_DONE, or an error that ends the stream here
    }
    frames.release(out);
    if (frames.stopped())
        return StreamOutcome::Stopped;
    if (out.countedFrames == 0)
        return StreamOutcome::NoFrames;
    return StreamOutcome::Decoded;
}

} // namespace tandro
