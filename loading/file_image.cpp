#include "loading/file_image.hpp"

#include "loading/huge_pages.hpp"

#include <cerrno>
#include <cstdint>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandro {

namespace {

// Closes the descriptor on every path out of readFileImage.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

FileReadStatus readFileImage(const char* path, FileImage& image)
{
    image.release();
    // Non-blocking so that opening a pipe with no writer cannot hang the worker.
    Descriptor file { ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) };
    if (file.fd < 0)
        return FileReadStatus::CannotOpen;
    // Opening a directory succeeds here, and pipes and devices have no
    // meaningful size: only regular files are images.
    struct stat info;
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return FileReadStatus::CannotOpen;
    const off_t end = ::lseek(file.fd, 0, SEEK_END);
    if (end <= 0 || end > INT32_MAX || ::lseek(file.fd, 0, SEEK_SET) != 0)
        return FileReadStatus::Empty;

    const size_t size = static_cast<size_t>(end);
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (!bytes)
        return FileReadStatus::OutOfMemory;
    // Faulting a large image in page by page costs more than reading it.
    adviseHugePages(bytes.get(), size);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(file.fd, bytes.get() + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return FileReadStatus::ReadError;
        done += static_cast<size_t>(got);
    }
    image.bytes = std::move(bytes);
    image.size = size;
    return FileReadStatus::Ok;
}

} // namespace tandro
