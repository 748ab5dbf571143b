// How loading a clip ended, one value from the decoder up to the slot: loaded, stopped, or
// failed for a reason named by a code. Each layer passes the value on; the words a user reads
// are chosen from the code only where they are shown (the command line, the window's status
// line through the plug-in).
#pragma once

namespace tandro {

// Why a load failed.
enum class LoadFailure {
    noFile,               // no path was given
    cannotOpen,           // missing, unreadable, or not a regular file
    tooManyOpenFiles,     // no file descriptor left: says nothing of the file
    emptyFile,            // size 0
    fileTooLarge,         // 2 GiB or more: beyond the readers' 31-bit byte counts
    cannotRead,           // the file could not be read whole where a reader needed it so
    readError,            // a read failed part way through, or the file changed under the job
    unsupportedFormat,    // no reader takes the content (or an AIFF header's sample rate is unreal)
    // The AIFF reader's reasons, also given for a compressed stream that opens but yields no clip.
    notAiff,
    incompleteAiff,
    emptyAiff,
    tooLong,              // longer than the plug-in's longest clip
    tooLargeDecoded,      // more decoded samples than the plug-in's size limit
    tooLongTrack,         // longer than the longest track the analysis streams
    tooManyFrames,        // more frames than the streamed analysis counts
    outOfMemory,
    analysisThreadRefused, // the analysis worker thread could not be started
    analysisFailed,       // the analysis ended on an unexpected error
};

enum class LoadEnd {
    loaded,  // every frame of the clip went through
    failed,  // `failure` says why
    stopped, // the consumer or the source was told to stop, or the job was cancelled
};

struct LoadOutcome {
    LoadEnd end = LoadEnd::failed;
    LoadFailure failure = LoadFailure::cannotRead; // read only when failed

    static constexpr LoadOutcome loaded() { return {LoadEnd::loaded, LoadFailure::cannotRead}; }
    static constexpr LoadOutcome stopped() { return {LoadEnd::stopped, LoadFailure::cannotRead}; }
    static constexpr LoadOutcome failed(LoadFailure why) { return {LoadEnd::failed, why}; }

    constexpr bool isLoaded() const { return end == LoadEnd::loaded; }
    constexpr bool isStopped() const { return end == LoadEnd::stopped; }
    constexpr bool isFailed() const { return end == LoadEnd::failed; }
};

// Same end, and for a failure the same reason.
constexpr bool operator==(const LoadOutcome& a, const LoadOutcome& b)
{
    return a.end == b.end && (a.end != LoadEnd::failed || a.failure == b.failure);
}
constexpr bool operator!=(const LoadOutcome& a, const LoadOutcome& b) { return !(a == b); }

// True for the reasons given when a file is opened, before any of its bytes is read.
constexpr bool isOpenFailure(LoadFailure failure)
{
    return failure == LoadFailure::noFile || failure == LoadFailure::cannotOpen ||
           failure == LoadFailure::tooManyOpenFiles || failure == LoadFailure::emptyFile ||
           failure == LoadFailure::fileTooLarge;
}

// The words for a failure, as the command line prints them and the window shows them
// (English, lower case, no full stop). Never null.
const char* loadFailureText(LoadFailure failure);

} // namespace tandro
