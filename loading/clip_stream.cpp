#include "loading/clip_stream.hpp"

#include "loading/aiff_reader.hpp"
#include "loading/clip_limits.hpp"
#include "loading/compressed_decoder.hpp"
#include "loading/source_reader.hpp"
#include "loading/wav_reader.hpp"

#include <algorithm>

namespace tandro {

namespace {

constexpr int32_t kMessageCapacity = 160;

ClipStreamResult failed(const char* message)
{
    ClipStreamResult result;
    result.outcome = ClipStreamOutcome::Failed;
    result.message = message;
    return result;
}

ClipStreamResult stopped()
{
    ClipStreamResult result;
    result.outcome = ClipStreamOutcome::Stopped;
    return result;
}

ClipStreamResult loaded(int64_t frameCount, int32_t sampleRate)
{
    ClipStreamResult result;
    result.outcome = ClipStreamOutcome::Loaded;
    result.frameCount = frameCount;
    result.sampleRate = sampleRate;
    return result;
}

ClipStreamResult afterPcm(PcmStreamOutcome outcome, ByteSource& source, int64_t frameCount, int32_t sampleRate)
{
    switch (outcome) {
    case PcmStreamOutcome::Done:
        return loaded(frameCount, sampleRate);
    case PcmStreamOutcome::Stopped:
        return stopped();
    case PcmStreamOutcome::OutOfMemory:
        return failed("out of memory");
    case PcmStreamOutcome::ReadError:
        break;
    }
    return source.stopRequested() ? stopped() : failed("read error");
}

} // namespace

const char* openFailureMessage(FileOpenStatus status)
{
    switch (status) {
    case FileOpenStatus::Ok:
        return nullptr;
    case FileOpenStatus::CannotOpen:
        return "cannot open file";
    case FileOpenStatus::TooManyOpen:
        return kTooManyOpenFilesMessage;
    case FileOpenStatus::Empty:
        return "empty file";
    case FileOpenStatus::TooLarge:
        return kFileTooLargeMessage;
    }
    return "cannot open file";
}

ClipStreamResult streamClip(ByteSource& source, FrameConsumer& consumer, int64_t firstFrame)
{
    SourceWindow header(source);
    WavLayout wav;
    if (parseWav(header, wav)) {
        // Tested on the header, before any frame is read.
        if (const char* failure = limitFailure(wav.frameCount, wav.sampleRate, LimitOrder::DurationFirst))
            return failed(failure);
        return afterPcm(streamWav(source, wav, consumer, firstFrame), source, wav.frameCount, wav.sampleRate);
    }
    std::string aiffMessage;
    AiffLayout aiff;
    if (parseAiff(header, aiff, aiffMessage)) {
        if (const char* failure = limitFailure(aiff.frameCount, aiff.sampleRate, LimitOrder::DurationFirst))
            return failed(failure);
        return afterPcm(streamAiff(source, aiff, consumer, firstFrame), source, aiff.frameCount, aiff.sampleRate);
    }
    if (source.stopRequested())
        return stopped();

    char text[kMessageCapacity] = {};
    DecodedStream stream;
    const int32_t code = decodeCompressedSource(source,
        FrameDestination { KeepPolicy::WithinLimits, &consumer, std::max<int64_t>(firstFrame, 0) }, stream, text,
        kMessageCapacity);
    if (code == kCompressedStopped || source.stopRequested())
        return stopped();
    if (code == kCompressedNoMemory)
        return failed("out of memory");
    if (code != kCompressedOk || stream.keptFrames == 0) {
        // The last non-empty message wins: the compressed reader's, else the AIFF reader's.
        ClipStreamResult result = failed(text[0] != '\0' ? text : aiffMessage.c_str());
        return result;
    }
    if (source.readFailed())
        return failed("read error");
    // Size first for compressed streams; a stream cut short at the limits
    // reports what its whole length would have.
    const int64_t skipped = std::max<int64_t>(firstFrame, 0);
    if (const char* failure = limitFailure(skipped + stream.countedFrames, stream.sampleRate, LimitOrder::SizeFirst))
        return failed(failure);
    ClipStreamResult result = loaded(skipped + stream.keptFrames, stream.sampleRate);
    result.seekExact = stream.seekExact;
    return result;
}

ClipStreamResult streamClipFile(const char* path, FrameConsumer& consumer, const std::atomic<bool>* stop)
{
    if (path == nullptr || path[0] == '\0')
        return failed("no file");
    FileByteSource source;
    if (const char* failure = openFailureMessage(source.open(path)))
        return failed(failure);
    source.stopWhen(stop);
    return streamClip(source, consumer);
}

} // namespace tandro
