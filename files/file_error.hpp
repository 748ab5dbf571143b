// What can go wrong while writing a user's files, the staged copies of a tag rewrite as much as
// rendered clips (the decoder's and the encoder's codes among them). Codes inside the libraries;
// the command-line tool chooses the words a user reads.
#pragma once

namespace tandro {

enum class FileError {
    none,
    loadFailed,        // the clip could not be decoded; the loader's reason comes along
    folderMissing,     // the output folder does not exist
    notAFolder,        // the output folder's name is taken by something else (a file)
    folderNotWritable, // no permission, or a read-only file system
    diskFull,          // no space left (or the quota is used up) while writing
    writeFailed,       // any other error from the file system
    encoderFailed,     // the encoder refused its settings or its input
    outputTooLarge,    // more audio than the output format can describe
    nameTooLong,       // a file name longer than the file system takes
    outputExists,      // the final name is taken and replacing was not asked for
    outputIsInput,     // the final name is one of the input files (or a link to one)
    inputChanged,      // the input file is not the one that was analysed
    notCommitted,      // complete, but withdrawn because another file of the same render failed
    interrupted,       // a signal is ending the process; nothing more is written
};

// The render's name for the same codes.
using RenderError = FileError;

} // namespace tandro
