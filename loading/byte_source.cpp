#include "loading/byte_source.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandro {

namespace {

// Out of descriptors says nothing about the file itself.
FileOpenStatus openErrorStatus(int error)
{
    return error == EMFILE || error == ENFILE ? FileOpenStatus::TooManyOpen : FileOpenStatus::CannotOpen;
}

} // namespace

size_t ByteSource::readAt(uint64_t offset, uint8_t* destination, size_t bytes)
{
    if (stopRequested()) {
        readFailed_ = true;
        return 0;
    }
    if (offset >= size() || bytes == 0)
        return 0;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(bytes, size() - offset));
    const size_t got = readBytes(offset, destination, wanted);
    if (got < wanted)
        readFailed_ = true;
    bytesRead_ += got;
    return got;
}

FileByteSource::~FileByteSource()
{
    if (fd_ >= 0)
        ::close(fd_);
}

FileOpenStatus FileByteSource::open(const char* path)
{
    if (fd_ >= 0)
        ::close(fd_);
    size_ = 0;
    // Non-blocking so that opening a pipe with no writer cannot hang the worker.
    fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return openErrorStatus(errno);
    // Opening a directory succeeds here, and pipes and devices have no
    // meaningful size: only regular files are read.
    struct stat info;
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))
        return FileOpenStatus::CannotOpen;
    if (info.st_size <= 0)
        return FileOpenStatus::Empty;
    if (info.st_size > INT32_MAX)
        return FileOpenStatus::TooLarge;
    size_ = static_cast<uint64_t>(info.st_size);
    // The decoders read front to back: let the kernel read well ahead.
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return FileOpenStatus::Ok;
}

FileOpenStatus FileByteSource::openSameFile(const FileByteSource& other)
{
    if (fd_ >= 0)
        ::close(fd_);
    size_ = 0;
    if (other.fd_ < 0)
        return FileOpenStatus::CannotOpen;
    fd_ = ::fcntl(other.fd_, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0)
        return openErrorStatus(errno);
    size_ = other.size_;
    return FileOpenStatus::Ok;
}

size_t FileByteSource::readBytes(uint64_t offset, uint8_t* destination, size_t bytes)
{
    size_t done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(fd_, destination + done, bytes - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t MemoryByteSource::readBytes(uint64_t offset, uint8_t* destination, size_t bytes)
{
    std::memcpy(destination, data_ + offset, bytes);
    return bytes;
}

} // namespace tandro
