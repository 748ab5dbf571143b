// What can go wrong while rendering and writing synced clips. Codes inside the library; the
// command-line tool chooses the words a user reads.
#pragma once

namespace tandro {

enum class RenderError {
    none,
    loadFailed,        // the clip could not be decoded; the loader's reason comes along
    folderMissing,     // the output folder does not exist or is not a folder
    folderNotWritable, // no permission, or a read-only file system
    diskFull,          // no space left (or the quota is used up) while writing
    writeFailed,       // any other error from the file system
    encoderFailed,     // the encoder refused its settings or its input
    outputTooLarge,    // more audio than the output format can describe
};

} // namespace tandro
