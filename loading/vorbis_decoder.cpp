#include "loading/vorbis_decoder.hpp"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <memory>

namespace tandro {

namespace {

// Frames asked of the decoder per call.
constexpr int64_t kReadFrames = 16384;
// Room kept beyond the stated length: the last page may hold a little more.
constexpr int64_t kExtraFrames = 2048;

struct VorbisDeleter {
    void operator()(stb_vorbis* vorbis) const { stb_vorbis_close(vorbis); }
};

} // namespace

StreamOutcome decodeVorbisFile(const char* path, KeepPolicy policy, DecodedStream& out)
{
    out = DecodedStream {};
    int error = 0;
    std::unique_ptr<stb_vorbis, VorbisDeleter> vorbis(stb_vorbis_open_filename(path, &error, nullptr));
    if (!vorbis)
        return StreamOutcome::NotOpened;
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis.get());
    out.sampleRate = static_cast<int32_t>(std::min<unsigned>(info.sample_rate, INT32_MAX));
    // Already at most 4294967295: the length is an unsigned 32-bit count.
    const int64_t length = stb_vorbis_stream_length_in_samples(vorbis.get());

    StereoFrameBuffer frames(policy, out.sampleRate, length + kExtraFrames);
    // The stated length comes from the last page and may be anything, so it
    // only sizes the first allocation when it is modest.
    if (!frames.reserve(std::min<int64_t>(length + kExtraFrames, 1 << 22)))
        return StreamOutcome::OutOfMemory;
    while (frames.framesWanted() > 0) {
        int64_t granted = 0;
        float* dst = frames.room(std::min(frames.framesWanted(), kReadFrames), granted);
        if (dst == nullptr)
            return StreamOutcome::OutOfMemory;
        const int got = stb_vorbis_get_samples_float_interleaved(vorbis.get(), 2, dst, static_cast<int>(granted * 2));
        if (got <= 0)
            break;
        frames.commit(got);
    }
    frames.release(out);
    if (out.countedFrames == 0)
        return StreamOutcome::NoFrames;
    return StreamOutcome::Decoded;
}

} // namespace tandro
