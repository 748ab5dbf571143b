// Staged files that must appear together (both clips of a pair and their mix): every one renamed
// into place with the cleanup signals held off, or none left under its final name.
#pragma once

#include "files/file_identity.hpp"
#include "files/staged_file.hpp"

#include <cstddef>

namespace tandro {

struct CommitOutcome {
    FileError error = FileError::none;
    int failedFile = -1; // the file that could not be placed, when error is set
};

// Finishes and places `files` in order. A final name that leads to one of the `inputs` is never
// replaced, whatever the mode (outputIsInput, nothing placed). When a later file fails, the ones
// placed before it are withdrawn, except those that replaced an existing file: that file is gone
// either way, so the new one stays (its placed() says so).
CommitOutcome commitTogether(StagedFile* const files[], size_t count, CommitMode mode, const FileKey* inputs,
                             size_t inputCount);

} // namespace tandro
