// Reading a whole file into memory: the byte image every reader works on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tandro {

// Why reading a file image stopped.
enum class FileReadStatus {
    Ok,
    CannotOpen,   // missing, unreadable, or not a regular file (a directory, a pipe)
    Empty,        // size 0, or 2 GiB and more (not a signed 32-bit count)
    ReadError,    // fewer bytes than the size could be read
    OutOfMemory,  // no memory for the image
};

// A file's bytes, exactly its size, owned here.
struct FileImage {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;

    void release()
    {
        bytes.reset();
        size = 0;
    }
};

// Reads the file at `path` in one piece into `image`. Never blocks on a pipe
// and never treats a directory as a file; `image` is empty unless Ok.
FileReadStatus readFileImage(const char* path, FileImage& image);

} // namespace tandro
