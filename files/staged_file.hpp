// A file written under a temporary name beside its final name and renamed into place only once
// it is complete, so a failed or interrupted write never leaves a partial file under the final
// name. The temporary name is registered for removal by a signal handler (staged_registry.hpp)
// from before the file exists until after it is renamed or removed. Writes are buffered; the
// first failure sticks and every later call reports it.
#pragma once

#include "files/file_error.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tandro {

// Checks that `folder` exists, is a folder and accepts new files (none: yes).
FileError checkOutputFolder(const std::string& folder);

// The error a failed file-system call's errno stands for.
FileError errorFromErrno(int errnoValue);

// A new empty file under a fresh staged name in `folder`, opened with `accessFlags` (O_WRONLY or
// O_RDWR) and mode 0666 less the umask, and registered for removal by a signal handler.
struct StagedCreation {
    int fd = -1;
    int slot = -1; // in the registry; forget it once the file is renamed or removed
    std::string path;
    FileError error = FileError::none;
};
StagedCreation createStagedFile(const std::string& folder, int accessFlags);

// What placing a file does when its final name is taken.
enum class CommitMode {
    keepExisting,    // refuse (outputExists), even for a file created after any earlier check
    replaceExisting, // replace it
};

class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile(); // removes the temporary file unless placed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Creates the temporary file in the folder of `finalPath`.
    FileError open(const std::string& finalPath);
    FileError write(const void* data, size_t bytes);
    // Moves the write position to `offset` bytes from the start (flushes first).
    FileError seek(uint64_t offset);
    uint64_t position() const { return writePosition; }

    // Flushes, syncs to the device and closes: complete, still under the temporary name.
    FileError finishWriting();
    // Renames the finished file onto its final name.
    FileError place(CommitMode mode);
    // Swaps the finished file with the existing one under its final name, which then lies under
    // the temporary name until keepExchange removes it or undoExchange swaps the two back: a
    // replacement that can still be taken back once it is visible. `swapped` false where the
    // file system cannot swap two names (place then does the rename alone). Destroyed swapped,
    // the two are swapped back first.
    FileError exchange(bool& swapped);
    FileError undoExchange();
    FileError keepExchange();
    // finishWriting, then place.
    FileError commit(CommitMode mode = CommitMode::keepExisting);
    // Takes a placed file away again when the final name still holds it, for a set of files
    // that must appear together. A file that replaced another cannot bring that one back.
    void withdraw();

    bool placed() const { return isPlaced; }
    bool replacedExisting() const { return replaced; }
    const std::string& finalPath() const { return finalName; }
    // The name the file has until it is placed: for a tool that edits the finished copy in place
    // before it is placed.
    const std::string& stagedPath() const { return temporaryPath; }
    FileError error() const { return failure; }

private:
    FileError flush();
    FileError fail(FileError e);
    void removeTemporary();

    int fd = -1;
    int registrySlot = -1;
    std::string temporaryPath;
    std::string finalName;
    std::vector<unsigned char> buffer;
    uint64_t writePosition = 0;
    dev_t device = 0; // the finished file's identity, to recognise it under its final name
    ino_t inode = 0;
    bool finished = false;
    bool isPlaced = false;
    bool exchanged = false;
    bool replaced = false;
    FileError failure = FileError::none;
};

} // namespace tandro
