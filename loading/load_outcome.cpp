/*
 * Turns a failure code into the fixed English words shown to the user. The results are string
 * literals, so callers may keep the pointer and must not free it.
 */
#include "loading/load_outcome.hpp"

namespace tandro {

const char* loadFailureText(LoadFailure failure)
{
    // Without a default label, compilers that check enum switches can warn when a new code has no
    // words here.
    switch (failure) {
    case LoadFailure::noFile:
        return "no file";
    case LoadFailure::cannotOpen:
        return "cannot open file";
    case LoadFailure::tooManyOpenFiles:
        return "too many open files";
    case LoadFailure::emptyFile:
        return "empty file";
    case LoadFailure::fileTooLarge:
        return "file too large (2 GiB or more)";
    case LoadFailure::cannotRead:
        return "cannot read file";
    case LoadFailure::readError:
        return "read error";
    case LoadFailure::unsupportedFormat:
        return "unsupported format";
    case LoadFailure::notAiff:
        return "not an AIFF file";
    case LoadFailure::incompleteAiff:
        return "incomplete AIFF file";
    case LoadFailure::emptyAiff:
        return "empty AIFF file";
    // The limits are spelled out in the words here and below, so changing a limit means changing
    // its text too.
    case LoadFailure::tooLong:
        return "file longer than 10 minutes (the plug-in's limit)";
    case LoadFailure::tooLargeDecoded:
        return "file too large for analysis (over 400 MB decoded)";
    case LoadFailure::tooLongTrack:
        return "file longer than 3 hours";
    case LoadFailure::tooManyFrames:
        return "file too long for analysis (2^31 frames or more)";
    case LoadFailure::outOfMemory:
        return "out of memory";
    case LoadFailure::analysisThreadRefused:
        return "cannot start analysis thread";
    case LoadFailure::analysisFailed:
        return "analysis failed";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; it keeps the result
    // non-null.
    return "cannot read file";
}

} // namespace tandro
