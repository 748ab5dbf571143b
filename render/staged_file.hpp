// A file written under a temporary name beside its final name and renamed into place only once
// it is complete, so a failed or interrupted write never leaves a partial file under the final
// name. Writes are buffered; the first failure sticks and every later call reports it.
#pragma once

#include "render/render_error.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tandro {

// Checks that `folder` exists, is a folder and accepts new files (none: yes).
RenderError checkOutputFolder(const std::string& folder);

// The error a failed file-system call's errno stands for.
RenderError errorFromErrno(int errnoValue);

class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile(); // removes the temporary file unless committed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Creates the temporary file in the folder of `finalPath`.
    RenderError open(const std::string& finalPath);
    RenderError write(const void* data, size_t bytes);
    // Moves the write position to `offset` bytes from the start (flushes first).
    RenderError seek(uint64_t offset);
    uint64_t position() const { return writePosition; }
    // Flushes, syncs to the device, closes and renames onto the final name.
    RenderError commit();

    RenderError error() const { return failure; }

private:
    RenderError flush();
    RenderError fail(RenderError e);

    int fd = -1;
    std::string temporaryPath;
    std::string finalName;
    std::vector<unsigned char> buffer;
    uint64_t writePosition = 0;
    bool committed = false;
    RenderError failure = RenderError::none;
};

} // namespace tandro
