/*
 * Finds the reader that accepts a source, streams its frames to the consumer and turns the way
 * this ends into one ClipStreamResult. streamClip tries WAV, then AIFF, through one shared header
 * window, and passes what both refuse to the compressed decoder. The PCM branches know the length
 * beforehand and finish in afterPcm; the compressed branch checks its outcome step by step after
 * decoding.
 */
#include "loading/clip_stream.hpp"

#include "loading/aiff_reader.hpp"
#include "loading/clip_limits.hpp"
#include "loading/compressed_decoder.hpp"
#include "loading/source_reader.hpp"
#include "loading/wav_reader.hpp"

#include <algorithm>

namespace tandro {

namespace {

ClipStreamResult failed(LoadFailure why)
{
    ClipStreamResult result;
    result.outcome = LoadOutcome::failed(why);
    return result;
}

ClipStreamResult stopped()
{
    ClipStreamResult result;
    result.outcome = LoadOutcome::stopped();
    return result;
}

ClipStreamResult loaded(int64_t frameCount, int32_t sampleRate)
{
    ClipStreamResult result;
    result.outcome = LoadOutcome::loaded();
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
        return failed(LoadFailure::outOfMemory);
    case PcmStreamOutcome::ReadError:
        break;
    }
    // A read refused because of a stop request also marks the source as failed, so the source is
    // asked which of the two happened.
    return source.stopRequested() ? stopped() : failed(LoadFailure::readError);
}

} // namespace

std::optional<LoadFailure> openFailure(FileOpenStatus status)
{
    switch (status) {
    case FileOpenStatus::Ok:
        return std::nullopt;
    case FileOpenStatus::CannotOpen:
        return LoadFailure::cannotOpen;
    case FileOpenStatus::TooManyOpen:
        return LoadFailure::tooManyOpenFiles;
    case FileOpenStatus::Empty:
        return LoadFailure::emptyFile;
    case FileOpenStatus::TooLarge:
        return LoadFailure::fileTooLarge;
    }
    return LoadFailure::cannotOpen;
}

ClipStreamResult streamClip(ByteSource& source, FrameConsumer& consumer, int64_t firstFrame, const ClipLimits& limits)
{
    SourceWindow header(source);
    WavLayout wav;
    if (parseWav(header, wav)) {
        // Tested on the header, before any frame is read.
        if (const auto broken = limitFailure(wav.frameCount, wav.sampleRate, LimitOrder::DurationFirst, limits))
            return failed(*broken);
        return afterPcm(streamWav(source, wav, consumer, firstFrame), source, wav.frameCount, wav.sampleRate);
    }
    // Also serves the compressed branch below: a FORM file without sound data can still report
    // incompleteAiff when the decoder has no reason of its own.
    LoadFailure aiffReason = LoadFailure::notAiff;
    AiffLayout aiff;
    if (parseAiff(header, aiff, aiffReason)) {
        if (const auto broken = limitFailure(aiff.frameCount, aiff.sampleRate, LimitOrder::DurationFirst, limits))
            return failed(*broken);
        return afterPcm(streamAiff(source, aiff, consumer, firstFrame), source, aiff.frameCount, aiff.sampleRate);
    }
    // Reads refused after a stop request can make both parsers reject a good file, so this is
    // settled before the compressed decoder is tried.
    if (source.stopRequested())
        return stopped();

    DecodedStream stream;
    // A compressed stream that gives no clip and no reason of its own reports the AIFF reader's.
    const LoadOutcome decoded = decodeCompressedSource(source,
        FrameDestination { KeepPolicy::WithinLimits, &consumer, std::max<int64_t>(firstFrame, 0), limits }, stream,
        aiffReason);
    // Stopping is tested before failure; otherwise a cancelled read could be reported as a broken
    // file.
    if (decoded.isStopped() || source.stopRequested())
        return stopped();
    if (decoded.isFailed())
        return failed(decoded.failure);
    if (stream.keptFrames == 0)
        return failed(aiffReason);
    if (source.readFailed())
        return failed(LoadFailure::readError);
    // Size first for compressed streams; a stream cut short at the limits
    // reports what its whole length would have.
    const int64_t skipped = std::max<int64_t>(firstFrame, 0);
    // The stream's counts leave out the frames before the seek point, so they are added back:
    // starting at 1000 with 5000 counted tests 6000. A negative firstFrame counts as 0.
    if (const auto broken = limitFailure(skipped + stream.countedFrames, stream.sampleRate, LimitOrder::SizeFirst, limits))
        return failed(*broken);
    ClipStreamResult result = loaded(skipped + stream.keptFrames, stream.sampleRate);
    result.seekExact = stream.seekExact;
    return result;
}

ClipStreamResult streamClipFile(const char* path, FrameConsumer& consumer, const std::atomic<bool>* stop)
{
    if (path == nullptr || path[0] == '\0')
        return failed(LoadFailure::noFile);
    FileByteSource source;
    if (const auto unopened = openFailure(source.open(path)))
        return failed(*unopened);
    // The source keeps only the pointer, so the flag must stay alive until streamClip returns.
    source.stopWhen(stop);
    return streamClip(source, consumer);
}

} // namespace tandro
