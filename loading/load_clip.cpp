#include "loading/load_clip.hpp"

#include "loading/aiff_reader.hpp"
#include "loading/clip_limits.hpp"
#include "loading/compressed_decoder.hpp"
#include "loading/file_image.hpp"
#include "loading/wav_reader.hpp"

#include <cstdlib>
#include <new>

namespace tandro {

namespace {

constexpr const char* kOutOfMemory = "out of memory";
constexpr int32_t kMessageCapacity = 160;

bool fail(DecodedClip& clip, std::string& message, const char* reason)
{
    clip.clear();
    message = reason;
    return false;
}

// Steps on the file image: the WAV reader, then the AIFF reader. Returns
// true when one of them settled the outcome (`result` holds it), false when
// both declined (`message` holds the AIFF reader's reason).
bool readImage(const FileImage& image, DecodedClip& clip, std::string& message, bool& result)
{
    switch (readWav(image.bytes.get(), image.size, clip, message)) {
    case WavOutcome::Accepted:
        result = true;
        return true;
    case WavOutcome::LimitFailure:
        // The reader has cleared the clip and set the limit's message.
        result = false;
        return true;
    case WavOutcome::Rejected:
        break;
    }
    // The limits are tested on the layout, before the samples exist, so an
    // over-long AIFF never costs its decoded size.
    AiffLayout layout;
    std::string aiffMessage;
    if (!parseAiff(image.bytes.get(), image.size, layout, aiffMessage)) {
        message = aiffMessage;
        return false;
    }
    if (const char* failure = limitFailure(layout.frameCount, layout.sampleRate, LimitOrder::DurationFirst)) {
        result = fail(clip, message, failure);
        return true;
    }
    sizeClipForFrames(clip, layout.frameCount, layout.sampleRate);
    convertAiff(image.bytes.get(), layout, clip);
    message.clear();
    result = true;
    return true;
}

bool loadCompressed(const char* path, DecodedClip& clip, std::string& message)
{
    char text[kMessageCapacity] = {};
    DecodedStream stream;
    // The frames go straight into the clip: holding them twice would double
    // the memory touched, and touching fresh memory is what loading costs.
    const int32_t code = decodeCompressedIntoClip(path, clip.samples, stream, text, kMessageCapacity);
    if (code != kCompressedOk || stream.keptFrames == 0) {
        // The last non-empty message wins: the compressed reader's, else the AIFF reader's.
        if (text[0] != '\0')
            message = text;
        clip.clear();
        return false;
    }
    // Size first for compressed streams; a stream cut short at the limits
    // reports what its whole length would have.
    if (const char* failure = limitFailure(stream.countedFrames, stream.sampleRate, LimitOrder::SizeFirst))
        return fail(clip, message, failure);
    clip.frameCount = static_cast<int32_t>(stream.keptFrames);
    clip.sampleRate = stream.sampleRate;
    message.clear();
    return true;
}

} // namespace

bool loadClip(const char* path, DecodedClip& clip, std::string& message)
{
    clip.clear();
    message.clear();
    if (path == nullptr || path[0] == '\0')
        return fail(clip, message, "no file");
    try {
        bool result = false;
        {
            FileImage image;
            switch (readFileImage(path, image)) {
            case FileReadStatus::Ok:
                break;
            case FileReadStatus::CannotOpen:
                return fail(clip, message, "cannot open file");
            case FileReadStatus::Empty:
                return fail(clip, message, "empty file");
            case FileReadStatus::ReadError:
                return fail(clip, message, "read error");
            case FileReadStatus::OutOfMemory:
                return fail(clip, message, kOutOfMemory);
            }
            if (readImage(image, clip, message, result))
                return result;
            // The image goes before the compressed reader reads the file again.
        }
        return loadCompressed(path, clip, message);
    } catch (const std::bad_alloc&) {
        return fail(clip, message, kOutOfMemory);
    }
}

} // namespace tandro
