/*
 * Commits a group of files in three passes: finish them all, check the final names against the
 * inputs, then place them one by one. The first error stops the run and is returned with that
 * file's index. No final name is touched before the third pass, so an earlier failure leaves
 * nothing to undo.
 */
#include "files/staged_commit.hpp"

#include "files/staged_registry.hpp"

namespace tandro {

namespace {

bool leadsToAnInput(const std::string& path, const FileKey* inputs, size_t inputCount)
{
    FileKey key;
    if (!fileKeyOf(path, key))
        return false;
    for (size_t i = 0; i < inputCount; ++i)
        if (inputs[i] == key)
            return true;
    return false;
}

} // namespace

CommitOutcome commitTogether(StagedFile* const files[], size_t count, CommitMode mode, const FileKey* inputs,
                             size_t inputCount)
{
    CommitOutcome outcome;
    // The slow part, syncing each file to the device, before the signals are held off.
    for (size_t i = 0; i < count; ++i) {
        const FileError e = files[i]->finishWriting();
        if (e != FileError::none)
            return {e, static_cast<int>(i)};
    }
    StagingSection section;
    for (size_t i = 0; i < count; ++i)
        if (leadsToAnInput(files[i]->finalPath(), inputs, inputCount))
            return {FileError::outputIsInput, static_cast<int>(i)};
    for (size_t i = 0; i < count; ++i) {
        const FileError e = files[i]->place(mode);
        if (e == FileError::none)
            continue;
        // If file 2 fails, files 0 and 1 are withdrawn here, still inside the section that holds
        // off the cleanup signals.
        for (size_t j = 0; j < i; ++j)
            if (!files[j]->replacedExisting())
                files[j]->withdraw();
        return {e, static_cast<int>(i)};
    }
    return outcome;
}

} // namespace tandro
